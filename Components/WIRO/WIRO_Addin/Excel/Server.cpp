// The Excel add-in library's four exports: its class factories and its registration.
#include <memory>
#include <vector>

#include "Common/AddinServer.h"
#include "Common/CLogin.h"
#include "platform/com/inproc_server.h"

namespace wiro {
namespace {

inline constexpr com::GUID LIBID_VantoraVEZivireExcel =
    com::GUID::Literal("{DC3C0E6A-8508-44CA-A2FA-31AA58350C54}");

// The classes this library serves. The connection class joins this list.
std::vector<com::ClassInfo> Classes() {
    std::vector<com::ClassInfo> classes;
    // The login flag that every add-in of the process shares.
    classes.push_back(com::ClassInfo{CLSID_CLogin, kCLoginProgID, kCLoginProgID,
                                     [] { return com::AsUnknown(std::make_shared<CLogin>()); }});
    return classes;
}

const com::ServerInfo& Server() {
    static const com::ServerInfo server =
        AddinServer("VantoraVEZivireExcel", LIBID_VantoraVEZivireExcel, Classes());
    return server;
}

}  // namespace
}  // namespace wiro

VZ_INPROC_SERVER_EXPORTS(wiro::Server)
