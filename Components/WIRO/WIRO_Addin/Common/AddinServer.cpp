/*
 * Builds an add-in library's server record and attaches registry steps that add or remove the
 * host's per-user add-in key alongside the server's own registration.
 */
#include "Common/AddinServer.h"

#include <cstdint>
#include <utility>

#include "platform/registry/registry.h"

namespace wiro {
namespace {

constexpr uint32_t kLoadAtStartup = 3;

bool WriteAddinKey(const std::string& keyPath, const std::string& host) {
    registry::Key key;
    if (registry::CreateKey(registry::HKEY_CURRENT_USER, keyPath, registry::KEY_WRITE, key.out()) !=
        registry::kSuccess)
        return false;
    const uint32_t loadBehavior = kLoadAtStartup;
    // The writes run in order and stop at the first failure, so a failed FriendlyName leaves
    // Description and LoadBehavior unwritten and registration reports false.
    return registry::WriteString(key.get(), "FriendlyName", "Vantora for MS Office - " + host) ==
               registry::kSuccess &&
           registry::WriteString(key.get(), "Description",
                                 "Vantora Addin for MS Office Documents - " + host) ==
               registry::kSuccess &&
           registry::SetValue(key.get(), "LoadBehavior", registry::REG_DWORD,
                              reinterpret_cast<const uint8_t*>(&loadBehavior),
                              sizeof loadBehavior) == registry::kSuccess;
}

bool DeleteAddinKey(const std::string& keyPath) {
    registry::Status s = registry::DeleteTree(registry::HKEY_CURRENT_USER, keyPath);
    // A key that is already gone counts as removed, so unregistering twice, or without registering
    // first, still succeeds.
    return s == registry::kSuccess || s == registry::kFileNotFound;
}

}  // namespace

std::string OfficeAddinsKey(const std::string& host) {
    return "Software\\Microsoft\\Office\\" + host + "\\Addins";
}

com::ServerInfo AddinServer(std::string libraryName, const com::GUID& typeLibId,
                            std::vector<com::ClassInfo> classes, std::string host) {
    // Built before libraryName is moved into the record below; the lambdas keep their own copies
    // of the path and the host.
    const std::string keyPath = OfficeAddinsKey(host) + "\\" + libraryName + ".Connect";
    com::ServerInfo server{std::move(libraryName), typeLibId, "1.0",
                           "Vantora Addin for MS Office Documents", std::move(classes)};
    server.registerMore = [keyPath, host] { return WriteAddinKey(keyPath, host); };
    server.unregisterMore = [keyPath] { return DeleteAddinKey(keyPath); };
    return server;
}

}  // namespace wiro
