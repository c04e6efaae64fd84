// burstmill-sim: the simulated traffic server as a program. Prints its ports
// once every listener is open, serves until SIGINT or SIGTERM, exits 0 within
// a second of the signal.

#include <malloc.h>
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "sim/CommandLine.h"
#include "sim/SimServer.h"

namespace {

// A stop waits for the piece of work the loop is in, and one piece may be
// long (a read that works out a busy line's frames). A stopped simulator
// writes nothing anywhere and keeps nothing that outlives it, so past this it
// ends without waiting: whoever stops it is not kept waiting.
constexpr std::chrono::milliseconds kStopGrace{800};

void EndAfterStopGrace()
{
    std::thread([] {
        std::this_thread::sleep_for(kStopGrace);
        std::_Exit(0);
    }).detach();
}

} // namespace

int main(int argc, char** argv)
{
    // Blocked before any thread starts, so that every thread inherits the mask
    // and the signals reach only the sigwait below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // A batched read builds and frees replies of megabytes, one after another:
    // memory freed is kept for the next one instead of going back to the
    // kernel, whose page faults on every new reply (costly on a virtual
    // machine) took a fifth of the simulator's time. The largest limits malloc
    // accepts; an idle simulator keeps what its largest reply needed.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);

    sim::SimConfig config;
    try {
        config = sim::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const sim::HelpRequested&) {
        std::cout << sim::Usage();
        return 0;
    } catch (const std::invalid_argument& error) {
        std::cerr << "burstmill-sim: " << error.what() << '\n';
        return 2;
    }

    try {
        sim::SimServer server(std::move(config));
        std::cout << "port " << server.port() << '\n';
        if (server.probePort()) {
            std::cout << "probe-port " << *server.probePort() << '\n';
        }
        if (server.hubsteadPort()) {
            std::cout << "hubstead-port " << *server.hubsteadPort() << '\n';
        }
        std::cout.flush();

        int received = 0;
        sigwait(&stopSignals, &received);
        EndAfterStopGrace();
        server.stop();
    } catch (const std::invalid_argument& error) {
        std::cerr << "burstmill-sim: " << error.what() << '\n';
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "burstmill-sim: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
