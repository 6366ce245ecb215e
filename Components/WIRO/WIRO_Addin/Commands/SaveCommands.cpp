// The three save commands of the menu and ribbon manager and the roads into them: the
// command-bar buttons, the ribbon ids and the automation class.
#include "Commands/CAddInMenus.h"
#include "Common/ErrorHandling.h"
#include "platform/com/error.h"

namespace wiro {

void CAddInMenus::SaveGateDocClickHelper(const std::string& sName) noexcept {
    RunSaveCommand(SaveKind::GateDoc, sName);
}

void CAddInMenus::SaveAssignmentClickHelper(const std::string& sName) noexcept {
    RunSaveCommand(SaveKind::Assignment, sName);
}

void CAddInMenus::SaveRelatedDocClickHelper(const std::string& sName) noexcept {
    RunSaveCommand(SaveKind::RelatedDoc, sName);
}

void CAddInMenus::cbrSaveAsGateDoc_Click() {
    SaveGateDocClickHelper("CAddInMenus.cbrSaveAsGateDoc_Click");
}
void CAddInMenus::rbnSaveAsGateDoc_Click() {
    SaveGateDocClickHelper("CAddInMenus.rbnSaveAsGateDoc_Click");
}
void CAddInMenus::cbrSaveAsAssignment_Click() {
    SaveAssignmentClickHelper("CAddInMenus.cbrSaveAsAssignment_Click");
}
void CAddInMenus::rbnSaveAsAssignment_Click() {
    SaveAssignmentClickHelper("CAddInMenus.rbnSaveAsAssignment_Click");
}
void CAddInMenus::cbrSaveAsRelatedDoc_Click() {
    SaveRelatedDocClickHelper("CAddInMenus.cbrSaveAsRelatedDoc_Click");
}
void CAddInMenus::rbnSaveAsRelatedDoc_Click() {
    SaveRelatedDocClickHelper("CAddInMenus.rbnSaveAsRelatedDoc_Click");
}

// The target chooser and the save dialogs join the add-ins while this is being built; until
// they do, a save command says so.
void CAddInMenus::RunSaveCommand(SaveKind, const std::string&) noexcept {
    HandleError(com::kAutomationError, "The save dialogs are not part of this build yet.",
                "CAddInMenus");
}

}  // namespace wiro
