// Objects and interfaces.
//
// Every interface derives virtually from IUnknown and names its interface id as a static
// member `IID`. An object answers QueryInterface with a pointer that shares its ownership,
// or nothing when it does not implement the interface. Objects are reference counted through
// shared_ptr; "set to nothing" is reset().
#pragma once

#include <memory>
#include <tuple>

#include "platform/com/guid.h"

namespace com {

// HRESULT values the object model answers.
enum HResult : int32_t {
    S_OK = 0,
    S_FALSE = 1,
    E_NOTIMPL = static_cast<int32_t>(0x80004001),
    E_NOINTERFACE = static_cast<int32_t>(0x80004002),
    E_POINTER = static_cast<int32_t>(0x80004003),
    E_FAIL = static_cast<int32_t>(0x80004005),
    E_UNEXPECTED = static_cast<int32_t>(0x8000FFFF),
    E_OUTOFMEMORY = static_cast<int32_t>(0x8007000E),
    E_INVALIDARG = static_cast<int32_t>(0x80070057),
    CLASS_E_CLASSNOTAVAILABLE = static_cast<int32_t>(0x80040111),
    REGDB_E_CLASSNOTREG = static_cast<int32_t>(0x80040154),
    CO_E_CLASSSTRING = static_cast<int32_t>(0x800401F3),
    CO_E_DLLNOTFOUND = static_cast<int32_t>(0x8007007E),
    CO_E_ERRORINDLL = static_cast<int32_t>(0x800401F9),  // the library lacks an entry point
    SELFREG_E_CLASS = static_cast<int32_t>(0x80040201),
};

class IUnknown {
  public:
    static constexpr GUID IID = GUID::Literal("{00000000-0000-0000-C000-000000000046}");
    virtual ~IUnknown() = default;
    // A pointer to the interface `iid` sharing this object's ownership, or null.
    virtual std::shared_ptr<void> QueryInterface(const GUID& iid) = 0;
};

// A reference to an object (also declared in variant.h).
using ObjectPtr = std::shared_ptr<IUnknown>;

// Asks `object` for the interface I; null when the object is null or lacks it.
template <class I>
std::shared_ptr<I> Query(const std::shared_ptr<IUnknown>& object) {
    if (!object)
        return nullptr;
    return std::static_pointer_cast<I>(object->QueryInterface(I::IID));
}

// Base for an object implementing the interfaces Is...; QueryInterface answers IUnknown and
// each of them. Create objects with std::make_shared.
//   class Application : public com::Object<Application, _Application> { ... };
template <class Self, class... Is>
class Object : public std::enable_shared_from_this<Self>, public Is... {
  public:
    std::shared_ptr<void> QueryInterface(const GUID& iid) override {
        auto self = this->shared_from_this();
        if (iid == IUnknown::IID)
            return std::shared_ptr<IUnknown>(self, AsUnknown(self.get()));
        std::shared_ptr<void> found;
        auto offer = [&]<class I>() {
            if (!found && iid == I::IID)
                found = std::shared_ptr<I>(self, static_cast<I*>(self.get()));
        };
        (offer.template operator()<Is>(), ...);
        return found;
    }

  private:
    template <class S>
    static IUnknown* AsUnknown(S* s) {
        using First = std::tuple_element_t<0, std::tuple<Is...>>;
        return static_cast<IUnknown*>(static_cast<First*>(s));
    }
};

// The IUnknown of a concrete object.
template <class T>
std::shared_ptr<IUnknown> AsUnknown(const std::shared_ptr<T>& object) {
    return std::static_pointer_cast<IUnknown>(object->QueryInterface(IUnknown::IID));
}

// The class factory that DllGetClassObject hands out.
class IClassFactory : public virtual IUnknown {
  public:
    static constexpr GUID IID = GUID::Literal("{00000001-0000-0000-C000-000000000046}");
    // Creates a new object and answers its interface `iid` in `out`; an HRESULT.
    virtual int32_t CreateInstance(const GUID& iid, std::shared_ptr<void>* out) = 0;
};

}  // namespace com

// The four exports of an in-process server, with C linkage. DllGetClassObject answers the
// class factory of `clsid` (asked for IClassFactory::IID) in `out`.
extern "C" {
using DllGetClassObjectFn = int32_t (*)(const com::GUID* clsid, const com::GUID* iid,
                                        std::shared_ptr<void>* out);
using DllRegisterServerFn = int32_t (*)();
using DllUnregisterServerFn = int32_t (*)();
using DllCanUnloadNowFn = int32_t (*)();
}
