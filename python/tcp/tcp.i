// The TCP enumerations, and the TCP tools of a port: the port-mapping tunnel,
// which relays local TCP connections through the traffic server into the test
// network, and the telnet client, which runs a telnet session from the port.
// The port creates them (TunnelTcpAdd, ProtocolTelnetClientAdd); scripts never
// construct any.

// "None" is a Python keyword: the constant is published as
// TCPCongestionAvoidanceAlgorithm__None, with TCPCongestionAvoidanceAlgorithm_None
// beside it for scripts that use that spelling.
%ignore API::TCPCongestionAvoidanceAlgorithm::None;
%constant int TCPCongestionAvoidanceAlgorithm__None = static_cast<int>(API::TCPCongestionAvoidanceAlgorithm::None);
%constant int TCPCongestionAvoidanceAlgorithm_None = static_cast<int>(API::TCPCongestionAvoidanceAlgorithm::None);

// Telnet text and relayed data are bytes: they travel as Python bytes both
// ways, unchanged (zero bytes included).
%typemap(out) std::string API::TelnetClient::Receive {
    $result = PyBytes_FromStringAndSize($1.data(), static_cast<Py_ssize_t>($1.size()));
}
// A Send gives the library lock up while it waits for the server's room
// (core/handoff.i).
%typemap(in) const std::string& telnetText (std::string temp, bool outerHandOff = bmpy::tHandOffAllowed) {
    outerHandOff = bmpy::HandOffForThisCall();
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
        SWIG_exception_fail(SWIG_TypeError, "in method '$symname', argument $argnum of type 'bytes or str'");
    }
    $1 = &temp;
}
// What help() and a wrong argument's error say it takes.
%typemap(doc, type="bytes or str") const std::string& telnetText "";
%typemap(freearg) const std::string& telnetText {
    bmpy::tHandOffAllowed = outerHandOff$argnum;
}
%typemap(typecheck, precedence=SWIG_TYPECHECK_STRING) const std::string& telnetText {
    $1 = PyBytes_Check($input) || PyUnicode_Check($input);
}

namespace API {

enum class TCPConnectionState {
    CLOSED = 1, LISTEN = 2, SYN_RECEIVED = 3, SYN_SENT = 4, ESTABLISHED = 5, FIN_WAIT_1 = 6, FIN_WAIT_2 = 7,
    CLOSING = 8, CLOSE_WAIT = 9, LAST_ACK = 10, TIME_WAIT = 11
};
std::string ConvertTCPConnectionStateToString(TCPConnectionState state);
TCPConnectionState ParseTCPConnectionStateFromString(const std::string& text);

enum class TCPCongestionAvoidanceAlgorithm { None = 0, NewReno = 1, NewRenoWithCubic = 2, Sack = 3, SackWithCubic = 4 };
std::string ConvertTCPCongestionAvoidanceAlgorithmToString(TCPCongestionAvoidanceAlgorithm algorithm);
TCPCongestionAvoidanceAlgorithm ParseTCPCongestionAvoidanceAlgorithmFromString(std::string text);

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
    API::TCPConnectionState ConnectionStateGet() const;
    long long RxBytesGet() const;
    long long TxBytesGet() const;
};

} // namespace API

%clear const std::string& telnetText;
