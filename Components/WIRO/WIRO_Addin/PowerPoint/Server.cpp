// The PowerPoint add-in library's four exports: its class factories and its registration.
#include <memory>
#include <vector>

#include "Common/AddinServer.h"
#include "platform/com/inproc_server.h"

namespace wiro {
namespace {

inline constexpr com::GUID LIBID_VantoraVEZivirePowerPoint =
    com::GUID::Literal("{1EB109CD-2D4A-4375-AF16-ED48F830BFFB}");

// The classes this library serves. The connection class joins this list.
std::vector<com::ClassInfo> Classes() {
    std::vector<com::ClassInfo> classes;
    return classes;
}

const com::ServerInfo& Server() {
    static const com::ServerInfo server =
        AddinServer("VantoraVEZivirePowerPoint", LIBID_VantoraVEZivirePowerPoint, Classes());
    return server;
}

}  // namespace
}  // namespace wiro

VZ_INPROC_SERVER_EXPORTS(wiro::Server)
