// Every tool's help and usage as a person reads them at an 80-column terminal: no line is wider,
// whether the text is asked for or shown after a wrong command line.
#include <gtest/gtest.h>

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

TEST(ToolHelp, EveryLineFitsEightyColumns) {
    struct Case {
        std::string program;
        std::vector<std::string> args;
    } cases[] = {
        {VZ_SOURCE_DIR "/run", {"--help"}},
        {VZ_SOURCE_DIR "/run", {"bench"}},
        {VZ_SOURCE_DIR "/run", {"frob"}},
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
        for (std::string shown; std::getline(text, shown);)
            EXPECT_LE(Columns(shown), 80u) << shown;
    }
}

}  // namespace
