// The library's four exports: the class factory of Application and its registration.
#include <memory>

#include "Hivetool/ApplicationClass.h"
#include "platform/com/inproc_server.h"

namespace hivetool {
namespace {

const com::ServerInfo& Server() {
    static const com::ServerInfo server{
        "Hivetool",
        LIBID_Hivetool,
        "1.1",
        "Norvale Zirarado Zedoruz",
        {com::ClassInfo{CLSID_Application, "Hivetool.Application", "Hivetool.Application",
                        [] { return com::AsUnknown(std::make_shared<Application>()); }}},
    };
    return server;
}

}  // namespace
}  // namespace hivetool

extern "C" {

__attribute__((visibility("default"))) int32_t DllGetClassObject(const com::GUID* clsid,
                                                                 const com::GUID* iid,
                                                                 std::shared_ptr<void>* out) {
    try {
        return com::GetClassObject(hivetool::Server(), clsid, iid, out);
    } catch (...) {
        return com::E_UNEXPECTED;
    }
}

__attribute__((visibility("default"))) int32_t DllRegisterServer() {
    try {
        return com::RegisterServer(hivetool::Server(),
                                   reinterpret_cast<const void*>(&DllRegisterServer));
    } catch (...) {
        return com::SELFREG_E_CLASS;
    }
}

__attribute__((visibility("default"))) int32_t DllUnregisterServer() {
    try {
        return com::UnregisterServer(hivetool::Server());
    } catch (...) {
        return com::SELFREG_E_CLASS;
    }
}

__attribute__((visibility("default"))) int32_t DllCanUnloadNow() {
    try {
        return com::CanUnloadNow(hivetool::Server());
    } catch (...) {
        return com::S_FALSE;
    }
}

}  // extern "C"
