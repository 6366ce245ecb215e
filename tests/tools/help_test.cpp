// Every tool's help and usage as a person reads them at an 80x24 terminal: no line is wider,
// and the text fits the screen with a line left for the next prompt, whether it is asked for or
// shown after a wrong command line. The tools that use the registry store say which file it is
// and how another one is chosen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "tests/support/program_run.h"

namespace {

// The columns a line takes: one a character (the texts are plain; a UTF-8 character counts once).
size_t Columns(const std::string& line) {
    size_t n = 0;
    for (unsigned char c : line)
        n += (c & 0xC0) != 0x80;
    return n;
}

TEST(ToolHelp, FitsOneScreen) {
    struct Case {
        std::string program;
        std::vector<std::string> args;
        bool list = false;  // a list that grows with what it lists: only its width counts
    } cases[] = {
        {VZ_SOURCE_DIR "/run", {"--help"}},
        {VZ_SOURCE_DIR "/run", {"bench"}, true},
        {VZ_SOURCE_DIR "/run", {"bench", "--help"}},
        {VZ_SOURCE_DIR "/run", {"bench", "nosuch"}},
        {VZ_SOURCE_DIR "/run", {"frob"}},
        {VZ_SOURCE_DIR "/run", {"demo", "--help"}},
        {VZ_SOURCE_DIR "/run", {"demo", "exel"}},
        {VZ_SOURCE_DIR "/run", {"demo", "outlook", "word"}},
        {VZ_REG, {"--help"}},
        {VZ_REG, {}},
        {VZ_REGSVR, {"--help"}},
        {VZ_REGSVR, {}},
        {VZ_OFFICEHOST, {"--help"}},
        {VZ_OFFICEHOST, {"word", "--version", "9.0"}},
        {VZ_TESTSERVER, {"--help"}},
        {VZ_TESTSERVER, {}},
    };
    for (const Case& c : cases) {
        std::string line = c.program;
        for (const std::string& a : c.args)
            line += " " + a;
        SCOPED_TRACE(line);
        vztest::Outcome r = vztest::RunProgram(c.program, c.args);
        EXPECT_NE(r.status, -1);
        EXPECT_NE(r.out + r.err, "");
        std::istringstream text(r.out + r.err);
        size_t lines = 0;
        for (std::string shown; std::getline(text, shown); ++lines)
            EXPECT_LE(Columns(shown), 80u) << shown;
        if (!c.list) {
            EXPECT_LE(lines, 23u) << r.out << r.err;
        }
    }
}

TEST(ToolHelp, NamesTheRegistryStore) {
    const std::string store = "/nonexistent/vz-help/a-store-of-its-own.db";
    for (const char* program : {VZ_REG, VZ_REGSVR, VZ_OFFICEHOST}) {
        SCOPED_TRACE(program);
        vztest::Outcome r = vztest::RunProgram(
            program, {"--help"}, [&] { return ::setenv("VZ_REGISTRY", store.c_str(), 1) == 0; });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("The registry store: " + store + "\n(VZ_REGISTRY=FILE moves it"),
                  std::string::npos)
            << r.out;
    }
}

}  // namespace
