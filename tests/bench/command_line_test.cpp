// A benchmark's command line as a person types it: --help prints the usage within one screen
// and starts nothing; a wrong size is refused with its reason and status 2 before a server or a
// file is made.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/program_run.h"

namespace {

// What a bench shows fits a screen of 80x24 with a line left for the prompt.
void ExpectWithinAScreen(const std::string& shown) {
    std::istringstream text(shown);
    size_t lines = 0;
    for (std::string line; std::getline(text, line); ++lines)
        EXPECT_LE(line.size(), 80u) << line;
    EXPECT_LE(lines, 23u);
}

TEST(BenchCommandLine, HelpIsHelpAndWrongSizesAreRefused) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } cases[] = {
        {{"--help"}, 0, "usage: bench_upload [MIB...]", ""},
        {{"4", "-h"}, 0, "usage: bench_upload [MIB...]", ""},
        {{"four"}, 2, "", "bench_upload: not a size in MiB: \"four\"\nusage: bench_upload"},
        {{"1", "0"}, 2, "", "bench_upload: not a size in MiB: \"0\""},
        {{"-1"}, 2, "", "bench_upload: not a size in MiB: \"-1\""},
        {{"2x"}, 2, "", "bench_upload: not a size in MiB: \"2x\""},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args)
            line += a + " ";
        SCOPED_TRACE(line);
        vztest::Outcome r = vztest::RunProgram(VZ_BENCH_UPLOAD, c.args);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << r.out;
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
        // Nothing was started: no server address, no figures.
        EXPECT_EQ((r.out + r.err).find("upload to http://"), std::string::npos);
        ExpectWithinAScreen(r.out + r.err);
    }
}

// Every other bench's help is help too, within one screen; a count that is no number is refused
// with status 2 and the usage, before anything is measured.
TEST(BenchCommandLine, EveryBenchsHelpIsHelpAndAWordIsNoCount) {
    struct Case {
        const char* program;
        const char* usage;
        bool refusesAWord;  // takes counts, or no argument at all
    } cases[] = {
        {VZ_BENCH_MAIL, "usage: bench_mail [MiB...]", false},
        {VZ_BENCH_PICTURE, "usage: bench_picture [MiB...]", false},
        {VZ_BENCH_TREE, "usage: bench_tree [N...]", true},
        {VZ_BENCH_STARTUP, "usage: bench_startup [ROUNDS]", true},
        {VZ_BENCH_REGISTRY, "usage: bench_registry", true},
        {VZ_BENCH_TESTSERVER, "usage: bench_testserver [MiB]", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        for (const char* option : {"--help", "-h"}) {
            vztest::Outcome r = vztest::RunProgram(c.program, {option});
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            EXPECT_EQ(r.out.rfind(c.usage, 0), 0u) << r.out;
            EXPECT_EQ(r.err, "");
            ExpectWithinAScreen(r.out);
        }
        if (!c.refusesAWord)
            continue;
        vztest::Outcome r = vztest::RunProgram(c.program, {"many"});
        EXPECT_EQ(r.status, 2) << r.out << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.usage), std::string::npos) << r.err;
        ExpectWithinAScreen(r.err);
    }
}

// A measurement that fails (here curl, which fails every upload) fails the bench, and the bench
// stops what it started: its test server ends and its temporary folder is gone.
TEST(BenchCommandLine, AFailedMeasurementFailsTheBenchAndLeavesNothingBehind) {
    namespace fs = std::filesystem;
    std::string made = (fs::temp_directory_path() / "vz-bench-XXXXXX").string();
    ASSERT_NE(::mkdtemp(made.data()), nullptr);
    const fs::path folder = made;
    const fs::path programs = folder / "programs";
    fs::create_directory(programs);
    std::ofstream(programs / "curl") << "#!/bin/sh\nexit 22\n";
    fs::permissions(programs / "curl", fs::perms::owner_all);
    const std::string path = programs.string() + ":" + (getenv("PATH") ? getenv("PATH") : "");
    vztest::Outcome r = vztest::RunProgram(VZ_BENCH_UPLOAD, {"1"}, [&] {
        return ::setenv("TMPDIR", folder.c_str(), 1) == 0 && ::setenv("PATH", path.c_str(), 1) == 0;
    });
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("(a client failed)"), std::string::npos) << r.out;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path() != programs)
            left.push_back(entry.path().string());
    EXPECT_TRUE(left.empty()) << left.front();
    // No process runs with a command line that names the bench's folder.
    for (const auto& process : fs::directory_iterator("/proc")) {
        std::ifstream in(process.path() / "cmdline", std::ios::binary);
        std::string command((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(command.find(folder.string()), std::string::npos) << process.path();
    }
    fs::remove_all(folder);
}

}  // namespace
