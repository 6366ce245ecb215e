// CLogin: the login flag that every add-in loaded in one process shares.
//
// The class is served by the Excel add-in library only (ProgID "VantoraVEZivireExcel.CLogin");
// every CLogin object in the process reads and writes that library's one flag g_bLoggedIn.
// The other add-ins reach it by creating the class by its ProgID; when the Excel library is
// not registered, each library's own flag (in WebService) counts alone.
#pragma once

#include <memory>

#include "platform/com/guid.h"
#include "platform/com/object.h"

namespace wiro {

inline constexpr com::GUID CLSID_CLogin =
    com::GUID::Literal("{C311C6FA-B760-4810-9C06-F9D6030FF883}");
inline constexpr const char* kCLoginProgID = "VantoraVEZivireExcel.CLogin";

// The dispatch interface of CLogin: the property IsLoggedIn (get, and let with bValue).
class _CLogin : public virtual com::IUnknown {
  public:
    static constexpr com::GUID IID = com::GUID::Literal("{3072910D-5D95-46A7-B9B8-1F8FBEC58C77}");
    virtual bool get_IsLoggedIn() = 0;
    virtual void put_IsLoggedIn(bool bValue) = 0;
};

// The flag of this library that CLogin objects of this library share (starts False).
extern bool g_bLoggedIn;

class CLogin : public com::Object<CLogin, _CLogin> {
  public:
    bool get_IsLoggedIn() override { return g_bLoggedIn; }
    void put_IsLoggedIn(bool bValue) override { g_bLoggedIn = bValue; }
};

// A new CLogin object created by its ProgID through the class registry, or null when the
// class cannot be created (any failure of the creation is passed over).
std::shared_ptr<_CLogin> CreateCLogin();

}  // namespace wiro
