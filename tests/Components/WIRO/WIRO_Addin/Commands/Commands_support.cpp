/*
 * Builds the state each command test starts from: a fresh registry store, an enabled trace log,
 * the custom names, a menu manager with its captions built, and a scripted user. It also reads the
 * trace file back as lines. The constructor writes the settings file that sets EnableTraceLogs
 * beside the library path, and only then creates the trace log from that path. The destructor
 * drops the user and the globals, so the next test's constructor starts from none of them.
 */
#include "Commands_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../Common/RegistryStore_support.h"
#include "Commands/CAddInMenus.h"
#include "Common/CCustomNames.h"
#include "Common/CTraceLog.h"
#include "Common/Globals.h"

namespace fs = std::filesystem;

namespace testsupport {

CommandsEnvironment::CommandsEnvironment() {
    root_ = UseFreshStoreWithHivetool();
    ClearNorvaleKeys();
    // No desktop: the help viewer reports its page instead of opening it.
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    fs::path lib = fs::path(root_) / "lib";
    fs::create_directories(lib);
    // The settings file goes in lib, the folder of the library path handed to the trace log a few
    // lines below.
    std::ofstream(lib / "settings.config")
        << "<settings><setting name=\"EnableTraceLogs\" value=\"True\"/></settings>";
    // Emptying the log folder first means an earlier test's log files are gone before the new
    // trace log is made.
    fs::remove_all(fs::path(wiro::CTraceLog::LogFolder()));
    wiro::g_oTraceLog = std::make_shared<wiro::CTraceLog>(
        wiro::CTraceLog::Setup{(lib / "libVantoraVEZivireWord.so").string(), nullptr});
    EXPECT_FALSE(wiro::g_oTraceLog->LogFilePath().empty());
    wiro::SetAppTitle("Vantora");
    wiro::g_oCustomNames = std::make_shared<wiro::CCustomNames>();
    wiro::g_sCustomUINamespace.clear();
    wiro::g_oAddInMenus = std::make_shared<wiro::CAddInMenus>();
    wiro::g_oAddInMenus->SetUICaptions();
    // An empty script gives every test a user from the start. Tests that expect dialogs or boxes
    // replace it through UseScript.
    UseScript("");
}

CommandsEnvironment::~CommandsEnvironment() {
    // Detaches the user and releases each global the constructor made, leaving nothing for the
    // next test to inherit.
    ui::SetUser(nullptr);
    wiro::g_oAddInMenus.reset();
    wiro::g_oCustomNames.reset();
    wiro::g_oTraceLog.reset();
    wiro::g_sCustomUINamespace.clear();
}

std::shared_ptr<ui::ScriptedUser> CommandsEnvironment::UseScript(const std::string& script) {
    user = std::make_shared<ui::ScriptedUser>(script);
    ui::SetUser(user);
    return user;
}

std::vector<std::string> CommandsEnvironment::TraceLines() const {
    // The file is opened in binary, so a trailing '\r' from a CRLF line stays in the text and is
    // trimmed below.
    std::ifstream in(wiro::g_oTraceLog->LogFilePath(), std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Example: "12:00:01\t\t--> X" is cut at its first tab to "\t\t--> X", and then its
        // leading tabs go, leaving "--> X". A line with no tab is kept whole, and a line left
        // empty is dropped.
        auto tab = line.find('\t');
        line = tab == std::string::npos ? line : line.substr(tab);
        line.erase(0, line.find_first_not_of('\t'));
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> CommandsEnvironment::TraceEvents() const {
    std::vector<std::string> events;
    for (const std::string& line : TraceLines())
        if (line.rfind("--> ", 0) == 0 || line.rfind("<-- ", 0) == 0)
            events.push_back(line);
    return events;
}

void CommandsEnvironment::SetCustomName(const std::string& key, const std::string& value) {
    wiro::g_oCustomNames->GetAllCustomNames()->SetItem(key, value);
}

}  // namespace testsupport
