// The port-mapping tunnel beside a direct loopback connection to the same
// echo server: a local client's 1 MiB echoed through the tunnel (local
// connection -> tunnel -> "TCP.Socket.Send"/"Receive" on the in-process
// simulated server -> the simulator's connection to the echo server) against
// the same client talking to the echo server itself.
//
// Prints, over kRuns runs each, the median and spread of the time to send 1 MiB
// and read its echo on an established connection (as MiB/s), and of a 1-byte
// round trip; then the throughput ratio, tunnel over direct, beside the goal
// (at least one half), and the latency the tunnel adds; the same figures go to
// bench/REPORT.md as FIGURE lines (bench/BenchFigure.h). Arguments are ignored.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "api/core/ChildObject.h"
#include "api/port/BurstmillPort.h"
#include "api/port/EthernetConfiguration.h"
#include "api/port/IPv4Configuration.h"
#include "api/server/Burstmill.h"
#include "api/server/BurstmillServer.h"
#include "api/tcp/TCPTunnel.h"
#include "bench/BenchFigure.h"
#include "sim/SimServer.h"
#include "sim/tcp/TcpSettings.h"

namespace {

// Bytes per timed transfer. At 1 << 20 this is exactly 1 MiB, which the printed labels spell out
// as text, so a new size needs new labels too.
constexpr std::size_t kTransferBytes = 1u << 20;
constexpr int kRuns = 20;
// Round trips averaged into one ping sample, so that a single short exchange is not timed on its
// own.
constexpr int kPings = 200;
constexpr double kGoalRatio = 0.5;
// Address and port the tunnel is told to reach. They must match the pair given to the simulator's
// mapping in main, which leads to the echo server on 127.0.0.1.
constexpr char kMappedAddress[] = "198.51.100.7";
constexpr int kMappedPort = 7;

// Reads the monotonic clock, so adjustments of the wall clock during a run cannot distort a
// difference. Only differences between two calls have a meaning.
long long NowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

// Port 0 lets the kernel choose a free port, which BoundPort then reads back. The caller owns the
// returned descriptor.
int ListenOnLoopback(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 128) != 0) {
        throw std::runtime_error("cannot listen on loopback");
    }
    return fd;
}

// The kernel stores the port in network byte order, hence the conversion before it is returned.
int BoundPort(int fd)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

int Connect(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    // Without this, small writes may be held back to be merged with later ones, which would
    // distort the 1-byte round trips.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error("cannot connect");
    }
    return fd;
}

// Loops because send may accept only part of the data. Returns once the kernel has taken every
// byte, which does not mean the peer has read them.
void SendAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        // MSG_NOSIGNAL makes a write to a closed connection return an error instead of raising
        // SIGPIPE, which would by default end the process.
        const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0) {
            throw std::runtime_error("send failed");
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
}

void ReadExactly(int fd, char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t got = recv(fd, data, size, 0);
        // Zero means the peer closed its side. Bytes are still expected here, so that counts as a
        // failure just like an error does.
        if (got <= 0) {
            throw std::runtime_error("connection ended early");
        }
        data += got;
        size -= static_cast<std::size_t>(got);
    }
}

// Echoes every connection on its own thread until the peer ends it.
class EchoServer {
public:
    EchoServer() : fd_(ListenOnLoopback(0)), port_(BoundPort(fd_))
    {
        thread_ = std::thread([this] {
            for (;;) {
                const int connection = accept(fd_, nullptr, nullptr);
                // This is how the accept loop ends: the destructor shuts the listening socket
                // down, accept fails and the thread can be joined.
                if (connection < 0) {
                    return;
                }
                int one = 1;
                setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                // The descriptor is captured by value because the detached thread outlives this
                // pass of the loop. That thread alone closes it.
                std::thread([connection] {
                    std::vector<char> buffer(1 << 16);
                    ssize_t got;
                    while ((got = recv(connection, buffer.data(), buffer.size(), 0)) > 0) {
                        // An exception leaving a thread function would terminate the whole
                        // process, so a failed send just ends this connection.
                        try {
                            SendAll(connection, buffer.data(), static_cast<std::size_t>(got));
                        } catch (...) {
                            break;
                        }
                    }
                    close(connection);
                }).detach();
            }
        });
    }
    ~EchoServer()
    {
        // Shutting down first wakes the thread blocked in accept; closing the descriptor alone
        // need not do so, and join could then wait forever.
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }
    int port() const { return port_; }

private:
    // Must stay declared before port_: members are initialised in declaration order, and port_ is
    // read from this socket.
    int fd_;
    int port_;
    std::thread thread_;
};

