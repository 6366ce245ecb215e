// The Outlook add-in library's four exports: its class factories and its registration.
#include <memory>
#include <vector>

#include "Commands/CController.h"
#include "Commands/RibbonXml.h"
#include "Common/AddinServer.h"
#include "Common/CTraceLog.h"
#include "Outlook/Connect.h"
#include "platform/com/inproc_server.h"

namespace wiro {
namespace {

inline constexpr com::GUID LIBID_VantoraVEZivireOutlook =
    com::GUID::Literal("{B9492232-B524-4AB9-98A2-0A82937B0DDB}");

// The classes this library serves.
std::vector<com::ClassInfo> Classes() {
    std::vector<com::ClassInfo> classes;
    // The class Outlook creates when it loads the add-in.
    classes.push_back(com::ClassInfo{CLSID_OutlookConnect, "VantoraVEZivireOutlook.Connect",
                                     "VantoraVEZivireOutlook.Connect",
                                     [] { return com::AsUnknown(std::make_shared<Connect>()); }});
    // The trace log, public in every add-in library.
    classes.push_back(CTraceLogClass("VantoraVEZivireOutlook",
                                     com::GUID::Literal("{A939560C-CEDD-4CC5-827B-926842140D75}")));
    // The ribbon-button record and the automation class of every add-in library.
    classes.push_back(CRbnBtnInfoClass(
        "VantoraVEZivireOutlook", com::GUID::Literal("{CC69AF87-FCE5-41C8-921A-8B23C66580DF}")));
    classes.push_back(CControllerClass(
        "VantoraVEZivireOutlook", com::GUID::Literal("{BFCDFB4C-B3E2-4CDB-A367-856B871DA582}")));
    return classes;
}

const com::ServerInfo& Server() {
    static const com::ServerInfo server =
        AddinServer("VantoraVEZivireOutlook", LIBID_VantoraVEZivireOutlook, Classes(), "Outlook");
    return server;
}

}  // namespace
}  // namespace wiro

VZ_INPROC_SERVER_EXPORTS(wiro::Server)
