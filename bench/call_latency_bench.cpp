// What one small synchronous call costs on loopback, each stack beside the
// floors it is built on, measured in the same rounds so that the machine's load
// at the moment weighs on every row alike:
//   raw ping-pong      a blocking socket and a raw echo server: the floor of TCP
//   polling ping-pong  the same with both ends polling non-blocking sockets: the
//                      floor of a call that never sleeps
//   raw to simulator   the same blocking socket sending Server.GetCurrentTimestamp
//                      to burstmill-sim (in this process): the simulator's floor
//   Client::send       the RPC client's call, no API objects
//   TimestampGet       BurstmillServer::TimestampGet, the API call
//   gRPC unary         gRPC's synchronous unary call of the same bytes (when built
//                      with gRPC), its server in a process of its own
//   ..., 1 ms apart    raw ping-pong, raw to simulator and TimestampGet with a
//                      pause of 1 ms before each call (the pause not timed): a
//                      script that works between its calls; the simulator's
//                      own wake-up after the pause is in the second row
// Each round runs every row for the same number of calls, in a rotating order;
// the ratios are taken within each round and reported as median and spread over
// the rounds, beside their goals. Then an idle connected client's CPU use.
//
// Run: build-bench/bench/call_latency_bench [--rounds=N] [--calls=N]
// With --serve: connects an API server to the burstmill-sim at --port=N and,
// for each line "N" read from standard input, makes N TimestampGet calls and
// prints the time per call in nanoseconds (bench/python_roundtrip_bench.py takes
// its C++ rounds from this).

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "api/core/ChildObject.h"
#include "api/server/Burstmill.h"
#include "api/server/BurstmillServer.h"
#include "bench/BenchFigure.h"
#include "communication/commands/Server.h"
#include "rpc/Client.h"
#include "rpc/MessageFraming.h"
#include "sim/SimServer.h"
#ifdef BURSTMILL_BENCH_GRPC
#include "bench/GrpcEchoPeer.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;
using Korbalux::RPC::Client;
using Korbalux::RPC::Pack;
using Korbalux::RPC::RecursiveAttribute;
namespace MessageProtocol = Korbalux::RPC::MessageProtocol;
using GetCurrentTimestamp = Korbalux::Communication::Server::GetCurrentTimestamp;

constexpr int kDefaultRounds = 15;
constexpr int kDefaultCalls = 5000;
constexpr int kWarmUpCalls = 1000;
// Long enough for the client's threads to stop polling and fall asleep, and for
// a sample of CPU time far above the clock's resolution.
constexpr auto kIdleSettle = std::chrono::milliseconds(200);
constexpr auto kIdleSample = std::chrono::seconds(2);

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

std::uint32_t FrameLength(const char* header)
{
    std::uint32_t value = 0;
    for (int i = 8; i < 12; ++i) {
        value = value << 8 | static_cast<unsigned char>(header[i]);
    }
    return value;
}

// A polling end polls this long before it blocks: long enough for a round
// trip, short enough that a polling peer sleeps while other rows run.
constexpr auto kPollWindow = std::chrono::microseconds(200);
constexpr unsigned kLooksPerYield = 4;

// Reads one whole frame into `buffer` (usually with one system call); a polling
// reader polls a non-blocking read for kPollWindow first.
void ReadFrame(int fd, std::vector<char>& buffer, bool polling = false)
{
    std::size_t have = 0;
    std::size_t want = MessageProtocol::kHeaderBytes;
    auto pollUntil = Clock::now() + kPollWindow;
    unsigned looks = 0;
    for (;;) {
        if (buffer.size() < want) {
            buffer.resize(want);
        }
        const bool poll = polling && Clock::now() < pollUntil;
        const ssize_t got = ::recv(fd, buffer.data() + have, buffer.size() - have, poll ? MSG_DONTWAIT : 0);
        if (got < 0 && poll && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // As the client's own polling does (rpc/SpinWindow.h): a core held
            // without a break would keep the peer from running on a busy machine.
            if (++looks % kLooksPerYield == 0) {
                std::this_thread::yield();
            }
            continue;
        }
        if (polling) {
            pollUntil = Clock::now() + kPollWindow;
        }
        if (got <= 0) {
            Fail("recv");
        }
        have += static_cast<std::size_t>(got);
        if (have >= MessageProtocol::kHeaderBytes) {
            want = FrameLength(buffer.data());
        }
        if (have >= want && want >= MessageProtocol::kHeaderBytes) {
            return;
        }
    }
}

void WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0) {
            Fail("send");
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
}

