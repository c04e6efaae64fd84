"""A Roamling's HTTP client through the module: a download from a traffic
server port's HTTP server, run by the device's scenario on the manual clock and
read from both ends, the module's list type of the clients, and what the
session information of a device's request leaves out."""

import pytest

SECOND = 1000000000
PHONE_ADDRESS = "192.0.2.21"
SERVER_ADDRESS = "192.0.2.10"


@pytest.fixture
def phone_and_port(bm, hubstead):
    server = bm.BM().ServerAdd(hubstead.sim.host, hubstead.sim.port)
    port = server.PortCreate("nontrunk-1")
    port.Layer2EthIISet()
    port.Layer3IPv4Set().IpSet(SERVER_ADDRESS)
    phone = hubstead.DeviceGet("sim-phone-1")
    phone.Lock(True)
    yield phone, port
    bm.BM().ServerRemove(server)


def test_a_device_download_reads_what_the_port_server_sent(bm, hubstead, phone_and_port):
    phone, port = phone_and_port
    http_server = port.ProtocolHttpServerAdd()
    http_server.Start()
    client = phone.ProtocolHttpClientAdd()
    client.RemoteAddressSet(SERVER_ADDRESS)
    client.RemotePortSet(80)
    client.RequestDurationSet(SECOND)
    assert client.RequestStatusGet() == bm.HTTPRequestStatus_Configuration

    phone.ScenarioDurationSet(3 * SECOND)
    phone.Prepare()
    start = phone.Start()
    hubstead.sim.ctl.advance_clock(start - hubstead.sim.ctl.clock() + 4 * SECOND)
    phone.ResultGet()

    assert client.RequestStatusGet() == bm.HTTPRequestStatus_Finished
    assert client.ClientIdGet() == f"{PHONE_ADDRESS}:{client.LocalPortGet()}"
    received = client.ResultGet().RxByteCountPayloadGet()
    assert received > 0
    sent = http_server.HttpSessionInfoGet(client.ServerClientIdGet()).ResultGet().TxByteCountPayloadGet()
    assert received == sent
    assert client.HttpSessionInfoGet().RequestDurationGet() == SECOND


def test_the_clients_are_listed_and_removed(bm, phone_and_port):
    phone, _ = phone_and_port
    first = phone.ProtocolHttpClientAdd()
    second = phone.ProtocolHttpClientAdd()
    clients = phone.ProtocolHttpClientGet()
    assert isinstance(clients, bm.HTTPClientMobileList)
    assert list(clients) == [first, second]
    phone.ProtocolHttpClientRemove(first)
    assert list(phone.ProtocolHttpClientGet()) == [second]
    with pytest.raises(ReferenceError):
        first.RequestDurationGet()
    with pytest.raises(bm.ConfigError, match="local TCP port 0"):
        second.LocalPortSet(0)


def test_a_device_session_has_no_tcp_view_and_shows_no_status(bm, hubstead, phone_and_port):
    phone, _ = phone_and_port
    client = phone.ProtocolHttpClientAdd()
    session = client.HttpSessionInfoGet()
    hubstead.sim.ctl.clear_journal()
    with pytest.raises(bm.ConfigError, match="no TCP session information for an HTTP session on a device"):
        session.TcpSessionInfoGet()
    sent = [entry.command for entry in hubstead.sim.ctl.journal() if not entry.command.endswith("GetCurrentTimestamp")]
    assert sent == []
    assert "Request.Status" not in session.DescriptionGet()
    assert session.RoleGet() == bm.HTTPSessionInfo.Role_Client


def test_a_local_port_another_client_of_the_device_holds_is_refused(bm, phone_and_port):
    phone, port = phone_and_port
    first = phone.ProtocolHttpClientAdd()
    second = phone.ProtocolHttpClientAdd()
    held = first.LocalPortGet()
    with pytest.raises(bm.PortNumberAlreadyUsed, match=f"Port number already in use: {held}"):
        second.LocalPortSet(held)
    assert second.LocalPortGet() != held
    # A client of another host may take it.
    other_host = port.ProtocolHttpClientAdd()
    other_host.LocalPortSet(held)
    assert other_host.LocalPortGet() == held
