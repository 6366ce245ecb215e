// A private machine for the add-ins, as a user's machine holds them after installation: a fresh
// registry store and application-data, home, data and temporary folders of the test's own (set in
// the environment, so programs the test starts see them too), and copies of the built add-in
// libraries and Hivetool in a folder of their own, with their help pages and with tracing
// switched on beside them.
//
//   auto& machine = vztest::InstalledAddins::Get();   // before anything touches the registry
//   machine.RegisterAll();
//   ... machine.Trace("Word") ...
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vztest {

class InstalledAddins {
  public:
    // The four hosts, in the order the add-ins are listed.
    static const std::vector<std::string>& Hosts();
    // Sets the machine up once per process: call it before anything touches the registry, as
    // the store is opened once per process.
    static InstalledAddins& Get();

    const std::string& root() const { return root_; }
    // The installed copy of the add-in library of `host` ("Excel", "Word", "PowerPoint",
    // "Outlook"), or of "Hivetool".
    std::string Library(const std::string& name) const;
    // Calls the copy's DllRegisterServer or DllUnregisterServer in this process.
    int32_t Register(const std::string& name);
    int32_t Unregister(const std::string& name);
    // Registers Hivetool and the four add-ins.
    void RegisterAll();
    // Removes what the add-ins keep in the registry between sessions (the servers used, the
    // server's custom names), as before they first ran: a test that runs them calls it when it
    // ends, so that the next test does not start on a server that is gone.
    void ForgetSettings() const;

    // The lines of the newest trace file of the add-in of `host`, without their time stamps
    // and indentation; empty when there is none.
    std::vector<std::string> Trace(const std::string& host) const;
    // Removes every trace file.
    void ClearTraces() const;

  private:
    InstalledAddins();
    std::string root_;
};

}  // namespace vztest
