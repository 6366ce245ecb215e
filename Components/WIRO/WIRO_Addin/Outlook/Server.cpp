// The Outlook add-in library's four exports: its class factories and its registration.
#include <memory>
#include <vector>

#include "Common/AddinServer.h"
#include "platform/com/inproc_server.h"

namespace wiro {
namespace {

inline constexpr com::GUID LIBID_VantoraVEZivireOutlook =
    com::GUID::Literal("{B9492232-B524-4AB9-98A2-0A82937B0DDB}");

// The classes this library serves. The connection class joins this list.
std::vector<com::ClassInfo> Classes() {
    std::vector<com::ClassInfo> classes;
    return classes;
}

const com::ServerInfo& Server() {
    static const com::ServerInfo server =
        AddinServer("VantoraVEZivireOutlook", LIBID_VantoraVEZivireOutlook, Classes());
    return server;
}

}  // namespace
}  // namespace wiro

VZ_INPROC_SERVER_EXPORTS(wiro::Server)
