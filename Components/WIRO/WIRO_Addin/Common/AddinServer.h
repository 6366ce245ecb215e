// What the four add-in libraries share as in-process servers: the version and help string of
// their type libraries, and the Office add-in registration through which their host program
// loads them at start-up. Each library names itself, its type library id, its classes and its
// host.
#pragma once

#include <string>
#include <vector>

#include "platform/com/inproc_server.h"

namespace wiro {

// The server of an add-in library. Registering it also writes the host's per-user add-in key
//   HKEY_CURRENT_USER\Software\Microsoft\Office\<host>\Addins\<library>.Connect
// with "FriendlyName" = "Vantora for MS Office - <host>", "Description" = "Vantora Addin for
// MS Office Documents - <host>" and "LoadBehavior" = 3 (a DWORD: loaded and connected when
// the host starts); unregistering removes that key.
com::ServerInfo AddinServer(std::string libraryName, const com::GUID& typeLibId,
                            std::vector<com::ClassInfo> classes, std::string host);

// The registry path, below HKEY_CURRENT_USER, of the host's add-in list that the host reads at
// start-up: Software\Microsoft\Office\<host>\Addins.
std::string OfficeAddinsKey(const std::string& host);

}  // namespace wiro
