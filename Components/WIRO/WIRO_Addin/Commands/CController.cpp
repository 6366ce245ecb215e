/*
 * Lets automation clients run the three save commands of the shared menu manager. Each public
 * method hands RunCommand its own name, the manager's command and ShowErrorMessage. RunCommand
 * calls the command with the event name "Custom" and turns any exception into a message box.
 * CControllerClass supplies the registration entry, whose factory creates a new instance each
 * time.
 */
#include "Commands/CController.h"

#include <memory>

#include "Commands/CAddInMenus.h"
#include "Common/Globals.h"
#include "platform/com/error.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/form.h"

namespace wiro {

namespace {

// Runs `command` on the library's menu manager; an error becomes the class's own message, whose
// first line names the method.
void RunCommand(const char* sMethod, void (CAddInMenus::*command)(const std::string&),
                void (*showError)(const std::string&)) noexcept {
    try {
        // A missing manager raises here and is reported like any other error.
        if (!g_oAddInMenus)
            com::Raise(com::kObjectVariableNotSet, "CController");
        ((*g_oAddInMenus).*command)("Custom");
    } catch (const com::Error& e) {
        // Each catch arm builds "CController.", the method name, a CRLF line break and the error
        // text.
        showError(std::string("CController.") + sMethod + "\r\n" + e.Description());
    } catch (const std::exception& e) {
        showError(std::string("CController.") + sMethod + "\r\n" + e.what());
    } catch (...) {
        showError(std::string("CController.") + sMethod + "\r\n" + com::DescriptionOf(440));
    }
}

}  // namespace

void CController::SaveAsAssignement() {
    RunCommand("SaveAsAssignement", &CAddInMenus::SaveAssignmentClickHelper, &ShowErrorMessage);
}

void CController::SaveGateDoc() {
    RunCommand("SaveGateDoc", &CAddInMenus::SaveGateDocClickHelper, &ShowErrorMessage);
}

void CController::SaveRelatedDoc() {
    RunCommand("SaveRelatedDoc", &CAddInMenus::SaveRelatedDocClickHelper, &ShowErrorMessage);
}

void CController::ShowErrorMessage(const std::string& sMessage) noexcept {
    com::IgnoreErrors([&] {
        // Resets the mouse pointer first so a busy cursor does not stay over the message box.
        // Failures of either call are swallowed.
        ui::SetScreenMousePointer(ui::vbDefault);
        ui::MsgBox(sMessage, ui::vbOKOnly, "VantoraVEZivire");
    });
}

com::ClassInfo CControllerClass(const std::string& libraryName, const com::GUID& clsid) {
    std::string progId = libraryName + ".CController";
    return com::ClassInfo{clsid, progId, progId,
                          [] { return com::AsUnknown(std::make_shared<CController>()); }};
}

}  // namespace wiro
