// officehost on a registry store it cannot use: it names the store and the reason, as reg does,
// whatever the host, and leaves the file as it was.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/program_run.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes; binary mode keeps them unchanged, so the final check can compare
// them exactly with what was written.
std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(OfficehostStore, AStoreThatCannotBeUsedIsNamedWithItsReason) {
    // mkdtemp rewrites the trailing XXXXXX in place, so it needs the string's writable buffer; a
    // null result means no folder was made, and the test stops.
    std::string made = (fs::temp_directory_path() / "vz-officehost-store-XXXXXX").string();
    ASSERT_NE(::mkdtemp(made.data()), nullptr);
    const fs::path folder = made;
    const fs::path junk = folder / "notes.db";
    // 3000 bytes of 'j' form no registry store; the same bytes are checked after all runs to prove
    // officehost left the file as it was.
    std::ofstream(junk, std::ios::binary) << std::string(3000, 'j');
    const fs::path script = folder / "quit.txt";
    // The script only quits, so any output on standard output would have come from a session that
    // should never have started.
    std::ofstream(script) << "quit\n";

    const struct {
        fs::path store;
        std::string message;
    } cases[] = {
        {junk, "The registry store " + junk.string() +
                   " cannot be opened: the file is not a registry store."},
        {junk / "registry.db", "The registry store " + (junk / "registry.db").string() +
                                   " cannot be made: the folder " + junk.string() +
                                   " cannot be made."},
    };
    // The two stores are a file that is no store, and a store under that file used as a folder,
    // which cannot be made. Each runs in all four hosts with the same expected message.
    for (const auto& c : cases) {
        for (const char* host : {"word", "excel", "powerpoint", "outlook"}) {
            SCOPED_TRACE(std::string(host) + " on " + c.store.string());
            // The setup sets VZ_REGISTRY to the case's store and gives false if setenv fails.
            vztest::Outcome r = vztest::RunProgram(
                VZ_OFFICEHOST, {host, "--script", script.string()},
                [&] { return ::setenv("VZ_REGISTRY", c.store.c_str(), 1) == 0; });
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "officehost: " + c.message + "\n");
            EXPECT_EQ(r.out, "");
        }
    }
    // Checked once after all eight runs, including those that tried to make a store beneath the
    // file.
    EXPECT_EQ(Slurp(junk), std::string(3000, 'j'));
    fs::remove_all(folder);
}

}  // namespace
