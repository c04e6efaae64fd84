"""PPPoE clients with PPP, PAP, CHAP, IPCP and IPv6CP through the Python module,
against the simulator's access concentrator configured for each test."""

import pytest

PASSWORD = "pw-of-alice"
WRONG_PASSWORD = "pw-of-mallory"


@pytest.fixture
def concentrator(bm, start_sim, tmp_path):
    """Starts a simulator whose configuration file holds the given lines and
    returns a connection to it (its process as .sim)."""
    connections = []

    def start(*lines):
        config = tmp_path / f"sim-{len(connections)}.conf"
        config.write_text("".join(line + "\n" for line in lines))
        simulator = start_sim("--port", "0", "--test-control", "--config", str(config))
        connection = bm.BM().ServerAdd(simulator.host, simulator.port)
        connection.sim = simulator
        connections.append(connection)
        return connection

    yield start
    root = bm.BM()
    for connection in connections:
        if connection in root.ServerGet():
            root.ServerRemove(connection)


def _client(server):
    port = server.PortCreate("trunk-1-1")
    port.Layer2EthIISet()
    return port, port.Layer25PPPoEAdd()


def _use_pap(ppp, peer_id, password):
    pap = ppp.AuthProtocolPapAdd()
    pap.PeerIDSet(peer_id)
    pap.PasswordSet(password)
    return pap


def _use_chap(ppp, secret):
    chap = ppp.AuthProtocolChapAdd()
    chap.SecretSet(secret)
    return chap


# Per scheme: gives alice's credentials with the given secret, and reads the
# secret back from the object that holds it.
SCHEMES = {
    "pap": (lambda ppp, secret: _use_pap(ppp, "alice", secret), lambda pap: pap.PasswordGet()),
    "chap": (_use_chap, lambda chap: chap.SecretGet()),
}


def test_a_session_comes_up_with_its_addresses_and_terminates(bm, concentrator):
    server = concentrator("pppoe-auth pap", f"pppoe-user alice {PASSWORD}")
    port, client = _client(server)
    assert isinstance(client, bm.PPPoEClient) and isinstance(client, bm.Layer25Configuration)
    assert list(port.Layer25PPPoEGet()) == [client] and isinstance(port.Layer25PPPoEGet(), bm.Layer25PPPoEList)
    ppp = client.PppGet()
    assert ppp.PortGet() == port and client.ServerGet() == server
    _use_pap(ppp, "alice", PASSWORD)
    ipcp, ipv6cp = ppp.NcpIpcpAdd(), ppp.NcpIpv6cpAdd()
    assert isinstance(ppp.NcpIpcpGet(), bm.IPCPProtocolList) and list(ppp.NcpIpv6cpGet()) == [ipv6cp]
    assert client.StatusGet() == bm.PPPoEStatus_Initial
    assert (ipcp.IpAddressRemoteGet(), ipv6cp.InterfaceIdentifierRemoteGet()) == ("0.0.0.0", "00:00:00:00:00:00:00:00")

    assert client.Start() == 1
    assert client.SessionIdGet() == 1
    assert bm.ConvertPPPoEStatusToString(client.StatusGet()) == "SessionActive"
    assert (ipcp.IpAddressGet(), ipcp.IpAddressRemoteGet()) == ("100.64.0.10", "100.64.0.1")
    assert ipv6cp.InterfaceIdentifierRemoteGet() == "02:00:5e:ff:fe:00:53:fd"

    client.Terminate()
    assert client.StatusGet() == bm.PPPoEStatus_Terminated
    assert client.SessionIdGet() == 1


def test_a_background_start_is_collected_by_start(bm, concentrator):
    server = concentrator()
    _, client = _client(server)
    client.StartAsync()
    client.StartAsync()
    assert client.Start() == 1
    control = server.sim.control(server.sim.connect())
    assert [entry.command for entry in control.journal()].count("PPPoE.Client.Start") == 1


@pytest.mark.parametrize("scheme", sorted(SCHEMES))
def test_wrong_credentials_are_refused_without_showing_them(bm, concentrator, scheme):
    server = concentrator(f"pppoe-auth {scheme}", f"pppoe-user alice {PASSWORD}")
    _, client = _client(server)
    use, _ = SCHEMES[scheme]
    use(client.PppGet(), WRONG_PASSWORD)
    with pytest.raises(bm.InitializationError) as raised:
        client.Start()
    assert "PPP authentication failed" in str(raised.value)
    assert WRONG_PASSWORD not in str(raised.value) and PASSWORD not in str(raised.value)
    assert client.StatusGet() == bm.PPPoEStatus_Terminated
    assert client.SessionIdGet() == 0