// Measure fills this by position, so the order of the fields matters. Spreads are fractions of the
// median, and Print multiplies them by 100.
struct Figures {
    double transferMedianNs = 0;
    double transferSpread = 0;
    double pingMedianNs = 0;
    double pingSpread = 0;
    // Every run's, for the report.
    std::vector<double> transfersNs;
    // Each entry is the mean round trip of one run of kPings exchanges, not a single exchange.
    std::vector<double> pingsNs;
};

// Takes a copy so that sorting leaves the caller's run order alone. Needs at least one value; for
// an even count it returns the upper middle one, so 20 runs give the eleventh smallest.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// (max - min) / median.
double Spread(const std::vector<double>& values)
{
    // Runs of 8, 10 and 14 ms give (14 - 8) / 10 = 0.6, printed as 60%.
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return (*high - *low) / Median(values);
}

Figures Measure(int port)
{
    std::vector<char> payload(kTransferBytes);
    // The fixed seed gives the direct and the tunnelled measurement the same bytes.
    std::mt19937 random(7);
    for (char& byte : payload) {
        byte = static_cast<char>(random());
    }
    std::vector<char> echoed(kTransferBytes);
    const int fd = Connect(port);
    char ping = 'p';
    // One untimed round trip proves the whole path is up, so connection setup stays out of the
    // first sample.
    SendAll(fd, &ping, 1);
    ReadExactly(fd, &ping, 1);

    std::vector<double> transfers;
    for (int run = 0; run < kRuns; ++run) {
        const long long start = NowNs();
        // Sending and reading must overlap. If all of the payload were sent before any echo was
        // read, the buffers in both directions could fill and leave both ends blocked.
        std::thread sender([&] { SendAll(fd, payload.data(), payload.size()); });
        ReadExactly(fd, echoed.data(), echoed.size());
        sender.join();
        // The clock stops before the comparison below, so checking the echo is not part of the
        // sample.
        transfers.push_back(static_cast<double>(NowNs() - start));
        if (echoed != payload) {
            throw std::runtime_error("the echo differs");
        }
    }
    std::vector<double> pings;
    for (int run = 0; run < kRuns; ++run) {
        const long long start = NowNs();
        for (int i = 0; i < kPings; ++i) {
            SendAll(fd, &ping, 1);
            ReadExactly(fd, &ping, 1);
        }
        // A run of 10,000,000 ns over 200 exchanges is recorded as 50,000 ns.
        pings.push_back(static_cast<double>(NowNs() - start) / kPings);
    }
    close(fd);
    return {Median(transfers), Spread(transfers), Median(pings), Spread(pings), transfers, pings};
}

// A transfer of 2,000,000 ns gives 1 / 0.002 = 500 MiB/s. The payload is counted once, although it
// travels out and back.
double MiBPerSecond(double ns) { return static_cast<double>(kTransferBytes) / (1 << 20) / (ns / 1e9); }

void Print(const char* name, const Figures& figures)
{
    std::printf(
        "%-8s 1 MiB echoed: %8.1f MiB/s (median %.2f ms, spread %.0f%%)   1-byte round trip: %7.1f us "
        "(spread %.0f%%)\n",
        name, MiBPerSecond(figures.transferMedianNs), figures.transferMedianNs / 1e6, figures.transferSpread * 100,
        figures.pingMedianNs / 1e3, figures.pingSpread * 100);
}

