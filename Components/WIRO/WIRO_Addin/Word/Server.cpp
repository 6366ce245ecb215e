// The Word add-in library's four exports: its class factories and its registration.
#include <memory>
#include <vector>

#include "Commands/CController.h"
#include "Commands/RibbonXml.h"
#include "Common/AddinServer.h"
#include "Common/CTraceLog.h"
#include "Word/Connect.h"
#include "platform/com/inproc_server.h"

namespace wiro {
namespace {

inline constexpr com::GUID LIBID_VantoraVEZivireWord =
    com::GUID::Literal("{2C8C7188-46D6-487C-BD2F-54FA884A6EF9}");

// The classes this library serves.
std::vector<com::ClassInfo> Classes() {
    std::vector<com::ClassInfo> classes;
    // The class Word creates when it loads the add-in.
    classes.push_back(com::ClassInfo{CLSID_WordConnect, "VantoraVEZivireWord.Connect",
                                     "VantoraVEZivireWord.Connect",
                                     [] { return com::AsUnknown(std::make_shared<Connect>()); }});
    // The trace log, public in every add-in library.
    classes.push_back(CTraceLogClass("VantoraVEZivireWord",
                                     com::GUID::Literal("{A5517D9D-D46F-4D39-A307-DE874ADA6A13}")));
    // The ribbon-button record and the automation class of every add-in library.
    classes.push_back(CRbnBtnInfoClass(
        "VantoraVEZivireWord", com::GUID::Literal("{CD27F2AD-9A6E-44C2-B5F7-3239C8837B5F}")));
    classes.push_back(CControllerClass(
        "VantoraVEZivireWord", com::GUID::Literal("{28B69A53-9401-4093-ACC9-E3C964A06A6C}")));
    return classes;
}

const com::ServerInfo& Server() {
    static const com::ServerInfo server =
        AddinServer("VantoraVEZivireWord", LIBID_VantoraVEZivireWord, Classes(), "Word");
    return server;
}

}  // namespace
}  // namespace wiro

VZ_INPROC_SERVER_EXPORTS(wiro::Server)
