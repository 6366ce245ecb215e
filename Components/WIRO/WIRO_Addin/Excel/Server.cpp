// The Excel add-in library's four exports: its class factories and its registration.
#include <memory>
#include <vector>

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
    static const com::ServerInfo server{
        "VantoraVEZivireExcel",
        LIBID_VantoraVEZivireExcel,
        "1.0",
        "Vantora Addin for MS Office Documents",
        Classes(),
    };
    return server;
}

}  // namespace
}  // namespace wiro

extern "C" {

__attribute__((visibility("default"))) int32_t DllGetClassObject(const com::GUID* clsid,
                                                                 const com::GUID* iid,
                                                                 std::shared_ptr<void>* out) {
    try {
        return com::GetClassObject(wiro::Server(), clsid, iid, out);
    } catch (...) {
        return com::E_UNEXPECTED;
    }
}

__attribute__((visibility("default"))) int32_t DllRegisterServer() {
    try {
        return com::RegisterServer(wiro::Server(),
                                   reinterpret_cast<const void*>(&DllRegisterServer));
    } catch (...) {
        return com::SELFREG_E_CLASS;
    }
}

__attribute__((visibility("default"))) int32_t DllUnregisterServer() {
    try {
        return com::UnregisterServer(wiro::Server());
    } catch (...) {
        return com::SELFREG_E_CLASS;
    }
}

__attribute__((visibility("default"))) int32_t DllCanUnloadNow() {
    try {
        return com::CanUnloadNow(wiro::Server());
    } catch (...) {
        return com::S_FALSE;
    }
}

}  // extern "C"
