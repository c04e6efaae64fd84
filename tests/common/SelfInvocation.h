#pragma once

// Runs some of this test binary's own tests in a fresh process, for behaviour
// that only shows at process exit or that needs process-wide settings (locale,
// time zone) the other tests must not see.
//
// A child scenario is a DISABLED_ test that also checks ScenarioRequested(), so
// it neither runs in the normal pass nor when disabled tests are run in-process.

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace selftest {

inline constexpr char kScenarioVariable[] = "BURSTMILL_TEST_SCENARIO";

struct ChildResult {
    int exitCode = -1; // -1 when the child did not exit normally
    std::string out;
    std::string err;
};

// True in the child started by RunScenario for `name`.
inline bool ScenarioRequested(const char* name)
{
    const char* requested = std::getenv(kScenarioVariable);
    return requested != nullptr && std::string(requested) == name;
}

// Runs the single test `testName` ("Suite.DISABLED_Case") of this binary in a
// child process with the scenario variable set to `scenario` and the extra
// environment `env`, and collects what it writes.
inline ChildResult RunScenario(const std::string& testName, const std::string& scenario,
                               const std::vector<std::pair<std::string, std::string>>& env = {})
{
    int outPipe[2];
    int errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        setenv(kScenarioVariable, scenario.c_str(), 1);
        for (const auto& [name, value] : env) {
            setenv(name.c_str(), value.c_str(), 1);
        }
        const std::string filter = "--gtest_filter=" + testName;
        execl("/proc/self/exe", "child", filter.c_str(), "--gtest_also_run_disabled_tests",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);

    ChildResult result;
    std::array<pollfd, 2> fds{{{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}}};
    std::array<std::string*, 2> sinks{&result.out, &result.err};
    int openCount = 2;
    while (openCount > 0 && poll(fds.data(), fds.size(), -1) > 0) {
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            std::array<char, 4096> buffer;
            const ssize_t count = read(fds[i].fd, buffer.data(), buffer.size());
            if (count > 0) {
                sinks[i]->append(buffer.data(), static_cast<std::size_t>(count));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --openCount;
            }
        }
    }
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    return result;
}

} // namespace selftest
