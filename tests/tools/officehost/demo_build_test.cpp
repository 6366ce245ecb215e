// What ./run demo builds (the build target "demo") on a fresh build folder, read from CMake's own
// description of the build: the libraries and programs the demo runs, and no test program.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "tests/support/program_run.h"

namespace {

namespace fs = std::filesystem;

nlohmann::json ReadJson(const fs::path& path) {
    std::ifstream in(path);
    return nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
}

TEST(DemoBuild, BuildsWhatTheDemoRunsAndNoTest) {
    std::string folder = (fs::temp_directory_path() / "vz-demo-build-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    const fs::path build = folder;
    // Asks CMake for its description of the targets (its file interface), then configures.
    fs::create_directories(build / ".cmake/api/v1/query");
    std::ofstream(build / ".cmake/api/v1/query/codemodel-v2");
    vztest::Outcome r = vztest::RunProgram(VZ_CMAKE, {"-S", VZ_SOURCE_DIR, "-B", build.string()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    const fs::path reply = build / ".cmake/api/v1/reply";
    fs::path index;
    for (const auto& entry : fs::directory_iterator(reply)) {
        if (entry.path().filename().string().rfind("index-", 0) == 0)
            index = entry.path();
    }
    ASSERT_FALSE(index.empty());
    const nlohmann::json codemodel =
        ReadJson(reply / ReadJson(index)["reply"]["codemodel-v2"]["jsonFile"].get<std::string>());
    struct Target {
        std::string name, type;
        std::vector<std::string> dependencies;
    };
    std::map<std::string, Target> targets;  // by id
    std::string demo;
    for (const auto& t : codemodel["configurations"][0]["targets"]) {
        const nlohmann::json described = ReadJson(reply / t["jsonFile"].get<std::string>());
        Target& target = targets[t["id"]];
        target.name = t["name"];
        target.type = described["type"];
        for (const auto& d : described.value("dependencies", nlohmann::json::array()))
            target.dependencies.push_back(d["id"]);
        if (target.name == "demo")
            demo = t["id"];
    }
    ASSERT_FALSE(demo.empty()) << "no build target demo";

    std::set<std::string> built, programs;
    std::vector<std::string> open = {demo};
    while (!open.empty()) {
        const Target& target = targets[open.back()];
        open.pop_back();
        if (!built.insert(target.name).second)
            continue;
        if (target.type == "EXECUTABLE")
            programs.insert(target.name);
        open.insert(open.end(), target.dependencies.begin(), target.dependencies.end());
    }
    EXPECT_EQ(programs, (std::set<std::string>{"officehost", "testserver", "regsvr", "reg"}));
    for (const char* library : {"Hivetool", "VantoraVEZivireExcel", "VantoraVEZivireWord",
                                "VantoraVEZivirePowerPoint", "VantoraVEZivireOutlook"}) {
        EXPECT_TRUE(built.count(library)) << library;
    }
    // Test programs and their support libraries all carry "test" in their names.
    for (const std::string& name : built) {
        EXPECT_TRUE(name == "testserver" || name.find("test") == std::string::npos)
            << name << " is built for the tests";
    }
    fs::remove_all(build);
}

}  // namespace
