// What the tests of the commands share: a process with private folders, a registry store with
// Hivetool, the library's custom names and an enabled trace log whose lines can be read back.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/user.h"

namespace testsupport {

// Sets up the process once (private folders, the store with Hivetool), then for each test: a
// fresh trace log that writes, the custom names with their defaults (none cached), a new
// g_oAddInMenus with its captions built, and a scripted user. Tears them down again.
class CommandsEnvironment {
  public:
    CommandsEnvironment();
    ~CommandsEnvironment();
    CommandsEnvironment(const CommandsEnvironment&) = delete;
    CommandsEnvironment& operator=(const CommandsEnvironment&) = delete;

    // Replaces the user at the screen by one following `script`.
    std::shared_ptr<ui::ScriptedUser> UseScript(const std::string& script);
    // The lines of the trace log so far, without time stamps and indentation.
    std::vector<std::string> TraceLines() const;
    // The event lines ("--> name" and "<-- name") of the trace so far.
    std::vector<std::string> TraceEvents() const;
    // Sets a custom name as the server would have it.
    static void SetCustomName(const std::string& key, const std::string& value);

    std::shared_ptr<ui::ScriptedUser> user;

  private:
    std::string root_;
};

}  // namespace testsupport
