/*
 * Finds and creates the add-ins registered for an Office host in the registry store. StartupAddIns
 * enumerates the subkeys of the host's Addins key and keeps the ProgIDs whose LoadBehavior DWORD
 * equals 3. LoadAddIn then takes one such ProgID: it reads the subkey's FriendlyName, resolves the
 * ProgID to a CLSID through the class registry, creates the connection object and queries it for
 * the optional ribbon and callback interfaces. NoneRegisteredNote builds the text a host shows
 * when the enumeration finds nothing.
 */
#include "tools/officehost/addins.h"

#include <cstring>

#include "platform/com/class_registry.h"
#include "platform/office/simulated.h"
#include "platform/registry/registry.h"

namespace officehost {
namespace {

constexpr uint32_t kLoadAtStartup = 3;

// For host "Excel" this gives Software\Microsoft\Office\Excel\Addins, the key that both
// StartupAddIns and LoadAddIn open under HKEY_CURRENT_USER.
std::string AddinsKey(const std::string& host) {
    return "Software\\Microsoft\\Office\\" + host + "\\Addins";
}

}  // namespace

std::vector<std::string> StartupAddIns(const std::string& host) {
    std::vector<std::string> progIds;
    registry::Key addins;
    // A host with no Addins key simply has no add-ins: the empty list is returned, not an error.
    if (registry::OpenKey(registry::HKEY_CURRENT_USER, AddinsKey(host), registry::KEY_READ,
                          addins.out()) != registry::kSuccess)
        return progIds;
    std::string name;
    // Enumeration stops at the first index EnumKey does not answer with success. A subkey that
    // cannot be opened, or has no usable value, is skipped and does not stop the enumeration.
    for (uint32_t i = 0; registry::EnumKey(addins.get(), i, &name) == registry::kSuccess; ++i) {
        registry::Key key;
        if (registry::OpenKey(addins.get(), name, registry::KEY_READ, key.out()) !=
            registry::kSuccess)
            continue;
        uint32_t type = 0;
        std::vector<uint8_t> data;
        // Only a four-byte REG_DWORD is read; a string or a wrongly sized value counts as not
        // loading at start-up.
        if (registry::QueryValue(key.get(), "LoadBehavior", &type, &data) != registry::kSuccess ||
            type != registry::REG_DWORD || data.size() != sizeof(uint32_t))
            continue;
        uint32_t behavior = 0;
        std::memcpy(&behavior, data.data(), sizeof behavior);
        if (behavior == kLoadAtStartup)
            progIds.push_back(name);
    }
    return progIds;
}

std::string NoneRegisteredNote(const std::string& host) {
    const std::string store = registry::StorePath();
    return "Add-ins: none registered for " + host + " in the registry store\n  " +
           (store.empty() ? "(none: there is no home folder to keep it in)" : store) +
           " (regsvr LIB.so registers one)\n";
}

bool LoadAddIn(const std::string& host, const std::string& progId, LoadedAddIn& addIn,
               std::string& error) {
    // Clears any fields left from an earlier use, so a failed load returns with only progId set.
    addIn = {};
    addIn.progId = progId;
    registry::Key key;
    if (registry::OpenKey(registry::HKEY_CURRENT_USER, AddinsKey(host) + "\\" + progId,
                          registry::KEY_READ, key.out()) == registry::kSuccess) {
        // The result is not checked, so a missing key or FriendlyName does not stop the load.
        registry::ReadString(key.get(), "FriendlyName", &addIn.friendlyName);
    }
    std::optional<com::GUID> clsid = com::CLSIDFromProgID(progId);
    if (!clsid) {
        error = "the add-in " + progId + " is registered for " + host +
                ", but no class of that name is registered";
        return false;
    }
    com::Created created = com::TryCreateInstance(*clsid, office::AddInConnection::IID);
    if (!created) {
        error = "cannot load the add-in " + progId +
                (created.message.empty() ? std::string() : ": " + created.message);
        return false;
    }
    addIn.connection = std::static_pointer_cast<office::AddInConnection>(created.object);
    // Either query may give null, which is why the ribbon and callbacks are tested before use
    // elsewhere.
    addIn.ribbon = com::Query<office::RibbonExtensibility>(addIn.connection);
    addIn.callbacks = com::Query<office::DispatchByName>(addIn.connection);
    addIn.instance = office::MakeAddIn(progId, clsid->ToString());
    return true;
}

}  // namespace officehost
