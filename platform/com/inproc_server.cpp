// The four exports of an in-process server and its registration.
#include "platform/com/inproc_server.h"

#include <map>
#include <mutex>

#include "platform/registry/registry.h"
#include "platform/sys/sys.h"

namespace com {
namespace {

// The objects each server has handed out (factories and instances), watched without being
// kept alive, so that CanUnloadNow can tell whether any is still in use.
struct LiveObjects {
    // Guards byServer; Track and CanUnloadNow both hold it while they read or change a list.
    std::mutex mutex;
    // Keyed by the ServerInfo's address, so every call for one server must pass the same object,
    // as a static of its library does.
    std::map<const ServerInfo*, std::vector<std::weak_ptr<void>>> byServer;
};

LiveObjects& live() {
    // Created on first use and never deleted, so Track and CanUnloadNow still find it while other
    // statics are being destroyed.
    static LiveObjects* l = new LiveObjects;  // never destroyed: see class_registry.cpp
    return *l;
}

// Stores a weak reference, so tracking never keeps an object alive; expired entries are pruned
// first, so the list holds only objects alive at some recent call.
void Track(const ServerInfo& server, const std::shared_ptr<void>& object) {
    LiveObjects& l = live();
    std::lock_guard lock(l.mutex);
    auto& list = l.byServer[&server];
    std::erase_if(list, [](const std::weak_ptr<void>& w) { return w.expired(); });
    list.push_back(object);
}

// Holds references to the server and class description, which therefore must outlive every factory
// handed out.
class ClassFactory : public Object<ClassFactory, IClassFactory> {
  public:
    ClassFactory(const ServerInfo& server, const ClassInfo& info) : server_(server), info_(info) {}

    int32_t CreateInstance(const GUID& iid, std::shared_ptr<void>* out) override {
        if (!out)
            return E_POINTER;
        // Cleared first, so every failing return leaves `out` null.
        out->reset();
        try {
            // A class without a create function, or whose create answers null, gives E_FAIL.
            ObjectPtr object = info_.create ? info_.create() : nullptr;
            if (!object)
                return E_FAIL;
            // The interface pointer shares ownership with the object, so its tracked entry expires
            // only when no reference to the object remains.
            std::shared_ptr<void> wanted = object->QueryInterface(iid);
            if (!wanted)
                return E_NOINTERFACE;
            Track(server_, wanted);
            *out = std::move(wanted);
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_FAIL;
        }
    }

