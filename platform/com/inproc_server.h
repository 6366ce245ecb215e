// Helpers that implement the four exports of an in-process server and write and remove its
// registration in the registry store.
//
// A library describes its classes once in a ServerInfo, answered by a function of its own, and
// defines its four exports with one line at file scope:
//   VZ_INPROC_SERVER_EXPORTS(hivetool::Server)
// Registration writes, under HKEY_CURRENT_USER\Software\Classes:
//   <ProgID>\(default) = description, <ProgID>\CLSID\(default) = {clsid}
//   CLSID\{clsid}\(default) = description, CLSID\{clsid}\ProgID\(default) = ProgID
//   CLSID\{clsid}\InprocServer32\(default) = absolute path of the library
//   CLSID\{clsid}\TypeLib\(default) = {libid}
//   TypeLib\{libid}\<version>\(default) = help string,
//   ...\<locale id>\win32\(default) = library path,
//   ...\FLAGS\(default) = "0", ...\HELPDIR\(default) = the library's folder
// A ServerInfo is a static of its library: the factories handed out refer to it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/com/guid.h"
#include "platform/com/object.h"

namespace com {

struct ClassInfo {
    GUID clsid;
    std::string progId;       // "Hivetool.Application"
    std::string description;  // the class's name for people
    std::function<ObjectPtr()> create;
};

struct ServerInfo {
    std::string libraryName;  // "Hivetool"
    GUID typeLibId;
    std::string typeLibVersion;  // "1.1"
    std::string helpString;      // the type library's help string
    std::vector<ClassInfo> classes;
    uint32_t typeLibLocale = 0;  // the locale id the type library is registered under
    // What the library registers beyond its classes (for example where a host program finds
    // it): run after the classes are written, and before they are removed. False is a failure
    // of the registration.
    std::function<bool()> registerMore = {};
    std::function<bool()> unregisterMore = {};
};

// DllGetClassObject: the factory of one of the server's classes (asked for IClassFactory or
// IUnknown); CLASS_E_CLASSNOTAVAILABLE for a class the server does not serve. Never throws.
int32_t GetClassObject(const ServerInfo& server, const GUID* clsid, const GUID* iid,
                       std::shared_ptr<void>* out);
// DllRegisterServer: `addressInLibrary` is any address inside the library (its own path is
// found from it). Answers S_OK or SELFREG_E_CLASS. Never throws.
int32_t RegisterServer(const ServerInfo& server, const void* addressInLibrary);
// DllUnregisterServer: removes what RegisterServer wrote. Never throws.
int32_t UnregisterServer(const ServerInfo& server);
// DllCanUnloadNow: S_FALSE while objects of the server are alive, else S_OK.
int32_t CanUnloadNow(const ServerInfo& server);

}  // namespace com

// Defines the four exports of an in-process server, with C linkage and visible outside the
// library, forwarding to the helpers above. `serverFn` names a function answering the library's
// `const com::ServerInfo&`; a failure while building it is answered as a status too, so no
// exception leaves the library.
#define VZ_INPROC_SERVER_EXPORTS(serverFn)                                                    \
    extern "C" __attribute__((visibility("default"))) int32_t DllGetClassObject(              \
        const com::GUID* clsid, const com::GUID* iid, std::shared_ptr<void>* out) {           \
        try {                                                                                 \
            return com::GetClassObject(serverFn(), clsid, iid, out);                          \
        } catch (...) {                                                                       \
            return com::E_UNEXPECTED;                                                         \
        }                                                                                     \
    }                                                                                         \
    extern "C" __attribute__((visibility("default"))) int32_t DllRegisterServer() {           \
        try {                                                                                 \
            return com::RegisterServer(serverFn(), reinterpret_cast<const void*>(&serverFn)); \
        } catch (...) {                                                                       \
            return com::SELFREG_E_CLASS;                                                      \
        }                                                                                     \
    }                                                                                         \
    extern "C" __attribute__((visibility("default"))) int32_t DllUnregisterServer() {         \
        try {                                                                                 \
            return com::UnregisterServer(serverFn());                                         \
        } catch (...) {                                                                       \
            return com::SELFREG_E_CLASS;                                                      \
        }                                                                                     \
    }                                                                                         \
    extern "C" __attribute__((visibility("default"))) int32_t DllCanUnloadNow() {             \
        try {                                                                                 \
            return com::CanUnloadNow(serverFn());                                             \
        } catch (...) {                                                                       \
            return com::S_FALSE;                                                              \
        }                                                                                     \
    }
