// The one entry point's command line, as a person types it: help on standard output; a wrong
// command, option or argument refused with its reason and status 2 before anything is built;
// the benchmarks listed with their whole descriptions.
#include <gtest/gtest.h>

#include "tests/support/program_run.h"

namespace {

TEST(RunCommand, CommandLines) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } cases[] = {
        {{"--help"}, 0, "  demo --interactive   the same with you as the person", ""},
        {{"-h"},
         0,
         "usage: ./run setup | build | test | demo [PROGRAM] [--interactive] | bench",
         ""},
        {{"demo", "--help"},
         0,
         "usage: ./run demo [word|excel|powerpoint|outlook] [--interactive]\n",
         ""},
        {{"demo", "outlook", "-h"}, 0, "/_control/versions", ""},
        {{"bench"}, 0, "      (targets: under 2 s, under 3x the file).\n", ""},
        {{}, 2, "", "./run: which command?\nusage:"},
        {{"frob"}, 2, "", "./run: unknown command \"frob\""},
        {{"demo", "--interactiv"}, 2, "", "demo: unknown argument \"--interactiv\""},
        {{"demo", "--interactive", "more"}, 2, "", "demo: unknown argument \"more\""},
        {{"demo", "exel", "--interactive"},
         2,
         "",
         "demo: unknown argument \"exel\"\nusage: ./run demo [word|excel|powerpoint|outlook]"},
        {{"demo", "outlook", "word"},
         2,
         "",
         "demo: one program at a time: outlook or word\nusage:"},
        {{"build", "--fast"}, 2, "", "./run: build takes no arguments: --fast"},
        {{"bench", "nosuch"}, 2, "", "no benchmark nosuch"},
        {{"bench", "--help"}, 0, "usage: ./run bench [NAME [ARGS...]]\n", ""},
        {{"bench", "-h"}, 0, "  bench -h, --help       this help\nbenchmarks: ", ""},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args)
            line += a + " ";
        SCOPED_TRACE(line);
        vztest::Outcome r = vztest::RunProgram(VZ_SOURCE_DIR "/run", c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("=="), std::string::npos) << "a phase started:\n" << r.err;
    }
}

}  // namespace
