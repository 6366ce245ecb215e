// The PowerPoint add-in library's four exports: its class factories and its registration.
#include <memory>
#include <vector>

#include "Commands/CController.h"
#include "Commands/RibbonXml.h"
#include "Common/AddinServer.h"
#include "platform/com/inproc_server.h"

namespace wiro {
namespace {

inline constexpr com::GUID LIBID_VantoraVEZivirePowerPoint =
    com::GUID::Literal("{1EB109CD-2D4A-4375-AF16-ED48F830BFFB}");

// The classes this library serves. The connection class joins this list.
std::vector<com::ClassInfo> Classes() {
    std::vector<com::ClassInfo> classes;
    // The ribbon-button record and the automation class of every add-in library.
    classes.push_back(CRbnBtnInfoClass(
        "VantoraVEZivirePowerPoint", com::GUID::Literal("{6976FA85-86D8-44F5-861A-B701528758C6}")));
    classes.push_back(CControllerClass(
        "VantoraVEZivirePowerPoint", com::GUID::Literal("{8EA109CC-9D4A-496E-843D-C4F39CA84326}")));
    return classes;
}

const com::ServerInfo& Server() {
    static const com::ServerInfo server =
        AddinServer("VantoraVEZivirePowerPoint", LIBID_VantoraVEZivirePowerPoint, Classes());
    return server;
}

}  // namespace
}  // namespace wiro

VZ_INPROC_SERVER_EXPORTS(wiro::Server)
