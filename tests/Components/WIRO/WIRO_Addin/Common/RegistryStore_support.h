// A registry store of the test's own with the built Hivetool registered in it, as an add-in
// finds it on a user's machine.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace testsupport {

// Points this process at a fresh store in a private folder (VZ_REGISTRY), gives it an
// application-data, home and temporary folder there (APPDATA, HOME, TMPDIR), and registers the
// built libHivetool.so in the store through its DllRegisterServer. Call it before anything touches
// the registry: the store is opened once per process. Later calls answer the same folder.
const std::string& UseFreshStoreWithHivetool();

// Runs `create` with this process pointed at a store file that is not a database, so that the
// store cannot be opened, and answers the number of the run-time error it raised (0: none); the
// file is removed afterwards. Call it in a process of its own, before anything touches the
// registry.
int32_t ErrorWithUnopenableStore(const std::function<void()>& create);

// The REG_SZ text of the value `name` under HKEY_CURRENT_USER\`keyPath`; nullopt when the
// key or the value is missing. A value of another type fails the test.
std::optional<std::string> StoredText(const std::string& keyPath, const std::string& name);

// Removes HKEY_CURRENT_USER\Software\Norvale with everything below it.
void ClearNorvaleKeys();

}  // namespace testsupport
