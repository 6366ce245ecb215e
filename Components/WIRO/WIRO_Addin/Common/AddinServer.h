// What the four add-in libraries share as in-process servers: the version and help string of
// their type libraries. Each library names itself, its type library id and its classes.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/com/inproc_server.h"

namespace wiro {

inline com::ServerInfo AddinServer(std::string libraryName, const com::GUID& typeLibId,
                                   std::vector<com::ClassInfo> classes) {
    return com::ServerInfo{std::move(libraryName), typeLibId, "1.0",
                           "Vantora Addin for MS Office Documents", std::move(classes)};
}

}  // namespace wiro
