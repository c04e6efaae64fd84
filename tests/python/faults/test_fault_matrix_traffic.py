"""The fault matrix over the traffic side's flows (flows_traffic.py)."""

import pytest

import matrix
from flows_traffic import TRAFFIC_FLOWS

def rows():
    for flow in TRAFFIC_FLOWS:
        for kind in matrix.KINDS + matrix.LATE_KINDS:
            yield pytest.param(flow, kind, id=f"{flow.name}-{kind}")


@pytest.mark.parametrize("flow, kind", list(rows()))
def test_every_failing_step_raises_a_documented_error_and_leaves_nothing_behind(flow, kind, matrix_fixtures):
    matrix.run_matrix(flow, kind, matrix_fixtures)