int Connected(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        Fail("connect");
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// A blocking socket that sends one fixed frame and reads one frame back.
class RawCaller {
public:
    RawCaller(std::uint16_t port, std::string frame, bool polling = false)
        : fd_(Connected(port)), frame_(std::move(frame)), polling_(polling)
    {
    }
    ~RawCaller() { ::close(fd_); }
    RawCaller(const RawCaller&) = delete;
    RawCaller& operator=(const RawCaller&) = delete;

    void call()
    {
        WriteAll(fd_, frame_.data(), frame_.size());
        ReadFrame(fd_, reply_, polling_);
    }

private:
    int fd_;
    std::string frame_;
    bool polling_;
    std::vector<char> reply_;
};

// Sends every frame it reads straight back, one connection at a time, on its
// own thread: no framing library, no dispatch; polling (ReadFrame) when asked.
class RawEchoServer {
public:
    explicit RawEchoServer(bool polling = false) : listener_(::socket(AF_INET, SOCK_STREAM, 0)), polling_(polling)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            Fail("echo server");
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~RawEchoServer()
    {
        ::shutdown(listener_, SHUT_RDWR);
        const int connection = connection_.load();
        if (connection >= 0) {
            ::shutdown(connection, SHUT_RDWR);
        }
        thread_.join();
        ::close(listener_);
    }
    RawEchoServer(const RawEchoServer&) = delete;
    RawEchoServer& operator=(const RawEchoServer&) = delete;

    std::uint16_t port() const { return port_; }

private:
    void serve()
    {
        std::vector<char> frame;
        for (;;) {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) {
                return;
            }
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            connection_ = fd;
            try {
                for (;;) {
                    ReadFrame(fd, frame, polling_);
                    WriteAll(fd, frame.data(), FrameLength(frame.data()));
                }
            } catch (const std::runtime_error&) {
                // The caller closed the connection.
            }
            connection_ = -1;
            ::close(fd);
        }
    }

    int listener_;
    bool polling_;
    std::uint16_t port_ = 0;
    std::atomic<int> connection_{-1};
    std::thread thread_;
};

std::string TimestampRequestFrame()
{
    const std::string& name = Korbalux::Communication::GetTypeName<GetCurrentTimestamp>();
    return MessageProtocol::Message(Korbalux::RPC::Serialize(RecursiveAttribute(std::vector<RecursiveAttribute>{
                                        Pack(name), Pack(GetCurrentTimestamp::argument_type())})))
        .data;
}

// The API's root with one server on the simulator.
class ApiServer {
public:
    ApiServer(const std::string& host, std::uint16_t port) : root_(new API::Burstmill())
    {
        root_.Get()->Initialize();
        server_ = root_.Get()->ServerAdd(host, port);
    }
    ~ApiServer() { root_.Get()->ServerRemove(*server_); }
    ApiServer(const ApiServer&) = delete;
    ApiServer& operator=(const ApiServer&) = delete;

    long long timestamp() const { return server_->TimestampGet(); }

private:
    API::ChildObject<API::Burstmill> root_;
    API::BurstmillServer* server_ = nullptr;
};

struct Row {
    const char* name;
    std::function<void()> call;
    // Each call after a pause (TimePausedCalls), fewer calls per round.
    bool paused = false;
    std::vector<double> nsPerCall{};          // one per round
    std::vector<double> sleepsPerCall{};      // the whole process's voluntary context switches, one per round
    std::vector<double> preemptionsPerCall{}; // and its involuntary ones (a yield that gave the core away too)
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The middle half of the values: quartiles by the nearest rank.
std::pair<double, double> Quartiles(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return {values[(n - 1) / 4], values[(3 * (n - 1) + 3) / 4]};
}

// Context switches (voluntary: a thread slept; involuntary: it was preempted)
// of every thread of the process so far: where a call's time goes on a loaded
// machine, since each sleep costs a wake-up that waits for a free core.
struct Switches {
    double slept = 0;
    double preempted = 0;
};

Switches ProcessContextSwitches()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return {static_cast<double>(usage.ru_nvcsw), static_cast<double>(usage.ru_nivcsw)};
}

// A call after a pause of 1 ms, the pause not timed.
constexpr auto kPause = std::chrono::milliseconds(1);
constexpr int kPausedCalls = 200;

double TimePausedCalls(const std::function<void()>& call, int calls)
{
    Clock::duration spent{};
    for (int i = 0; i < calls; ++i) {
        std::this_thread::sleep_for(kPause);
        const auto start = Clock::now();
        call();
        spent += Clock::now() - start;
    }
    return std::chrono::duration<double, std::nano>(spent).count() / calls;
}

double TimeCalls(const std::function<void()>& call, int calls)
{
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i) {
        call();
    }
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / calls;
}

