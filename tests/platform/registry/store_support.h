// Helpers for the registry tests: a private store per test program and child processes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace regtest {

// The private folder of this test program (removed at exit); VZ_REGISTRY names
// "<folder>/registry.db" before any test runs. It lies where the unprivileged user of
// DropRoot can reach it once a test opens it up, whatever TMPDIR is.
const std::string& TestFolder();

// Runs `body` in a child process and answers the numbers it returned; empty when the child
// did not finish normally.
std::vector<int32_t> InChild(const std::function<std::vector<int32_t>()>& body);

// Makes a database at `path` as another program would, running `sql` in it.
bool MakeDatabase(const std::string& path, const char* sql);
// An integer PRAGMA of the database at `path` (page_size, application_id, ...); -1 when it
// cannot be read.
int PragmaOf(const std::string& path, const std::string& pragma);
// Damages a store in the middle: everything is moved into the main file, then every page after
// the first (which holds the header and the list of tables) is overwritten with garbage.
// Answers false when the store is too small to have pages after the first.
bool DamageStore(const std::string& path);

// In a child running as root: become the unprivileged user "nobody", so that file rights
// apply. Answers false when that is not possible.
bool DropRoot();

}  // namespace regtest
