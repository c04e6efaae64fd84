"""The fault matrix: every flow under every fault kind, the late reply included."""

import pytest

import matrix
from flows_http_tcp import HTTP_TCP_FLOWS
from flows_hubstead import HUBSTEAD_FLOWS
from flows_traffic import TRAFFIC_FLOWS


def rows():
    for flow in TRAFFIC_FLOWS + HUBSTEAD_FLOWS + HTTP_TCP_FLOWS:
        for kind in matrix.KINDS + matrix.LATE_KINDS:
            yield pytest.param(flow, kind, id=f"{flow.name}-{kind}")


@pytest.mark.parametrize("flow, kind", list(rows()))
def test_every_failing_step_raises_a_documented_error_and_leaves_nothing_behind(flow, kind, matrix_fixtures):
    matrix.run_matrix(flow, kind, matrix_fixtures)
