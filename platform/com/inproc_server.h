// Helpers that implement the four exports of an in-process server and write and remove its
// registration in the registry store.
//
// A library describes its classes once in a ServerInfo and forwards its exports:
//   extern "C" __attribute__((visibility("default")))
//   int32_t DllRegisterServer() { return com::RegisterServer(kServer, &kServer); }
// Registration writes, under HKEY_CURRENT_USER\Software\Classes:
//   <ProgID>\(default) = description, <ProgID>\CLSID\(default) = {clsid}
//   CLSID\{clsid}\(default) = description, CLSID\{clsid}\ProgID\(default) = ProgID
//   CLSID\{clsid}\InprocServer32\(default) = absolute path of the library
//   CLSID\{clsid}\TypeLib\(default) = {libid}
//   TypeLib\{libid}\<version>\(default) = help string, ...\0\win32\(default) = library path,
//   ...\FLAGS\(default) = "0", ...\HELPDIR\(default) = the library's folder
// A ServerInfo is a static of its library: the factories handed out refer to it.
#pragma once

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
