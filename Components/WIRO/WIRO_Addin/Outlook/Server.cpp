// The Outlook add-in library's four exports: its class factories and its registration.
#include <memory>
#include <vector>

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
    static const com::ServerInfo server{
        "VantoraVEZivireOutlook",
        LIBID_VantoraVEZivireOutlook,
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
