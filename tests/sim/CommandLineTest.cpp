/*
 * Checks how ParseCommandLine turns a list of arguments, given without the program's name, into a
 * SimConfig. The tests cover the values an empty list leaves, how options combine with a
 * configuration file, the exact text of refusals and the request for help. The parser is called
 * directly and no server is started. A refusal arrives as std::invalid_argument and help as
 * HelpRequested, so the two can be told apart by type.
 */
#include "sim/CommandLine.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace sim {
namespace {

TEST(CommandLineTest, WithoutOptionsTheProgramServesPort9002OnLoopbackWithoutControl)
{
    const SimConfig config = ParseCommandLine({});
    EXPECT_EQ(config.port, kDefaultPort);
    EXPECT_EQ(config.bindAddress, "127.0.0.1");
    EXPECT_FALSE(config.allowRemote);
    EXPECT_FALSE(config.testControl);
    EXPECT_EQ(config.clock, ClockMode::Real);
    EXPECT_FALSE(config.probePort);
    EXPECT_FALSE(config.hubsteadPort);
    EXPECT_FALSE(config.keepClosedConnectionObjects);
}

TEST(CommandLineTest, OptionsWinOverTheConfigurationFileWhateverTheirOrder)
{
    char path[] = "/tmp/burstmill-sim-config-XXXXXX";
    // mkstemp fills in the X's of path and creates the file, so parallel runs do not share one;
    // the descriptor is not needed after that, since the file is written by name.
    const int descriptor = mkstemp(path);
    ASSERT_GE(descriptor, 0);
    close(descriptor);
    // The file contradicts the command line on the clock alone. The clock thus shows which source
    // wins, and the profile shows that the rest of the file still counts.
    std::ofstream(path) << "clock manual\nprofile legacy\n";

    // --clock stands ahead of --config, so a parser that applied the file on meeting --config
    // would end with the manual clock.
    const SimConfig config =
        ParseCommandLine({"--clock", "real", "--config", path, "--port", "0", "--bind", "::1", "--test-control",
                          "--probe-port", "9001", "--hubstead-port", "0", "--keep-closed-objects"});
    std::remove(path);

    EXPECT_EQ(config.clock, ClockMode::Real);
    EXPECT_EQ(config.profile, Profile::Legacy);
    EXPECT_EQ(config.port, 0);
    EXPECT_EQ(config.bindAddress, "::1");
    EXPECT_TRUE(config.testControl);
    EXPECT_EQ(config.probePort, 9001);
    EXPECT_EQ(config.hubsteadPort, 0);
    EXPECT_TRUE(config.keepClosedConnectionObjects);
}

TEST(CommandLineTest, BadOptionsAreNamed)
{
    struct Row {
        std::vector<std::string> arguments;
        const char* message;
    };
    // 65536 is one past the largest port, and 9001x would slip through a number parser that stops
    // at the first character that is no digit.
    const std::vector<Row> rows = {
        {{"--port", "65536"}, "--port needs a port number from 0 to 65535, not: 65536"},
        {{"--port", "-1"}, "--port needs a port number from 0 to 65535, not: -1"},
        {{"--probe-port", "9001x"}, "--probe-port needs a port number from 0 to 65535, not: 9001x"},
        {{"--port"}, "--port needs a value"},
        {{"--clock", "sundial"}, "unknown clock: sundial"},
        {{"--verbose"}, "unknown option: --verbose"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        try {
            ParseCommandLine(row.arguments);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(std::string(error.what()), row.message);
        }
    }
}

TEST(CommandLineTest, HelpIsAnsweredBeforeTheConfigurationFileIsRead)
{
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        // The help option comes last and the path cannot be read, so reading the file first would
        // end in std::invalid_argument instead.
        EXPECT_THROW(ParseCommandLine({"--config", "/nonexistent/burstmill-sim.conf", option}), HelpRequested);
    }
}

} // namespace
} // namespace sim
