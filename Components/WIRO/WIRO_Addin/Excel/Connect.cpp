/*
 * Connects the add-in to Excel. KeepHost checks that the passed application is Excel, keeps it and
 * subscribes this object to its events. AddMenusAtStartup and the first disconnection step add and
 * remove menus on both bars only when the kept version is 11 or lower, and LetGoOfHost
 * unsubscribes and drops Excel. KeptHostVersion raises while no Excel is kept, so every version
 * check depends on KeepHost having run first.
 */
#include "Excel/Connect.h"

#include "Commands/CAddInMenus.h"
#include "Common/Globals.h"
#include "Common/HostAccess.h"
#include "platform/com/error.h"

namespace wiro {
namespace {

const char* const kMenuBars[] = {"Worksheet Menu Bar", "Chart Menu Bar"};

}  // namespace

void Connect::KeepHost(const com::ObjectPtr& application) {
    auto excel = com::Query<office::ExcelApplication>(application);
    if (!excel)
        com::Raise(com::kTypeMismatch);
    m_oExcelApp = excel;
    // The returned cookie is the only handle Unadvise accepts; 0 means no subscription is held.
    m_lEventsCookie = excel->Advise(EventSink<Connect, office::ExcelApplicationEvents>());
}

double Connect::KeptHostVersion() {
    if (!m_oExcelApp)
        com::Raise(com::kObjectVariableNotSet);
    return HostVersion(m_oExcelApp->Version());
}

void Connect::AddMenusAtStartup() {
    if (KeptHostVersion() > 11)
        return;
    for (const char* bar : kMenuBars)
        g_oAddInMenus->CreateMenus(Bar(m_oExcelApp->CommandBars(), bar));
}

void Connect::LetGoOfHost() {
    // Unadvise errors are swallowed so the cookie and host below are always cleared.
    if (m_oExcelApp && m_lEventsCookie)
        com::IgnoreErrors([&] { m_oExcelApp->Unadvise(m_lEventsCookie); });
    m_lEventsCookie = 0;
    m_oExcelApp.reset();
}

void Connect::OnDisconnection(int32_t /*RemoveMode*/, const std::vector<com::Variant>& /*custom*/) {
    RunDisconnection(
        /*reportErrors=*/false,
        [&] {
            if (KeptHostVersion() > 11)
                return;
            RequireMenuManager();
            for (const char* bar : kMenuBars)
                g_oAddInMenus->DeleteMenus(Bar(m_oExcelApp->CommandBars(), bar));
        },
        [&] { LetGoOfHost(); });
}

void Connect::WindowActivate(const std::shared_ptr<office::Workbook>& /*Wb*/,
                             const std::shared_ptr<office::Window>& /*Wn*/) {
    RunTracedMember("Connect.m_oExcelApp_WindowActivate", [] {});
}

}  // namespace wiro