// CPU time (user and system, every thread) the process used so far.
double ProcessCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Percent of one core the process uses while nobody calls.
double IdleCpuPercent()
{
    std::this_thread::sleep_for(kIdleSettle);
    const double before = ProcessCpuSeconds();
    const auto start = Clock::now();
    std::this_thread::sleep_for(kIdleSample);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    return 100.0 * (ProcessCpuSeconds() - before) / wall;
}

struct Ratio {
    const char* name;
    const char* numerator;
    const char* denominator;
    const char* goal; // nullptr: shown for comparison, no goal
    bool atMost;      // the goal is an upper bound, else a lower one
    double bound;
};

const Row* Find(const std::vector<Row>& rows, const char* name)
{
    for (const Row& row : rows) {
        if (std::strcmp(row.name, name) == 0) {
            return &row;
        }
    }
    return nullptr;
}

void PrintRatios(const std::vector<Row>& rows, const std::vector<Ratio>& ratios)
{
    std::printf("\nratios within each round: median [quartiles] (min..max)\n");
    for (const Ratio& ratio : ratios) {
        const Row* top = Find(rows, ratio.numerator);
        const Row* bottom = Find(rows, ratio.denominator);
        if (top == nullptr || bottom == nullptr) {
            std::printf("  %-44s skipped: %s not measured   goal %s\n", ratio.name,
                        top == nullptr ? ratio.numerator : ratio.denominator,
                        ratio.goal != nullptr ? ratio.goal : "none");
            continue;
        }
        std::vector<double> perRound;
        for (std::size_t i = 0; i < top->nsPerCall.size(); ++i) {
            perRound.push_back(top->nsPerCall[i] / bottom->nsPerCall[i]);
        }
        const double median = Median(perRound);
        const auto [low, high] = Quartiles(perRound);
        const bool met = ratio.atMost ? median <= ratio.bound : median >= ratio.bound;
        std::printf("  %-44s %5.2fx [%4.2f..%4.2f] (%4.2f..%4.2f)", ratio.name, median, low, high,
                    *std::min_element(perRound.begin(), perRound.end()),
                    *std::max_element(perRound.begin(), perRound.end()));
        if (ratio.goal == nullptr) {
            std::printf("\n");
            BurstmillBench::PrintFigureLine("call_latency_bench", ratio.name, "x", perRound);
            continue;
        }
        std::printf("   goal %-8s %s\n", ratio.goal, met ? "met" : "NOT MET");
        BurstmillBench::PrintFigureLine("call_latency_bench", ratio.name, "x", perRound, ratio.goal, met);
    }
}

int Serve(std::uint16_t port)
{
    ApiServer server("127.0.0.1", port);
    for (int i = 0; i < kWarmUpCalls; ++i) {
        server.timestamp();
    }
    std::cout << "ready" << std::endl;
    int calls = 0;
    while (std::cin >> calls && calls > 0) {
        std::cout << TimeCalls([&server] { server.timestamp(); }, calls) << std::endl;
    }
    return 0;
}

