// The class registry: local classes, the registry store's class entries, loaded libraries and
// the running object table.
#include "platform/com/class_registry.h"

#include <dlfcn.h>

#include <cstdio>
#include <map>
#include <mutex>

#include "platform/com/error.h"
#include "platform/registry/registry.h"
#include "platform/sys/sys.h"

namespace com {
namespace {

// A class served in-process. An empty progId is never matched by CLSIDFromProgID, so such a class
// can be created only by its class id.
struct LocalClass {
    std::string progId;
    std::function<ObjectPtr()> create;
};

// Process-wide tables. They are never destroyed: objects they hold may live in libraries whose
// own statics are gone by the time this library's destructors would run at exit.
struct Tables {
    // Guards all three maps. Local class factories and library factories are called after it is
    // released, so they may call back into this registry.
    std::mutex mutex;
    std::map<GUID, LocalClass> localClasses;
    std::map<std::string, void*> libraries;          // path -> dlopen handle, never closed
    // The keys are lower-cased with AsciiLower on every insert and lookup, so "Foo.App" and
    // "FOO.APP" share one slot.
    std::map<std::string, ObjectPtr> activeObjects;  // lower-case ProgID -> object
};

// The first call allocates the tables. Function-local static initialization makes that call
// thread-safe.
Tables& tables() {
    static Tables* t = new Tables;
    return *t;
}

// Leaves object null, so the result tests false whatever hr holds.
Created Failure(int32_t hr, std::string message) {
    Created c;
    c.hr = hr;
    c.message = std::move(message);
    return c;
}

// The cast to uint32_t makes a negative HRESULT print as eight hex digits; -2147467259 prints as
// 0x80004005.
std::string HexHr(int32_t hr) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<uint32_t>(hr));
    return buffer;
}

// The default value of a key below HKEY_CLASSES_ROOT, or nullopt with the registry status.
std::optional<std::string> ClassesRootDefault(const std::string& subKey,
                                              registry::Status* status = nullptr) {
    // Reads the value named "" (the key's default). The status reported is that of the open, or of
    // the read if the open succeeded.
    registry::Key key;
    registry::Status s = registry::OpenKey(registry::HKEY_CLASSES_ROOT, subKey,
                                           registry::KEY_QUERY_VALUE, key.out());
    std::string value;
    if (s == registry::kSuccess)
        s = registry::ReadString(key.get(), "", &value);
    if (status)
        *status = s;
    if (s != registry::kSuccess)
        return std::nullopt;
    return value;
}

// The handle of a library, loaded on first use and kept for the life of the process.
Created LoadLibrary(const std::string& path, void** handle) {
    // The lock is held across dlopen, so two threads asking for the same path load it once. A
    // failed load is not cached and is tried again on the next call.
    Tables& t = tables();
    std::lock_guard lock(t.mutex);
    auto it = t.libraries.find(path);
    if (it != t.libraries.end()) {
        *handle = it->second;
        return Created{S_OK, nullptr, {}};
    }
    // Clears any earlier message, so the dlerror() below reports this dlopen only.
    dlerror();
    // RTLD_NOW makes an unresolved symbol fail here rather than at first call. RTLD_LOCAL keeps
    // the library's symbols from resolving later loads.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* why = dlerror();
        return Failure(CO_E_DLLNOTFOUND,
                       "cannot load " + path + ": " + (why ? why : "unknown failure"));
    }
    t.libraries.emplace(path, h);
    *handle = h;
    return Created{S_OK, nullptr, {}};
}

