// The testserver program from the shell's side: its options, a port that another server holds,
// and its exit status (2 for a wrong command line only).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/testserver_process.h"

namespace {

struct CommandLine {
    std::vector<std::string> args;
    int status;
    std::string says;  // a piece of standard error
};

TEST(CommandLine, HelpAndWrongCommandLines) {
    const std::string fixture = vztest::TestServer::defaultFixture();
    const CommandLine cases[] = {
        {{"--fixture"}, 2, "testserver: missing value after --fixture\n"},
        {{"--fixture", fixture, "--verbose"}, 2, "testserver: unknown option --verbose\n"},
        {{"--fixture=" + fixture, "--port=http"},
         2,
         "testserver: the port must be a number from 0 to 65535, not 'http'\n"},
        {{"--port", "65536", "--fixture", fixture}, 2, "not '65536'"},
        {{"--port=0"}, 2, "testserver: --fixture is required\n"},
        {{"--fixture", fixture, "extra"}, 2, "testserver: unexpected argument extra\n"},
        // Not misuse: the server cannot start.
        {{"--fixture=/no/such/fixture.json"},
         1,
         "testserver: cannot open the fixture /no/such/fixture.json\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        vztest::Outcome r = vztest::RunProgram(vztest::TestServer::binary(), c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        if (c.status == 2) {
            EXPECT_NE(r.err.find("usage: testserver"), std::string::npos) << r.err;
        }
    }
    // Asked for, the usage goes to standard output.
    vztest::Outcome help = vztest::RunProgram(vztest::TestServer::binary(), {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: testserver --fixture FILE", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
}

TEST(CommandLine, APortThatAnotherServerHoldsIsRefused) {
    vztest::TestServer first;
    const std::string port = std::to_string(first.port());
    vztest::Outcome second =
        vztest::RunProgram(vztest::TestServer::binary(),
                           {"--fixture=" + vztest::TestServer::defaultFixture(), "--port=" + port});
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(second.err,
              "testserver: cannot listen on 127.0.0.1:" + port + ": Address already in use\n");
}

}  // namespace
