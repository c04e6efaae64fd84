"""The driver of the fault matrix finds what it is there to find: an object a
failed flow leaves behind, and an error the flow does not document; and its
shared teardown removes what a script holds but never bound to a name."""

import pytest

import matrix

PHONE = "sim-phone-1"


class ForgetfulFlow(matrix.Flow):
    """Makes a port and a stream; its teardown forgets the port."""

    name = "forgetful"

    def run(self, ctx):
        ctx.port = ctx.servers[0].PortCreate("nontrunk-1")
        ctx.port.TxStreamAdd()
        ctx.servers[0].PortDestroy(ctx.port)

    def teardown(self, ctx):
        pass


class ForgetfulBelowFlow(matrix.Flow):
    """Makes a port, then a stream on it; its teardown forgets the stream and
    destroys the port, which takes the stream with it."""

    name = "forgetful-below"

    def run(self, ctx):
        port = ctx.servers[0].PortCreate("nontrunk-1")
        ctx.parents_objects = ctx.sims[0].ctl.objects()
        port.TxStreamAdd()

    def teardown(self, ctx):
        matrix.check_nothing_left_under(ctx)
        matrix.remove_listed(ctx, ctx.servers[0], matrix.SERVER_OBJECTS)


class UndocumentedFlow(ForgetfulFlow):
    name = "undocumented"

    def teardown(self, ctx):
        if ctx.held("port") is not None:
            matrix.quietly(ctx, ctx.servers[0].PortDestroy, ctx.port)

    def documented(self, bm, kind):
        return (bm.ConfigError,)


def test_an_object_a_failed_flow_leaves_behind_fails_the_matrix(matrix_fixtures):
    with pytest.raises(AssertionError, match=r"forgetful, error at step 1 \(Stream.Create\): left over: "
                                             r"\[SimObject\(id='\d+', kind='port'"):
        matrix.run_matrix(ForgetfulFlow(), "error", matrix_fixtures)


def test_an_object_left_below_the_flows_parents_fails_the_matrix_though_removing_them_takes_it(matrix_fixtures):
    with pytest.raises(AssertionError, match=r"left over below the flow's parents: \[SimObject\(id='\d+', kind='stream'"):
        matrix.run_matrix(ForgetfulBelowFlow(), "error", matrix_fixtures)


def test_an_error_the_flow_does_not_document_fails_the_matrix(matrix_fixtures):
    with pytest.raises(AssertionError, match="undocumented, error at step 0 .*TechnicalError.* is none of"):
        matrix.run_matrix(UndocumentedFlow(), "error", matrix_fixtures)


def _port_with_stream(ctx):
    ctx.servers[0].PortCreate("nontrunk-1").TxStreamAdd().FrameAdd()


def _port_with_http_server(ctx):
    port = ctx.servers[0].PortCreate("trunk-1-2")
    port.Layer2EthIISet()
    port.Layer3IPv4Set().IpSet("10.0.0.2/24")
    ctx.parents_objects = ctx.sims[0].ctl.objects()
    port.ProtocolHttpServerAdd().Start()


def _roamling_with_stream(ctx):
    phone = ctx.hubsteads[0].DeviceGet(PHONE)
    ctx.parents_objects = ctx.sims[0].ctl.objects()
    phone.Lock(True)
    phone.TxStreamAdd().FrameAdd()


def _roamling_with_monitor(ctx):
    phone = ctx.hubsteads[0].DeviceGet(PHONE)
    ctx.parents_objects = ctx.sims[0].ctl.objects()
    phone.DeviceInfoGet().NetworkInfoMonitorAdd()


class UnboundFlow(matrix.Flow):
    """Makes objects and keeps none under a name of its own, as a script does
    whose Ctrl-C lands once a creation has returned and before its object was
    bound; the shared teardown must find them through their parents."""

    def __init__(self, name, connects, make):
        self.name, self.connects, self.make = name, connects, make

    def run(self, ctx):
        self.make(ctx)


@pytest.mark.parametrize("flow", [
    UnboundFlow("port-with-stream", ("server",), _port_with_stream),
    UnboundFlow("port-with-http-server", ("server",), _port_with_http_server),
    UnboundFlow("locked-roamling-with-stream", ("hubstead",), _roamling_with_stream),
    UnboundFlow("roamling-with-monitor", ("hubstead",), _roamling_with_monitor),
], ids=repr)
def test_the_teardown_removes_what_the_parents_list_though_the_script_bound_none_of_it(flow, matrix_fixtures):
    steps = matrix.run_matrix(flow, "error", matrix_fixtures)[0]
    # The fault met requests after the first object was made.
    assert len(steps) > 2
