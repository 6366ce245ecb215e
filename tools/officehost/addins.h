// The add-ins a host loads at start-up: those registered for it in the registry store under
// HKEY_CURRENT_USER\Software\Microsoft\Office\<host>\Addins with load behaviour 3, each created
// by its ProgID through the class registry, as Office does it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/office/host.h"

namespace officehost {

struct LoadedAddIn {
    std::string progId;
    std::string friendlyName;
    std::shared_ptr<office::AddInConnection> connection;
    std::shared_ptr<office::RibbonExtensibility> ribbon;  // null: the add-in has no ribbon
    std::shared_ptr<office::DispatchByName> callbacks;    // null: no ribbon callbacks
    std::shared_ptr<office::AddIn> instance;              // what the host hands to it
};

// The ProgIDs registered for `host` to load at start-up, in the store's order.
std::vector<std::string> StartupAddIns(const std::string& host);
// What the host's window says when none is: the store it looked in (on a line of its own, as
// a path may be long) and how to register one. Ends with a line break.
std::string NoneRegisteredNote(const std::string& host);

// Creates the add-in's connection class by ProgID. An add-in that cannot be created gives
// false with the reason in `error`.
bool LoadAddIn(const std::string& host, const std::string& progId, LoadedAddIn& addIn,
               std::string& error);

}  // namespace officehost
