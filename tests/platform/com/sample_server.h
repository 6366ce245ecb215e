// The interfaces and identities of the tests' sample in-process server.
#pragma once

#include <string>

#include "platform/com/object.h"

namespace sample {

// These identities are shared by the sample library and the tests, which compare registry keys and
// lookups against them.
inline constexpr com::GUID kClsid = com::GUID::Literal("{5A3C0B11-7E42-4D0F-9C61-2B8E4F1A9D01}");
inline constexpr com::GUID kOtherClsid =
    com::GUID::Literal("{5A3C0B11-7E42-4D0F-9C61-2B8E4F1A9D02}");
inline constexpr com::GUID kTypeLib = com::GUID::Literal("{5A3C0B11-7E42-4D0F-9C61-2B8E4F1A9DFF}");
// The ProgIDs are stored as key names under Software\Classes, each with a CLSID subkey that maps
// it to kClsid or kOtherClsid.
inline constexpr char kProgId[] = "VzSample.Counter";
inline constexpr char kOtherProgId[] = "VzSample.Greeter";

// Counts up.
class ICounter : public virtual com::IUnknown {
  public:
    // Interface ids, used when an interface is asked for by IID, as in TryCreateInstance and
    // DllGetClassObject.
    static constexpr com::GUID IID = com::GUID::Literal("{5A3C0B11-7E42-4D0F-9C61-2B8E4F1A9D11}");
    virtual int Next() = 0;
};

// Says hello.
class IGreeter : public virtual com::IUnknown {
  public:
    static constexpr com::GUID IID = com::GUID::Literal("{5A3C0B11-7E42-4D0F-9C61-2B8E4F1A9D12}");
    virtual std::string Greet(const std::string& name) = 0;
};

}  // namespace sample
