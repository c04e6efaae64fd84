// The burstmill-sim program, started as a child process.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/sim/SimTestSupport.h"
#include "communication/commands/Server.h"
#include "sim/CommandLine.h"

namespace sim {
namespace {

using namespace sim::testing;

// The program with its stdout and stderr on pipes; killed if a test leaves it running.
class Program {
public:
    // Forks and puts the program in the child's place, with the write ends of the two pipes as its
    // stdout and stderr. The parent must close its own copies of those ends: while one is open, a
    // read after the program's exit would wait instead of reporting the end.
    explicit Program(const std::vector<std::string>& arguments)
    {
        int out[2];
        int err[2];
        if (pipe(out) != 0 || pipe(err) != 0) {
            throw std::runtime_error("pipe");
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            dup2(err[1], STDERR_FILENO);
            close(out[0]);
            close(err[0]);
            // The pointers refer to the strings in arguments, which stay alive until execv
            // replaces the process. execv finds the end of the list by the closing null pointer.
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(BURSTMILL_SIM_EXECUTABLE));
            for (const std::string& argument : arguments) {
                argv.push_back(const_cast<char*>(argument.c_str()));
            }
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only when execv fails. _exit leaves without running the exit handlers or
            // flushing the buffered output that the child copied from the test process, and wait()
            // then returns 127.
            _exit(127);
        }
        close(out[1]);
        close(err[1]);
        stdout_ = out[0];
        stderr_ = err[0];
    }

    ~Program()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(stdout_);
        close(stderr_);
    }

    // One line of stdout, without its end; nothing when the program closed it
    // or said nothing within kGenerous.
    std::optional<std::string> readLine() { return readLineFrom(stdout_, outBuffer_); }
    std::optional<std::string> readErrorLine() { return readLineFrom(stderr_, errBuffer_); }

    void signal(int number) { kill(pid_, number); }

    // The exit status, or -1 when the program did not exit normally.
    int wait()
    {
        int status = 0;
        waitpid(pid_, &status, 0);
        // Tells the destructor that the process is already collected, since its number may by now
        // belong to another one.
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    static std::optional<std::string> readLineFrom(int descriptor, std::string& buffer)
    {
        // One deadline covers the whole line, however many chunks it comes in.
        const auto deadline = std::chrono::steady_clock::now() + kGenerous;
        for (;;) {
            // The buffer is searched before waiting because one read can bring several lines. If
            // port 5000 and probe-port 5001 arrive together, the first call returns one and leaves
            // the other for the next call, which then needs no read.
            const std::size_t end = buffer.find('\n');
            if (end != std::string::npos) {
                std::string line = buffer.substr(0, end);
                buffer.erase(0, end + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd waiting{descriptor, POLLIN, 0};
            if (left.count() <= 0 || poll(&waiting, 1, static_cast<int>(left.count())) <= 0) {
                return std::nullopt;
            }
            char chunk[256];
            // A closed pipe wakes poll too, and read then gives 0, so the end of the output is
            // noticed without waiting out the deadline.
            const ssize_t got = read(descriptor, chunk, sizeof chunk);
            if (got <= 0) {
                return std::nullopt;
            }
            buffer.append(chunk, static_cast<std::size_t>(got));
        }
    }

    pid_t pid_ = -1;
    int stdout_ = -1;
    int stderr_ = -1;
    std::string outBuffer_;
    std::string errBuffer_;
};

// Expects a line such as port 5000 and returns 5000. The label has to stand at the very start, so
// a probe-port line does not pass for a port line. A missing or different line fails the test and
// gives 0, which the callers check for.
std::uint16_t PortOf(const std::optional<std::string>& line, const std::string& label)
{
    EXPECT_TRUE(line.has_value());
    const std::string prefix = label + " ";
    if (!line || line->rfind(prefix, 0) != 0) {
        ADD_FAILURE() << "not a " << label << " line: " << line.value_or("(none)");
        return 0;
    }
    return static_cast<std::uint16_t>(std::stoul(line->substr(prefix.size())));
}

TEST(MainTest, TheProgramPrintsItsPortServesAndExitsCleanlyOnSigterm)
{
    Program program({"--port", "0", "--test-control", "--clock", "manual", "--probe-port", "0"});
    const std::uint16_t port = PortOf(program.readLine(), "port");
    ASSERT_NE(port, 0);
    EXPECT_NE(PortOf(program.readLine(), "probe-port"), 0);

    {
        // The inner block ends the client's connection before the signal is sent. The exact
        // comparison of the timestamp relies on the manual clock standing still between the start
        // and the call.
        Client client("127.0.0.1", port, BurstmillTesting::kPatienceSeconds);
        EXPECT_TRUE(client.hasCommandImpl("Sim.Clock.Advance"));
        EXPECT_EQ(Call<long long>(client, WireName<Wire::Server::GetCurrentTimestamp>()), kManualClockStartNs);
    }

    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(), 0);
}

TEST(MainTest, SigintStopsTheProgramWhileAClientIsConnected)
{
    Program program({"--port", "0"});
    const std::uint16_t port = PortOf(program.readLine(), "port");
    ASSERT_NE(port, 0);
    Client client("127.0.0.1", port, BurstmillTesting::kPatienceSeconds);

    program.signal(SIGINT);
    EXPECT_EQ(program.wait(), 0);
}

TEST(MainTest, ANonLoopbackAddressWithoutAllowRemoteIsRefused)
{
    Program program({"--port", "0", "--bind", "0.0.0.0"});
    const std::optional<std::string> error = program.readErrorLine();
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("not a loopback address"), std::string::npos) << *error;
    EXPECT_EQ(program.wait(), 2);
}

TEST(MainTest, HelpPrintsTheUsageAndExits0)
{
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        Program program({"--port", "0", option});
        EXPECT_EQ(program.readLine(), Usage().substr(0, Usage().find('\n')));
        EXPECT_EQ(program.readErrorLine(), std::nullopt);
        EXPECT_EQ(program.wait(), 0);
    }
}

