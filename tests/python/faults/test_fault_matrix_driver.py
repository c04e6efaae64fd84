"""The driver of the fault matrix finds what it is there to find: an object a
failed flow leaves behind, and an error the flow does not document."""

import pytest

import matrix


class ForgetfulFlow(matrix.Flow):
    """Makes a port and a stream; its teardown forgets the port."""

    name = "forgetful"

    def run(self, ctx):
        ctx.port = ctx.servers[0].PortCreate("nontrunk-1")
        ctx.port.TxStreamAdd()
        ctx.servers[0].PortDestroy(ctx.port)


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


def test_an_error_the_flow_does_not_document_fails_the_matrix(matrix_fixtures):
    with pytest.raises(AssertionError, match="undocumented, error at step 0 .*TechnicalError.* is none of"):
        matrix.run_matrix(UndocumentedFlow(), "error", matrix_fixtures)
