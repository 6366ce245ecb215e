// The class registry: creating objects by ProgID or by class id through the registry store.
//
// A class is found under HKEY_CLASSES_ROOT (the per-user HKEY_CURRENT_USER\Software\Classes
// over HKEY_LOCAL_MACHINE\Software\Classes): "<ProgID>\CLSID" names the class id, and
// "CLSID\{clsid}\InprocServer32" names the absolute path of the library, which is loaded with
// dlopen once per process and never unloaded. Classes can also be registered in-process
// (RegisterLocalClass), as the simulated hosts do for their own application objects.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/com/guid.h"
#include "platform/com/object.h"

namespace com {

// The outcome of a creation that does not throw: an HRESULT and, on success, the interface.
struct Created {
    int32_t hr = E_FAIL;
    std::shared_ptr<void> object;
    std::string message;  // what went wrong, for error texts and traces
    explicit operator bool() const { return hr >= 0 && object; }
};

// The class id registered for a ProgID, or nullopt.
std::optional<GUID> CLSIDFromProgID(const std::string& progId);

// Creates an instance of `clsid` and asks it for `iid`. Never throws.
Created TryCreateInstance(const GUID& clsid, const GUID& iid);

// Creates an object by ProgID (as the language's CreateObject does); raises error 429
// ("ActiveX component can't create object") when the class cannot be created.
ObjectPtr CreateObject(const std::string& progId);

// Raises error 429 with `detail` in the description.
[[noreturn]] void Raise429(const std::string& detail);

// Creates an instance of `clsid` as interface I; raises error 429 when it cannot be created.
template <class I>
std::shared_ptr<I> CreateInstance(const GUID& clsid) {
    Created c = TryCreateInstance(clsid, I::IID);
    if (!c)
        Raise429(c.message);
    return std::static_pointer_cast<I>(c.object);
}

// A class served by this process itself (no library, no registry entry): looked up before the
// registry. `progId` may be empty. Replaces an earlier registration of the same class id.
void RegisterLocalClass(const GUID& clsid, const std::string& progId,
                        std::function<ObjectPtr()> create);
void UnregisterLocalClass(const GUID& clsid);

// The running object table of this process, for objects that programs look up by ProgID
// (as GetObject does for a running application).
void RegisterActiveObject(const std::string& progId, ObjectPtr object);
void RevokeActiveObject(const std::string& progId);
ObjectPtr GetActiveObject(const std::string& progId);  // null when none is running

}  // namespace com