struct RefusedRow {
    std::vector<std::string> arguments;
    // The configuration file's text; none without one.
    std::string config;
    std::string line;
};

TEST(MainTest, ABadOptionOrARefusedConfigurationPrintsOneLineAndExitsWithStatus2)
{
    const std::vector<RefusedRow> rows = {
        {{"--port", "huge"}, "", "burstmill-sim: --port needs a port number from 0 to 65535, not: huge"},
        {{"--port", "0", "--verbose"}, "", "burstmill-sim: unknown option: --verbose"},
        {{"--port", "0", "--clock", "sometimes"}, "", "burstmill-sim: unknown clock: sometimes"},
        {{"--port", "0"},
         "# one slow interface\ninterface nontrunk mac=00:00:5E:00:53:0A speed=0\n",
         "burstmill-sim: line 2: interface 00:00:5E:00:53:0A: speed out of range (1 bit/s and up): 0"},
        {{"--port", "0"},
         "link latency=4611686018427387904\n",
         "burstmill-sim: line 1: link latency 4611686018427387904 is outside 0 to 3600000000000"},
    };
    for (const RefusedRow& row : rows) {
        SCOPED_TRACE(row.line);
        // mkstemp writes the name it picked over the X's, so this is a writable array made anew
        // for each row.
        char path[] = "/tmp/burstmill-sim-config-XXXXXX";
        std::vector<std::string> arguments = row.arguments;
        if (!row.config.empty()) {
            const int descriptor = mkstemp(path);
            ASSERT_GE(descriptor, 0);
            close(descriptor);
            // The temporary stream closes at the end of this statement, so the text is in the file
            // before the program starts.
            std::ofstream(path) << row.config;
            arguments.insert(arguments.end(), {"--config", path});
        }
        Program program(arguments);
        // A program that took the configuration prints its port and serves on
        // (the destructor ends it); a refusing one closes its output at once.
        const std::optional<std::string> served = program.readLine();
        // The file can go only now: a printed line or a closed stdout means the program is past
        // reading its configuration.
        if (!row.config.empty()) {
            std::remove(path);
        }
        if (served) {
            ADD_FAILURE() << "served: " << *served;
            // A serving program would not exit on its own, and wait() has no deadline, so the rest
            // of the row is skipped.
            continue;
        }
        EXPECT_EQ(program.readErrorLine(), row.line);
        EXPECT_EQ(program.readErrorLine(), std::nullopt);
        EXPECT_EQ(program.wait(), 2);
    }
}

} // namespace
} // namespace sim
