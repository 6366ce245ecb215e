// Runs one of our programs as the shell would and keeps what it said: its exit status and
// everything it wrote on standard output and standard error.
//
//   vztest::Outcome r = vztest::RunProgram(VZ_REG, {"query", "HKCU"},
//                                          [] { return setenv("VZ_REGISTRY", store, 1) == 0; });
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vztest {

struct Outcome {
    int status = -1;  // the exit status; -1 when the program did not end normally
    std::string out, err;
};

// The exit status of a child whose `inChild` step answered false.
constexpr int kChildSetupFailed = 99;

// Runs `program` with `args`, in this process's environment less LINES and COLUMNS: the
// program writes to files, not to the terminal the tests were started from, so a size the test
// runner exported is none of its business. `inChild`, when given, runs in the child just before
// the program starts (to set a variable such as the terminal's size, change folder or give up
// root); when it answers false the child ends with kChildSetupFailed.
Outcome RunProgram(const std::string& program, std::vector<std::string> args,
                   const std::function<bool()>& inChild = {});

// Whether `output` holds `text` as a program that breaks its lines to a width drew it: wherever
// the drawing broke a line (a line end, then the further line's indentation), in place of a
// blank of `text` or within a word.
bool HoldsWrapped(const std::string& output, const std::string& text);

}  // namespace vztest
