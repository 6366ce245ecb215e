/*
 * Connects the add-in to Outlook through its Inspectors collection rather than the application's
 * events. KeepHost keeps Outlook and its Inspectors and subscribes to the collection. NewInspector
 * adds menus to new mail windows at version 11 or lower, and RibbonXML hands out ribbon XML.
 * OnDisconnection has no menu step: its cleanup drops Outlook, unsubscribes from the inspectors
 * and drops them. KeptHostVersion raises while no Outlook is kept.
 */
#include "Outlook/Connect.h"

#include "Commands/CAddInMenus.h"
#include "Common/Globals.h"
#include "Common/HostAccess.h"
#include "platform/com/error.h"

namespace wiro {

void Connect::KeepHost(const com::ObjectPtr& application) {
    auto outlook = com::Query<office::OutlookApplication>(application);
    if (!outlook)
        com::Raise(com::kTypeMismatch);
    m_oOutlookApp = outlook;
    m_oOutlookInspectors = outlook->Inspectors();
    // The subscription belongs to the Inspectors object, so cleanup must Unadvise that object, not
    // the application.
    m_lEventsCookie = m_oOutlookInspectors->Advise(EventSink<Connect, office::InspectorsEvents>());
}

double Connect::KeptHostVersion() {
    if (!m_oOutlookApp)
        com::Raise(com::kObjectVariableNotSet);
    return HostVersion(m_oOutlookApp->Version());
}

void Connect::OnDisconnection(int32_t /*RemoveMode*/, const std::vector<com::Variant>& /*custom*/) {
    RunDisconnection(
        /*reportErrors=*/true, [] {},
        [&] {
            // Dropping Outlook first is harmless because the unsubscription below needs only the
            // inspectors and the cookie.
            m_oOutlookApp.reset();
            if (m_oOutlookInspectors && m_lEventsCookie)
                com::IgnoreErrors([&] { m_oOutlookInspectors->Unadvise(m_lEventsCookie); });
            m_lEventsCookie = 0;
            m_oOutlookInspectors.reset();
        });
}

void Connect::NewInspector(const std::shared_ptr<office::Inspector>& Inspector) {
    RunTracedMember("Connect.m_oOutlookInspectors_NewInspector", [&] {
        if (!Inspector)
            com::Raise(com::kObjectVariableNotSet);
        auto item = Inspector->CurrentItem();
        if (!item)
            com::Raise(com::kObjectVariableNotSet);
        // A mail edited in Word gets its menus from the Word add-in.
        if (item->Class() == office::olMail && !Inspector->IsWordMail() &&
            KeptHostVersion() <= 11) {
            RequireMenuManager();
            g_oAddInMenus->CreateMenus(Bar(Inspector->CommandBars(), "Menu Bar"));
        }
    });
}

std::string Connect::RibbonXML(const std::string& RibbonID) {
    RequireMenuManager();
    // Below 14 every ribbon ID gets the XML; from 14 on only IDs containing
    // "Microsoft.Outlook.Mail." do. For example, version 15 with a contact ribbon ID gets an empty
    // string, though the menu manager was still required.
    if (KeptHostVersion() < 14 || RibbonID.find("Microsoft.Outlook.Mail.") != std::string::npos)
        return g_oAddInMenus->GetOutlookRibbonXML();
    return {};
}

}  // namespace wiro