  private:
    const ServerInfo& server_;
    const ClassInfo& info_;
};

using registry::HKEY_CURRENT_USER;

// The trailing backslash lets a subkey name be appended directly.
const std::string kClasses = "Software\\Classes\\";

// Writes `value` as the default value of `subKey` below HKCU\Software\Classes (creating it).
bool WriteDefault(const std::string& subKey, const std::string& value,
                  const std::string& name = "") {
    registry::Key key;
    if (registry::CreateKey(HKEY_CURRENT_USER, kClasses + subKey, registry::KEY_WRITE, key.out()) !=
        registry::kSuccess)
        return false;
    return registry::WriteString(key.get(), name, value) == registry::kSuccess;
}

// Deletes a key below HKCU\Software\Classes; one that is not there is no failure.
bool DeleteClassesKey(const std::string& subKey) {
    // A missing key counts as removed, so unregistering twice, or after a partial registration,
    // still succeeds.
    registry::Status s = registry::DeleteTree(HKEY_CURRENT_USER, kClasses + subKey);
    return s == registry::kSuccess || s == registry::kFileNotFound;
}

// True only when the key opens and has at least one subkey; a missing key answers false.
bool HasSubKeys(const std::string& subKey) {
    registry::Key key;
    if (registry::OpenKey(HKEY_CURRENT_USER, kClasses + subKey, registry::KEY_READ, key.out()) !=
        registry::kSuccess)
        return false;
    std::string name;
    return registry::EnumKey(key.get(), 0, &name) == registry::kSuccess;
}

}  // namespace

// Null arguments answer E_POINTER before `out` is touched; the first class with a matching clsid
// gets a new factory, tracked like instances, so a factory still held keeps CanUnloadNow at
// S_FALSE.
int32_t GetClassObject(const ServerInfo& server, const GUID* clsid, const GUID* iid,
                       std::shared_ptr<void>* out) {
    if (!clsid || !iid || !out)
        return E_POINTER;
    try {
        out->reset();
        for (const ClassInfo& info : server.classes) {
            if (info.clsid != *clsid)
                continue;
            auto factory = std::make_shared<ClassFactory>(server, info);
            std::shared_ptr<void> wanted = factory->QueryInterface(*iid);
            if (!wanted)
                return E_NOINTERFACE;
            Track(server, wanted);
            *out = std::move(wanted);
            return S_OK;
        }
        return CLASS_E_CLASSNOTAVAILABLE;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

int32_t RegisterServer(const ServerInfo& server, const void* addressInLibrary) {
    try {
        const std::string path = sys::ModulePath(addressInLibrary);
        // Without the library's own path nothing is written.
        if (path.empty())
            return SELFREG_E_CLASS;
        const std::string libId = server.typeLibId.ToString();
        // A null type library id means no type library: the TypeLib keys of each class and of the
        // library are skipped.
        const bool hasTypeLib = server.typeLibId != GUID_NULL;
        // `ok &&` skips every write after the first failure, while the loops still run; keys
        // already written stay in place.
        bool ok = true;
        for (const ClassInfo& info : server.classes) {
            const std::string clsid = info.clsid.ToString();
            const std::string classKey = "CLSID\\" + clsid;
            if (!info.progId.empty()) {
                ok = ok && WriteDefault(info.progId, info.description);
                ok = ok && WriteDefault(info.progId + "\\CLSID", clsid);
                ok = ok && WriteDefault(classKey + "\\ProgID", info.progId);
            }
            ok = ok && WriteDefault(classKey, info.description);
            ok = ok && WriteDefault(classKey + "\\InprocServer32", path);
            if (hasTypeLib)
                ok = ok && WriteDefault(classKey + "\\TypeLib", libId);
        }
        if (hasTypeLib) {
            // E.g. version "1.1" and locale 0 give the key TypeLib\{libid}\1.1\0\win32 for the
            // path.
            const std::string versionKey = "TypeLib\\" + libId + "\\" + server.typeLibVersion;
            ok = ok && WriteDefault(versionKey, server.helpString);
            ok = ok &&
                 WriteDefault(versionKey + "\\" + std::to_string(server.typeLibLocale) + "\\win32",
                              path);
            ok = ok && WriteDefault(versionKey + "\\FLAGS", "0");
            ok = ok && WriteDefault(versionKey + "\\HELPDIR", sys::ModuleFolder(addressInLibrary));
        }
        // Runs last, and only when everything before it succeeded.
        if (server.registerMore)
            ok = ok && server.registerMore();
        return ok ? S_OK : SELFREG_E_CLASS;
    } catch (...) {
        return SELFREG_E_CLASS;
    }
}

int32_t UnregisterServer(const ServerInfo& server) {
    try {
        bool ok = true;
        // Runs before the class keys go; each later deletion is written `Delete(...) && ok`, so a
        // failure never stops the remaining deletions.
        if (server.unregisterMore)
            ok = server.unregisterMore();
        for (const ClassInfo& info : server.classes) {
            if (!info.progId.empty())
                ok = DeleteClassesKey(info.progId) && ok;
            ok = DeleteClassesKey("CLSID\\" + info.clsid.ToString()) && ok;
        }
        if (server.typeLibId != GUID_NULL) {
            const std::string libKey = "TypeLib\\" + server.typeLibId.ToString();
            // Removes only this server's version; other versions of the same type library remain.
            ok = DeleteClassesKey(libKey + "\\" + server.typeLibVersion) && ok;
            // The type library's own key goes with its last version.
            if (!HasSubKeys(libKey))
                ok = DeleteClassesKey(libKey) && ok;
        }
        return ok ? S_OK : SELFREG_E_CLASS;
    } catch (...) {
        return SELFREG_E_CLASS;
    }
}

// A server that never handed anything out has no entry and answers S_OK; an exception answers
// S_FALSE, so the library stays loaded.
int32_t CanUnloadNow(const ServerInfo& server) {
    try {
        LiveObjects& l = live();
        std::lock_guard lock(l.mutex);
        auto it = l.byServer.find(&server);
        if (it == l.byServer.end())
            return S_OK;
        std::erase_if(it->second, [](const std::weak_ptr<void>& w) { return w.expired(); });
        return it->second.empty() ? S_OK : S_FALSE;
    } catch (...) {
        return S_FALSE;
    }
}

}  // namespace com
