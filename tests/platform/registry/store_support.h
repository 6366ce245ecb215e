// Helpers for the registry tests: a private store per test program and child processes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace regtest {

// The private folder of this test program (removed at exit); VZ_REGISTRY names
// "<folder>/registry.db" before any test runs.
const std::string& TestFolder();

// Runs `body` in a child process and answers the numbers it returned; empty when the child
// did not finish normally.
std::vector<int32_t> InChild(const std::function<std::vector<int32_t>()>& body);

// In a child running as root: become the unprivileged user "nobody", so that file rights
// apply. Answers false when that is not possible.
bool DropRoot();

}  // namespace regtest
