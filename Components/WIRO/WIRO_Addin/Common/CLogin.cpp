/*
 * Defines this library's shared login flag and creates a CLogin object from its ProgID, giving
 * null when the ProgID is unknown, creation fails or anything throws.
 */
#include "Common/CLogin.h"

#include "platform/com/class_registry.h"

namespace wiro {

bool g_bLoggedIn = false;

std::shared_ptr<_CLogin> CreateCLogin() {
    try {
        std::optional<com::GUID> clsid = com::CLSIDFromProgID(kCLoginProgID);
        if (!clsid)
            return nullptr;
        com::Created created = com::TryCreateInstance(*clsid, _CLogin::IID);
        if (!created)
            return nullptr;
        return std::static_pointer_cast<_CLogin>(created.object);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace wiro
