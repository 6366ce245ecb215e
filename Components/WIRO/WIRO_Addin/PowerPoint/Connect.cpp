/*
 * Connects the add-in to PowerPoint. KeepHost keeps the application and subscribes to its events.
 * AddMenusAtStartup and the first disconnection step add and remove menus on "Menu Bar" only at
 * version 11 or lower, and the second step unsubscribes and drops the host. WindowActivate logs
 * the window and presentation and, from version 12, has the menu manager invalidate its controls;
 * PresentationClose only traces.
 */
#include "PowerPoint/Connect.h"

#include "Commands/CAddInMenus.h"
#include "Common/CTraceLog.h"
#include "Common/Globals.h"
#include "Common/HostAccess.h"
#include "platform/com/error.h"

namespace wiro {

void Connect::KeepHost(const com::ObjectPtr& application) {
    auto powerPoint = com::Query<office::PowerPointApplication>(application);
    if (!powerPoint)
        com::Raise(com::kTypeMismatch);
    m_oPowerPointApp = powerPoint;
    m_lEventsCookie = powerPoint->Advise(EventSink<Connect, office::PowerPointApplicationEvents>());
}

double Connect::KeptHostVersion() {
    if (!m_oPowerPointApp)
        com::Raise(com::kObjectVariableNotSet);
    return HostVersion(m_oPowerPointApp->Version());
}

void Connect::AddMenusAtStartup() {
    if (KeptHostVersion() <= 11)
        g_oAddInMenus->CreateMenus(Bar(m_oPowerPointApp->CommandBars(), "Menu Bar"));
}

void Connect::OnDisconnection(int32_t /*RemoveMode*/, const std::vector<com::Variant>& /*custom*/) {
    RunDisconnection(
        /*reportErrors=*/true,
        [&] {
            if (KeptHostVersion() > 11)
                return;
            RequireMenuManager();
            g_oAddInMenus->DeleteMenus(Bar(m_oPowerPointApp->CommandBars(), "Menu Bar"));
        },
        [&] {
            // Unsubscribes only when both host and cookie are present, ignoring errors, then
            // always clears both.
            if (m_oPowerPointApp && m_lEventsCookie)
                com::IgnoreErrors([&] { m_oPowerPointApp->Unadvise(m_lEventsCookie); });
            m_lEventsCookie = 0;
            m_oPowerPointApp.reset();
        });
}

void Connect::PresentationClose(const std::shared_ptr<office::Presentation>& /*Pres*/) {
    RunTracedMember("Connect.m_oPowerPointApp_PresentationClose", [] {});
}

void Connect::WindowActivate(const std::shared_ptr<office::Presentation>& Pres,
                             const std::shared_ptr<office::Window>& Wn) {
    RunTracedMember("Connect.m_oPowerPointApp_WindowActivate", [&] {
        // A missing window raises inside the traced call. A missing presentation returns after the
        // caption is logged, so no invalidation happens then.
        if (!Wn)
            com::Raise(com::kObjectVariableNotSet);
        TraceLog().WriteVariable("Wn.Caption", Wn->Caption());
        if (!Pres)
            return;
        TraceLog().WriteLine("Pres parameter is not Nothing", 0);
        TraceLog().WriteVariable("Pres.Name", Pres->Name());
        // At 11 or lower the add-in uses menus, so only later versions invalidate controls.
        if (KeptHostVersion() > 11) {
            TraceLog().WriteLine("PPT Version > 11", 0);
            RequireMenuManager();
            g_oAddInMenus->InvalidateControls();
        }
    });
}

}  // namespace wiro
