// The one entry point's command line, as a person types it: help on standard output; a wrong
// command, option or argument refused with its reason and status 2 before anything is built;
// the benchmarks listed with their whole descriptions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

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

// A phase that fails ends the run; the summary says how it failed and names each phase that it
// kept from running. Here the build fails: the copy of ./run stands in a folder with no tree.
TEST(RunCommand, TheSummaryNamesThePhasesAFailureSkipped) {
    namespace fs = std::filesystem;
    std::string folder = (fs::temp_directory_path() / "vz-run-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    fs::copy_file(VZ_SOURCE_DIR "/run", folder + "/run");
    vztest::Outcome r = vztest::RunProgram(folder + "/run", {"test"});
    std::error_code ec;
    fs::remove_all(folder, ec);
    EXPECT_EQ(r.status, 1) << r.err;
    const size_t at = r.out.find("== summary ==\n");
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string summary = r.out.substr(at);
    for (const std::string line : {"build                  FAILED (status 1)",
                                   "test                   skipped: an earlier phase failed\n",
                                   "build (sanitizers)     skipped: an earlier phase failed\n",
                                   "test (sanitizers)      skipped: an earlier phase failed\n"})
        EXPECT_NE(summary.find(line), std::string::npos) << line << "\n" << summary;
}

}  // namespace
