// The PowerPoint add-in library's four exports: its class factories and its registration.
#include <memory>
#include <vector>

#include "Commands/CController.h"
#include "Commands/RibbonXml.h"
#include "Common/AddinServer.h"
#include "Common/CTraceLog.h"
#include "PowerPoint/Connect.h"
#include "platform/com/inproc_server.h"

namespace wiro {
namespace {

inline constexpr com::GUID LIBID_VantoraVEZivirePowerPoint =
    com::GUID::Literal("{1EB109CD-2D4A-4375-AF16-ED48F830BFFB}");

// The classes this library serves.
std::vector<com::ClassInfo> Classes() {
    std::vector<com::ClassInfo> classes;
    // The class PowerPoint creates when it loads the add-in.
    classes.push_back(com::ClassInfo{CLSID_PowerPointConnect, "VantoraVEZivirePowerPoint.Connect",
                                     "VantoraVEZivirePowerPoint.Connect",
                                     [] { return com::AsUnknown(std::make_shared<Connect>()); }});
    // The trace log, public in every add-in library.
    classes.push_back(CTraceLogClass("VantoraVEZivirePowerPoint",
                                     com::GUID::Literal("{BA7A7B9F-BBEA-4346-B7B2-AA0BF1533CB8}")));
    // The ribbon-button record and the automation class of every add-in library.
    classes.push_back(CRbnBtnInfoClass(
        "VantoraVEZivirePowerPoint", com::GUID::Literal("{6976FA85-86D8-44F5-861A-B701528758C6}")));
    classes.push_back(CControllerClass(
        "VantoraVEZivirePowerPoint", com::GUID::Literal("{8EA109CC-9D4A-496E-843D-C4F39CA84326}")));
    return classes;
}

const com::ServerInfo& Server() {
    static const com::ServerInfo server = AddinServer(
        "VantoraVEZivirePowerPoint", LIBID_VantoraVEZivirePowerPoint, Classes(), "PowerPoint");
    return server;
}

}  // namespace
}  // namespace wiro

VZ_INPROC_SERVER_EXPORTS(wiro::Server)
