// The Word add-in library's four exports: its class factories and its registration.
#include <memory>
#include <vector>

#include "Common/AddinServer.h"
#include "platform/com/inproc_server.h"

namespace wiro {
namespace {

inline constexpr com::GUID LIBID_VantoraVEZivireWord =
    com::GUID::Literal("{2C8C7188-46D6-487C-BD2F-54FA884A6EF9}");

// The classes this library serves. The connection class joins this list.
std::vector<com::ClassInfo> Classes() {
    std::vector<com::ClassInfo> classes;
    return classes;
}

const com::ServerInfo& Server() {
    static const com::ServerInfo server =
        AddinServer("VantoraVEZivireWord", LIBID_VantoraVEZivireWord, Classes());
    return server;
}

}  // namespace
}  // namespace wiro

VZ_INPROC_SERVER_EXPORTS(wiro::Server)
