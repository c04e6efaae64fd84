"""The fault matrix over the flows of a port's HTTP and TCP tools (flows_http_tcp.py)."""

import pytest

import matrix
from flows_http_tcp import HTTP_TCP_FLOWS

# Flows that make no object on the server by a request whose reply may come late.
NOTHING_CREATED_BY_A_WAITED_REQUEST = set()
LATE_CREATION_LEAKS = pytest.mark.xfail(
    strict=True,
    reason="late: Ctrl-C during a creation whose reply comes after the interruption leaves the object on the "
    "server (owned by the connection until it ends): the client drops the late reply instead of sending the "
    "destroy for the id it carries",
)


def rows():
    for flow in HTTP_TCP_FLOWS:
        for kind in matrix.KINDS:
            yield pytest.param(flow, kind, id=f"{flow.name}-{kind}")
        for kind in matrix.LATE_KINDS:
            marks = () if flow.name in NOTHING_CREATED_BY_A_WAITED_REQUEST else (LATE_CREATION_LEAKS,)
            yield pytest.param(flow, kind, id=f"{flow.name}-{kind}", marks=marks)


@pytest.mark.parametrize("flow, kind", list(rows()))
def test_every_failing_step_raises_a_documented_error_and_leaves_nothing_behind(flow, kind, matrix_fixtures):
    matrix.run_matrix(flow, kind, matrix_fixtures)
