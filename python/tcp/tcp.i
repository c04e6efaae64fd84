// The TCP tools of a port: the port-mapping tunnel, which relays local TCP
// connections through the traffic server into the test network, and the
// telnet client, which runs a telnet session from the port. The port creates
// them (TunnelTcpAdd, ProtocolTelnetClientAdd); scripts never construct any.

%feature("docstring") API::TCPTunnel
"A port mapping: once started it listens on a local TCP port (on 127.0.0.1
unless LocalAddressSet says otherwise) and relays every connection made to it
through the traffic server of its port to the remote address and port. At most
SessionLimitSet connections (64 by default) are relayed at once; further ones
wait until one ends. Errors of a relayed connection are logged, never raised.";
%feature("docstring") API::TCPTunnel::Start
"Start(): opens the listener and starts relaying. Raises ConfigError when a
setting is missing (IncompleteConfig naming it) or the listener cannot be
opened (SystemError naming the step and the reason, an address in use among
them), InProgressError when already started.";
%feature("docstring") API::TCPTunnel::Stop
"Stop(): stops listening and ends every relayed connection at once; returns
when the tunnel's thread has ended. Does nothing on a stopped tunnel.";
%feature("docstring") API::TelnetClient::Receive
"Receive(): the text (bytes) that arrived since the last Receive, possibly
empty; never waits for more.";
%feature("docstring") API::TelnetClient::ConnectionStateGet
"ConnectionStateGet(): the session's TCP state as the server numbers it
(1 CLOSED, 4 SYN_SENT, 5 ESTABLISHED, 7 FIN_WAIT_2, 9 CLOSE_WAIT,
11 TIME_WAIT, ...).";

// Telnet text and relayed data are bytes: they travel as Python bytes both
// ways, unchanged (zero bytes included).
%typemap(out) std::string API::TelnetClient::Receive {
    $result = PyBytes_FromStringAndSize($1.data(), static_cast<Py_ssize_t>($1.size()));
}
%typemap(in) const std::string& telnetText (std::string temp) {
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_Check($input)) {
        PyBytes_AsStringAndSize($input, &data, &size);
        temp.assign(data, static_cast<std::size_t>(size));
    } else if (PyUnicode_Check($input)) {
        const char* utf8 = PyUnicode_AsUTF8AndSize($input, &size);
        if (utf8 == nullptr) {
            SWIG_fail;
        }
        temp.assign(utf8, static_cast<std::size_t>(size));
    } else {
        SWIG_exception_fail(SWIG_TypeError, "Send takes bytes or str");
    }
    $1 = &temp;
}
%typemap(freearg) const std::string& telnetText ""
%typemap(typecheck, precedence=SWIG_TYPECHECK_STRING) const std::string& telnetText {
    $1 = PyBytes_Check($input) || PyUnicode_Check($input);
}

namespace API {

class BurstmillPort;

class TCPTunnel : public AbstractObject {
public:
    BurstmillPort& PortGet() const;
    void LocalPortSet(int port);
    void LocalAddressSet(const std::string& address);
    void RemotePortSet(int port);
    void RemoteAddressSet(const std::string& address);
    void SessionLimitSet(int sessions);
    void Start();
    void Stop();
};

class TelnetClient : public AbstractObject {
public:
    BurstmillPort& PortGet() const;
    void RemoteAddressSet(const std::string& address);
    std::string RemoteAddressGet() const;
    void RemotePortSet(int port);
    int RemotePortGet() const;
    void LocalPortSet(int port);
    int LocalPortGet() const;
    void Open();
    void Send(const std::string& telnetText);
    std::string Receive() const;
    void Close();
    int ConnectionStateGet() const;
    long long RxBytesGet() const;
    long long TxBytesGet() const;
};

} // namespace API

%clear const std::string& telnetText;