Created CreateLocal(const GUID& clsid, const GUID& iid, const std::function<ObjectPtr()>& create) {
    ObjectPtr object;
    // Exceptions from the factory become E_FAIL, keeping TryCreateInstance free of throws.
    try {
        object = create();
    } catch (const Error& e) {
        return Failure(E_FAIL, "class " + clsid.ToString() +
                                   " failed to create an object: " + e.Description());
    } catch (...) {
        return Failure(E_FAIL, "class " + clsid.ToString() + " failed to create an object");
    }
    if (!object)
        return Failure(E_FAIL, "class " + clsid.ToString() + " created no object");
    // The object must answer the requested interface, or the creation fails with E_NOINTERFACE.
    std::shared_ptr<void> wanted = object->QueryInterface(iid);
    if (!wanted)
        return Failure(E_NOINTERFACE,
                       "class " + clsid.ToString() + " does not implement " + iid.ToString());
    return Created{S_OK, std::move(wanted), {}};
}

Created CreateFromLibrary(const GUID& clsid, const GUID& iid) {
    const std::string classKey = "CLSID\\" + clsid.ToString();
    registry::Status status = registry::kSuccess;
    const std::optional<std::string> path =
        ClassesRootDefault(classKey + "\\InprocServer32", &status);
    // A missing key (kFileNotFound) means "not registered". Any other status is a broken lookup
    // and is reported with the store's path.
    if (!path && status != registry::kFileNotFound)
        return Failure(REGDB_E_CLASSNOTREG,
                       "class " + clsid.ToString() + " cannot be looked up: registry status " +
                           std::to_string(status) + " for " + registry::StorePath());
    if (!path || path->empty())
        return Failure(REGDB_E_CLASSNOTREG, "class " + clsid.ToString() + " is not registered");
    // Only a registered absolute path is loaded: a bare name would be searched for along the
    // loader's paths and could load some other library of that name.
    if (path->front() != '/')
        return Failure(CO_E_DLLNOTFOUND, "the library of class " + clsid.ToString() +
                                             " is not named by an absolute path: " + *path);
    void* handle = nullptr;
    if (Created loaded = LoadLibrary(*path, &handle); loaded.hr < 0)
        return loaded;
    // The symbol is cast to DllGetClassObjectFn without further checks; the library must export it
    // with that signature.
    auto getClassObject = reinterpret_cast<DllGetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
    if (!getClassObject)
        return Failure(CO_E_ERRORINDLL, *path + " has no DllGetClassObject");
    std::shared_ptr<void> out;
    int32_t hr = E_FAIL;
    // An exception thrown inside the library is turned into E_UNEXPECTED, so it never crosses out
    // of TryCreateInstance.
    try {
        hr = getClassObject(&clsid, &IClassFactory::IID, &out);
    } catch (...) {
        hr = E_UNEXPECTED;
    }
    // Only negative codes fail; S_OK and any other non-negative code go on.
    if (hr < 0)
        return Failure(
            hr, *path + " has no class factory for " + clsid.ToString() + " (" + HexHr(hr) + ")");
    if (!out)
        return Failure(E_UNEXPECTED, *path + " answered no class factory");
    // A static cast: this trusts that the library filled `out` with an IClassFactory, as it was
    // asked for IClassFactory::IID.
    auto factory = std::static_pointer_cast<IClassFactory>(out);
    std::shared_ptr<void> object;
    try {
        hr = factory->CreateInstance(iid, &object);
    } catch (...) {
        hr = E_UNEXPECTED;
    }
    // Gets the same message as the local path's missing interface, so callers see one text for
    // both.
    if (hr == E_NOINTERFACE)
        return Failure(hr, "class " + clsid.ToString() + " does not implement " + iid.ToString());
    if (hr < 0)
        return Failure(hr,
                       "the class factory of " + clsid.ToString() + " failed (" + HexHr(hr) + ")");
    if (!object)
        return Failure(E_UNEXPECTED,
                       "the class factory of " + clsid.ToString() + " answered no object");
    return Created{S_OK, std::move(object), {}};
}

}  // namespace

