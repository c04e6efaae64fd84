"""The fault matrix over the traffic side's flows (flows_traffic.py)."""

import pytest

import matrix
from flows_traffic import TRAFFIC_FLOWS


@pytest.mark.parametrize("kind", matrix.KINDS)
@pytest.mark.parametrize("flow", TRAFFIC_FLOWS, ids=[flow.name for flow in TRAFFIC_FLOWS])
def test_every_failing_step_raises_a_documented_error_and_leaves_nothing_behind(flow, kind, matrix_fixtures):
    matrix.run_matrix(flow, kind, matrix_fixtures)