int Measure(int rounds, int calls)
{
    sim::SimServer sim;
    RawEchoServer echo;
    const std::string frame = TimestampRequestFrame();

    // The idle client first, while nothing else in the process has run: the
    // process with the simulator alone, then with a connected client beside it.
    const double simulatorIdle = IdleCpuPercent();
    double processIdle = 0;
    {
        ApiServer idle(sim.host(), sim.port());
        idle.timestamp();
        processIdle = IdleCpuPercent();
    }

    RawEchoServer pollingEcho(true);
    RawCaller rawPingPong(echo.port(), frame);
    RawCaller pollingPingPong(pollingEcho.port(), frame, true);
    RawCaller rawToSimulator(sim.port(), frame);
    Client client(sim.host(), sim.port(), 10);
    ApiServer api(sim.host(), sim.port());
    std::vector<Row> rows;
    rows.push_back({"raw ping-pong", [&] { rawPingPong.call(); }});
    rows.push_back({"polling ping-pong", [&] { pollingPingPong.call(); }});
    rows.push_back({"raw to simulator", [&] { rawToSimulator.call(); }});
    rows.push_back({"Client::send", [&] { client.send<GetCurrentTimestamp>(); }});
    rows.push_back({"TimestampGet", [&] { api.timestamp(); }});
    rows.push_back({"raw ping-pong, 1 ms apart", [&] { rawPingPong.call(); }, true});
    rows.push_back({"raw to simulator, 1 ms apart", [&] { rawToSimulator.call(); }, true});
    rows.push_back({"TimestampGet, 1 ms apart", [&] { api.timestamp(); }, true});
#ifdef BURSTMILL_BENCH_GRPC
    BurstmillBench::GrpcEchoPeer grpc;
    rows.push_back({"gRPC unary", [&] { grpc.call(frame); }});
#else
    std::printf("gRPC C++ is not installed (libgrpc++-dev, protobuf-compiler-grpc): its row is skipped\n");
#endif

    for (Row& row : rows) {
        TimeCalls(row.call, kWarmUpCalls);
    }
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            Row& row = rows[(i + static_cast<std::size_t>(round)) % rows.size()];
            const int rowCalls = row.paused ? std::max(1, std::min(calls, kPausedCalls)) : calls;
            const Switches before = ProcessContextSwitches();
            row.nsPerCall.push_back(row.paused ? TimePausedCalls(row.call, rowCalls) : TimeCalls(row.call, rowCalls));
            const Switches after = ProcessContextSwitches();
            row.sleepsPerCall.push_back((after.slept - before.slept) / rowCalls);
            row.preemptionsPerCall.push_back((after.preempted - before.preempted) / rowCalls);
        }
    }

    std::printf(
        "one synchronous call on loopback, %d rounds x %d calls: median [quartiles] per call, and the\n"
        "process's context switches per call (in-process servers included)\n",
        rounds, calls);
    const double floor = Median(Find(rows, "raw ping-pong")->nsPerCall);
    for (const Row& row : rows) {
        const auto [low, high] = Quartiles(row.nsPerCall);
        std::printf(
            "  %-18s %8.2f us [%.2f..%.2f]   %5.2fx the raw ping-pong   switches: %4.2f slept %4.2f preempted\n",
            row.name, Median(row.nsPerCall) / 1000, low / 1000, high / 1000, Median(row.nsPerCall) / floor,
            Median(row.sleepsPerCall), Median(row.preemptionsPerCall));
        std::vector<double> us;
        for (double ns : row.nsPerCall) {
            us.push_back(ns / 1000);
        }
        BurstmillBench::PrintFigureLine("call_latency_bench", std::string(row.name) + ", per call", "us", us);
    }
    PrintRatios(rows,
                {
                    {"TimestampGet / polling ping-pong", "TimestampGet", "polling ping-pong", "<= 1.2", true, 1.2},
                    {"TimestampGet / raw ping-pong", "TimestampGet", "raw ping-pong", "<= 1.3", true, 1.3},
                    {"TimestampGet / raw, both 1 ms apart", "TimestampGet, 1 ms apart", "raw ping-pong, 1 ms apart",
                     "<= 1.3", true, 1.3},
                    {"TimestampGet / raw to simulator", "TimestampGet", "raw to simulator", "<= 1.15", true, 1.15},
                    {"TimestampGet / raw to simulator, both 1 ms apart", "TimestampGet, 1 ms apart",
                     "raw to simulator, 1 ms apart", nullptr, true, 0},
                    {"raw to simulator / raw ping-pong", "raw to simulator", "raw ping-pong", "<= 1.1", true, 1.1},
                    {"gRPC unary / TimestampGet", "gRPC unary", "TimestampGet", ">= 1.5", false, 1.5},
                });
    // The whole process bounds the client's share: the simulator idles beside it.
    std::printf(
        "\nidle connected client: at most %.3f %% of one core (the process with it and the simulator,"
        " over %llds; the simulator alone %.3f %%)   goal < 1 %%   %s\n",
        processIdle, static_cast<long long>(kIdleSample.count()), simulatorIdle, processIdle < 1.0 ? "met" : "NOT MET");
    BurstmillBench::PrintFigureLine("call_latency_bench", "idle connected client, share of one core", "%",
                                    {processIdle}, "< 1", processIdle < 1.0);
    return 0;
}

int IntOption(int argc, char** argv, const std::string& name, int fallback)
{
    const std::string prefix = "--" + name + "=";
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]).rfind(prefix, 0) == 0) {
            return std::stoi(argv[i] + prefix.size());
        }
    }
    return fallback;
}

bool Flag(int argc, char** argv, const std::string& name)
{
    return std::find(argv + 1, argv + argc, "--" + name) != argv + argc;
}

} // namespace

int main(int argc, char** argv)
{
    try {
#ifdef BURSTMILL_BENCH_GRPC
        if (Flag(argc, argv, std::string(BurstmillBench::GrpcEchoPeer::kServeOption).substr(2))) {
            BurstmillBench::GrpcEchoPeer::ServeAndExit();
        }
#endif
        if (Flag(argc, argv, "serve")) {
            return Serve(static_cast<std::uint16_t>(IntOption(argc, argv, "port", 0)));
        }
        return Measure(std::max(1, IntOption(argc, argv, "rounds", kDefaultRounds)),
                       std::max(1, IntOption(argc, argv, "calls", kDefaultCalls)));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "call_latency_bench: %s\n", e.what());
        return 1;
    }
}