@pytest.mark.parametrize("scheme", sorted(SCHEMES))
def test_the_right_credentials_are_accepted(bm, concentrator, scheme):
    server = concentrator(f"pppoe-auth {scheme}", f"pppoe-user alice {PASSWORD}")
    _, client = _client(server)
    use, secret_of = SCHEMES[scheme]
    holder = use(client.PppGet(), PASSWORD)
    assert secret_of(holder) == PASSWORD
    assert client.Start() == 1


def test_discovery_without_a_concentrator_times_out(bm, concentrator):
    _, client = _client(concentrator("pppoe-concentrator none"))
    with pytest.raises(bm.InitializationError):
        client.Start()


def test_credentials_show_only_masked_in_descriptions_and_the_journal(bm, concentrator):
    secret = "chap-secret-of-alice"
    server = concentrator("pppoe-auth pap", f"pppoe-user alice {PASSWORD}")
    port, client = _client(server)
    ppp = client.PppGet()
    pap = _use_pap(ppp, "alice", PASSWORD)
    chap = _use_chap(ppp, secret)
    client.Start()

    assert pap.DescriptionGet() == "PAP: {\n  Password: ***\n  PeerID: alice\n}\n"
    assert chap.DescriptionGet() == "CHAP: {\n  Secret: ***\n}\n"
    for owner in (ppp, client, port, server):
        description = owner.DescriptionGet()
        assert "Password: ***" in description and "Secret: ***" in description
        assert PASSWORD not in description and secret not in description
    journal = repr(server.sim.control(server.sim.connect()).journal())
    assert "alice" in journal and "***" in journal
    assert PASSWORD not in journal and secret not in journal
    # The script still reads back what it set.
    assert (pap.PasswordGet(), chap.SecretGet()) == (PASSWORD, secret)


def test_the_objects_of_a_removed_client_raise_reference_error(bm, concentrator):
    port, client = _client(concentrator())
    ppp = client.PppGet()
    pap, ipcp = ppp.AuthProtocolPapAdd(), ppp.NcpIpcpAdd()
    port.Layer25PPPoERemove(client)
    assert list(port.Layer25PPPoEGet()) == []
    for call in (client.StatusGet, ppp.NcpIpcpGet, pap.PasswordGet, ipcp.IpAddressGet):
        with pytest.raises(ReferenceError):
            call()


def _sent(server, command):
    control = server.sim.control(server.sim.connect())
    return [entry for entry in control.journal() if entry.command == command]


# What the protocol has no room for is refused before it is held or sent: a PAP
# peer id or password after its one-byte length, a service name in a PPPoE tag
# with a 16-bit length. The longest that fits goes out.
@pytest.mark.parametrize(
    "setter, getter, command, limit, what",
    [
        ("PeerIDSet", "PeerIDGet", "PPP.PAP.SetConfig", 255, "PAP PeerID"),
        ("PasswordSet", "PasswordGet", "PPP.PAP.SetConfig", 255, "PAP Password"),
        ("ServiceNameSet", "ServiceNameGet", "PPPoE.Client.SetServiceName", 65535, "PPPoE service name"),
    ],
    ids=["PAP peer id", "PAP password", "PPPoE service name"],
)
def test_a_text_longer_than_its_protocol_carries_is_refused_unsent(
    bm, concentrator, setter, getter, command, limit, what
):
    server = concentrator()
    _, client = _client(server)
    owner = client if command.startswith("PPPoE") else client.PppGet().AuthProtocolPapAdd()
    if owner is not client:
        owner.PeerIDSet("alice")
        owner.PasswordSet(PASSWORD)
    before = getattr(owner, getter)()
    sent = len(_sent(server, command))
    for length in (limit + 1, 1 << 20):
        with pytest.raises(bm.ConfigError) as raised:
            getattr(owner, setter)("s" * length)
        assert str(raised.value) == f"Value outside of allowed range: {what} of {length} bytes, more than {limit}"
    assert getattr(owner, getter)() == before
    assert len(_sent(server, command)) == sent
    getattr(owner, setter)("s" * limit)
    assert len(_sent(server, command)) == sent + 1
    assert getattr(owner, getter)() == "s" * limit


def test_a_chap_secret_of_any_length_is_sent(bm, concentrator):
    # The secret itself never travels, only a hash of it: no length to outgrow.
    server = concentrator()
    _, client = _client(server)
    chap = _use_chap(client.PppGet(), "s" * (1 << 20))
    assert chap.SecretGet() == "s" * (1 << 20)
    assert len(_sent(server, "PPP.CHAP.SetSecret")) == 1
