// The Excel add-in library's four exports: its class factories and its registration.
#include <memory>
#include <vector>

#include "Commands/CController.h"
#include "Commands/RibbonXml.h"
#include "Common/AddinServer.h"
#include "Common/CLogin.h"
#include "Common/CTraceLog.h"
#include "Excel/Connect.h"
#include "platform/com/inproc_server.h"

namespace wiro {
namespace {

inline constexpr com::GUID LIBID_VantoraVEZivireExcel =
    com::GUID::Literal("{DC3C0E6A-8508-44CA-A2FA-31AA58350C54}");

// The classes this library serves.
std::vector<com::ClassInfo> Classes() {
    std::vector<com::ClassInfo> classes;
    // The class Excel creates when it loads the add-in.
    classes.push_back(com::ClassInfo{CLSID_ExcelConnect, "VantoraVEZivireExcel.Connect",
                                     "VantoraVEZivireExcel.Connect",
                                     [] { return com::AsUnknown(std::make_shared<Connect>()); }});
    // The login flag that every add-in of the process shares.
    classes.push_back(com::ClassInfo{CLSID_CLogin, kCLoginProgID, kCLoginProgID,
                                     [] { return com::AsUnknown(std::make_shared<CLogin>()); }});
    // The trace log, public in every add-in library.
    classes.push_back(CTraceLogClass("VantoraVEZivireExcel",
                                     com::GUID::Literal("{724AD60B-D3FF-4F08-AA32-174C2A232A0A}")));
    // The ribbon-button record and the automation class of every add-in library.
    classes.push_back(CRbnBtnInfoClass(
        "VantoraVEZivireExcel", com::GUID::Literal("{81564BB3-EFFE-4ECD-B75A-06651974D349}")));
    classes.push_back(CControllerClass(
        "VantoraVEZivireExcel", com::GUID::Literal("{D37F71DF-61B7-480B-91B0-A8BDDD5F5C77}")));
    return classes;
}

const com::ServerInfo& Server() {
    static const com::ServerInfo server =
        AddinServer("VantoraVEZivireExcel", LIBID_VantoraVEZivireExcel, Classes(), "Excel");
    return server;
}

}  // namespace
}  // namespace wiro

VZ_INPROC_SERVER_EXPORTS(wiro::Server)