std::optional<GUID> CLSIDFromProgID(const std::string& progId) {
    try {
        if (progId.empty())
            return std::nullopt;
        {
            Tables& t = tables();
            std::lock_guard lock(t.mutex);
            const std::string wanted = sys::AsciiLower(progId);
            // A linear scan comparing lower-cased ProgIDs; local classes win over registry entries
            // of the same ProgID.
            for (const auto& [clsid, local] : t.localClasses)
                if (!local.progId.empty() && sys::AsciiLower(local.progId) == wanted)
                    return clsid;
        }
        // The registry lookup reads the default value of "<progId>\CLSID", e.g. "Foo.App\CLSID".
        std::optional<std::string> text = ClassesRootDefault(progId + "\\CLSID");
        if (!text)
            return std::nullopt;
        return GUID::Parse(*text);
    } catch (...) {
        return std::nullopt;
    }
}

Created TryCreateInstance(const GUID& clsid, const GUID& iid) {
    try {
        // The factory function is copied under the lock, so a concurrent UnregisterLocalClass
        // cannot destroy it mid-call.
        std::function<ObjectPtr()> create;
        {
            Tables& t = tables();
            std::lock_guard lock(t.mutex);
            auto it = t.localClasses.find(clsid);
            if (it != t.localClasses.end())
                create = it->second.create;
        }
        // The local class is created outside the lock: its constructor may create others.
        if (create)
            return CreateLocal(clsid, iid, create);
        return CreateFromLibrary(clsid, iid);
    } catch (...) {
        return Failure(E_OUTOFMEMORY, "out of memory while creating " + clsid.ToString());
    }
}

void Raise429(const std::string& detail) {
    // The description is the standard text of kCannotCreateObject, followed by ": detail" when
    // there is a detail.
    std::string description = DescriptionOf(kCannotCreateObject);
    if (!detail.empty())
        description += ": " + detail;
    Raise(kCannotCreateObject, {}, description);
}

ObjectPtr CreateObject(const std::string& progId) {
    std::optional<GUID> clsid = CLSIDFromProgID(progId);
    if (!clsid)
        Raise429("no class is registered for \"" + progId + "\"");
    // Asks only for IUnknown; callers wanting another interface use CreateInstance<I>.
    Created c = TryCreateInstance(*clsid, IUnknown::IID);
    if (!c)
        Raise429(c.message);
    return std::static_pointer_cast<IUnknown>(c.object);
}

void RegisterLocalClass(const GUID& clsid, const std::string& progId,
                        std::function<ObjectPtr()> create) {
    Tables& t = tables();
    std::lock_guard lock(t.mutex);
    // Assignment through operator[] replaces any earlier entry; the old factory function is
    // destroyed while the lock is held.
    t.localClasses[clsid] = LocalClass{progId, std::move(create)};
}

void UnregisterLocalClass(const GUID& clsid) {
    Tables& t = tables();
    std::lock_guard lock(t.mutex);
    t.localClasses.erase(clsid);
}

void RegisterActiveObject(const std::string& progId, ObjectPtr object) {
    // A null object removes the entry instead of storing null.
    if (!object)
        return RevokeActiveObject(progId);
    // Declared before the lock_guard, so it is destroyed after the lock is released.
    ObjectPtr replaced;  // released outside the lock: its destructor may call back in here
    Tables& t = tables();
    std::lock_guard lock(t.mutex);
    ObjectPtr& slot = t.activeObjects[sys::AsciiLower(progId)];
    replaced = std::move(slot);
    slot = std::move(object);
}

void RevokeActiveObject(const std::string& progId) {
    ObjectPtr leaving;  // released outside the lock: its destructor may call back in here
    Tables& t = tables();
    std::lock_guard lock(t.mutex);
    auto it = t.activeObjects.find(sys::AsciiLower(progId));
    if (it == t.activeObjects.end())
        return;
    leaving = std::move(it->second);
    t.activeObjects.erase(it);
}

ObjectPtr GetActiveObject(const std::string& progId) {
    Tables& t = tables();
    std::lock_guard lock(t.mutex);
    auto it = t.activeObjects.find(sys::AsciiLower(progId));
    // Returns a copy of the pointer, so the object stays alive for the caller even if it is
    // revoked meanwhile.
    return it == t.activeObjects.end() ? nullptr : it->second;
}

}  // namespace com
