/*
 * Opens the three save dialogs on the busy form's behalf. Each launcher runs the shared
 * preparation, builds its dialog with the server, project, host objects and Publish state set,
 * adds its own ids, then shows it modally and unloads it once it hides. The preparation must come
 * first: the Publish state it answers is written into the dialog, and any error it raises leaves
 * no dialog made.
 */
#include "Commands/SaveDialogLaunchers.h"

#include "Commands/CAddInMenus.h"
#include "Common/CCustomNames.h"
#include "Common/ClientAddinCommonFunctions.h"
#include "Common/Globals.h"
#include "Common/ServerOperations.h"
#include "Dialogs/frmSaveAssignment.h"
#include "Dialogs/frmSaveGateDoc.h"
#include "Dialogs/frmSaveRelatedDoc.h"
#include "platform/com/error.h"

namespace wiro {

namespace {

// What every launcher does before its dialog; answers the Publish box's starting state.
bool PrepareSaveDialog(const std::string& sServerURL) {
    // Both globals are used below; without either, the launch fails before any server call is
    // made.
    if (!g_oCustomNames || !g_oAddInMenus)
        com::Raise(com::kObjectVariableNotSet, "SharedCode");
    // Only the first save of the library's life fetches names from the server; a refresh that
    // fails partway leaves the flag unset, so the next save tries again.
    if (!g_oCustomNames->IsRefreshed())
        g_oCustomNames->Refresh(sServerURL, "wiro.asp");
    // Runs after the refresh so the menu and ribbon captions pick up any names the server has just
    // sent.
    g_oAddInMenus->SetUICaptions();
    return CBoolSafe(com::Variant(ops::IsAutoSetPublishCheckbox(sServerURL)));
}

// Prepares, then makes the dialog with the shared part of its contract set; the caller sets
// the rest.
template <class Dialog>
std::shared_ptr<Dialog> NewSaveDialog(const std::string& sServerURL, int32_t lProjectID,
                                      const std::shared_ptr<office::Application>& oApplication,
                                      const std::shared_ptr<office::Inspector>& oOutlookInspector) {
    bool bPublish = PrepareSaveDialog(sServerURL);
    auto dialog = std::make_shared<Dialog>();
    dialog->ServerURL = sServerURL;
    dialog->ProjectID = lProjectID;
    dialog->AutomaticallySetPublishCheckbox = bPublish;
    dialog->Application = oApplication;
    dialog->OutlookInspector = oOutlookInspector;
    return dialog;
}

// Shows the dialog modally; once it has hidden itself, unloads it.
void ShowAndUnload(const std::shared_ptr<ui::Form>& dialog) {
    dialog->Show(ui::vbModal);
    dialog->Unload();
}

}  // namespace

void ShowSaveAssignmentDialog(const std::string& sServerURL, int32_t lDeliverableID,
                              int32_t lActivityID, int32_t lProjectID,
                              const std::shared_ptr<office::Application>& oApplication,
                              const std::shared_ptr<office::Inspector>& oOutlookInspector) {
    auto dialog =
        NewSaveDialog<frmSaveAssignment>(sServerURL, lProjectID, oApplication, oOutlookInspector);
    dialog->DeliverableID = lDeliverableID;
    dialog->ActivityID = lActivityID;
    // The ids are set after the shared ones and before the dialog shows, so its load sees them
    // all.
    ShowAndUnload(dialog);
}

void ShowSaveGateDocDialog(const std::string& sServerURL, int32_t lGateDocID, int32_t lProjectID,
                           const std::shared_ptr<office::Application>& oApplication,
                           const std::shared_ptr<office::Inspector>& oOutlookInspector) {
    auto dialog =
        NewSaveDialog<frmSaveGateDoc>(sServerURL, lProjectID, oApplication, oOutlookInspector);
    dialog->GateDocumentID = lGateDocID;
    ShowAndUnload(dialog);
}

void ShowSaveRelatedDocDialog(const std::string& sServerURL, int32_t lRelatedDocID,
                              int32_t lProjectID,
                              const std::shared_ptr<office::Application>& oApplication,
                              const std::shared_ptr<office::Inspector>& oOutlookInspector) {
    auto dialog =
        NewSaveDialog<frmSaveRelatedDoc>(sServerURL, lProjectID, oApplication, oOutlookInspector);
    dialog->RelatedDocID = lRelatedDocID;
    ShowAndUnload(dialog);
}

}  // namespace wiro
