// The help and about commands of the menu and ribbon manager.
#include <memory>

#include "Commands/CAddInMenus.h"
#include "Commands/frmAbout.h"
#include "Common/CTraceLog.h"
#include "Common/ErrorHandling.h"
#include "Common/Globals.h"
#include "platform/com/error.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/form.h"

namespace wiro {

void CAddInMenus::cbrHelpTopics_Click() {
    ShowHelpTopics("CAddInMenus.cbrHelpTopics_Click");
}

void CAddInMenus::rbnHelpTopics_Click() {
    ShowHelpTopics("CAddInMenus.rbnHelpTopics_Click");
}

void CAddInMenus::cbrHelpAbout_Click() {
    ShowAbout("CAddInMenus.cbrHelpAbout_Click");
}

void CAddInMenus::rbnHelpAbout_Click() {
    ShowAbout("CAddInMenus.rbnHelpAbout_Click");
}

void CAddInMenus::ShowHelpTopics(const std::string& sEventName) noexcept {
    try {
        TraceEventStart(sEventName);
        // The viewer's answer is not examined: a missing help file is no error of the command.
        ui::HtmlHelp(AppHelpFile(), ui::HH_DISPLAY_TOC, 0);
    } catch (...) {
        HandleError();
    }
    com::IgnoreErrors([&] { TraceEventEnd(sEventName); });
}

void CAddInMenus::ShowAbout(const std::string& sEventName) noexcept {
    try {
        TraceEventStart(sEventName);
        ui::SetScreenMousePointer(ui::vbDefault);
        // A new box each time, unloaded when it returns, so none stays loaded between commands.
        auto about = std::make_shared<frmAbout>();
        about->Show(ui::vbModal);
        about->Unload();
    } catch (...) {
        HandleError();
    }
    com::IgnoreErrors([&] { TraceEventEnd(sEventName); });
}

}  // namespace wiro