// The same figures as lines for bench/REPORT.md: each tunnelled run against
// the direct runs' median.
void Report(const Figures& direct, const Figures& tunnelled)
{
    const auto rates = [](const std::vector<double>& ns) {
        std::vector<double> values;
        for (const double run : ns) {
            values.push_back(MiBPerSecond(run));
        }
        return values;
    };
    const auto micros = [](const std::vector<double>& ns) {
        std::vector<double> values;
        for (const double run : ns) {
            values.push_back(run / 1e3);
        }
        return values;
    };
    constexpr char bench[] = "tunnel_bench";
    BurstmillBench::PrintFigureLine(bench, "1 MiB echoed directly", "MiB/s", rates(direct.transfersNs));
    BurstmillBench::PrintFigureLine(bench, "1 MiB echoed through the tunnel", "MiB/s", rates(tunnelled.transfersNs));
    std::vector<double> ratios;
    for (const double run : tunnelled.transfersNs) {
        // Throughput is the inverse of time, so direct time goes on top: a direct median of 2 ms
        // against a tunnelled run of 4 ms gives 0.5.
        ratios.push_back(direct.transferMedianNs / run);
    }
    const double ratio = direct.transferMedianNs / tunnelled.transferMedianNs;
    // The verdict uses the ratio of the two medians, as main does, not the per-run ratios. The
    // goal text is a literal and must be changed together with kGoalRatio.
    BurstmillBench::PrintFigureLine(bench, "tunnel / direct throughput", "x", ratios, ">= 0.5", ratio >= kGoalRatio);
    BurstmillBench::PrintFigureLine(bench, "1-byte round trip, direct", "us", micros(direct.pingsNs));
    BurstmillBench::PrintFigureLine(bench, "1-byte round trip, through the tunnel", "us", micros(tunnelled.pingsNs));
}

} // namespace

int main()
{
    try {
        // Declared first so that it is destroyed last, after the simulator and the API root that
        // reach it through the tunnel.
        EchoServer echo;
        sim::SimConfig config;
        // The echo server's port is known only at run time, so the mapping is filled in here,
        // before the simulator is built from the configuration.
        config.settings<sim::TcpSettings>().map(kMappedAddress, kMappedPort, "127.0.0.1", echo.port());
        sim::SimServer simulator(config);

        API::ChildObject<API::Burstmill> root(new API::Burstmill());
        root.Get()->Initialize();
        API::BurstmillServer* server = root.Get()->ServerAdd(simulator.host(), simulator.port());
        API::BurstmillPort* port = server->PortCreate("trunk-1-2");
        port->Layer2EthIISet()->AddressSet("00:00:5e:00:53:a1");
        port->Layer3IPv4Set()->IpSet("10.0.0.1/24");
        API::TCPTunnel* tunnel = port->TunnelTcpAdd();
        // Borrows a port number from the kernel: bind to port 0, read the number, then close the
        // socket so that the tunnel can listen on it.
        const int probe = ListenOnLoopback(0);
        const int tunnelPort = BoundPort(probe);
        close(probe);
        tunnel->LocalPortSet(tunnelPort);
        tunnel->RemoteAddressSet(kMappedAddress);
        tunnel->RemotePortSet(kMappedPort);
        tunnel->Start();

        // The tunnel is already running but idle during the direct measurement, so both are taken
        // in the same process state.
        const Figures direct = Measure(echo.port());
        const Figures tunnelled = Measure(tunnelPort);
        Print("direct", direct);
        Print("tunnel", tunnelled);
        const double ratio = direct.transferMedianNs / tunnelled.transferMedianNs;
        // Missing the goal only adds a note to the output. The exit status stays 0, and 1 is
        // returned only when an exception is caught.
        std::printf("throughput ratio tunnel/direct: %.2f (goal: at least %.2f)%s\n", ratio, kGoalRatio,
                    ratio >= kGoalRatio ? "" : "  BELOW GOAL");
        std::printf("latency added by the tunnel: %.1f us per round trip\n",
                    (tunnelled.pingMedianNs - direct.pingMedianNs) / 1e3);
        Report(direct, tunnelled);
        tunnel->Stop();
        root.Get()->ServerRemove(*server);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tunnel_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
