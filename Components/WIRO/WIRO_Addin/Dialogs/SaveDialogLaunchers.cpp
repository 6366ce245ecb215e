/*
 * Opens each of the three save dialogs the same way: prepare the shared state, create the form,
 * fill its contract fields, then show it modally and unload it. PrepareSaveDialog runs before the
 * form is created, so the custom names are refreshed and the menu captions set before any dialog
 * exists, and the Publish box's starting state comes from the server. An error in that preparation
 * stops the launch with no form created.
 */
#include "Dialogs/SaveDialogLaunchers.h"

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
    // Either global object missing raises 91 with source "SharedCode"; nothing is fetched from the
    // server then.
    if (!g_oCustomNames || !g_oAddInMenus)
        com::Raise(com::kObjectVariableNotSet, "SharedCode");
    // The names are fetched through "wiro.asp" only while not yet refreshed, so later launches
    // reuse them.
    if (!g_oCustomNames->IsRefreshed())
        g_oCustomNames->Refresh(sServerURL, "wiro.asp");
    g_oAddInMenus->SetUICaptions();
    // The server's answer is turned into a Boolean through CBoolSafe.
    return CBoolSafe(com::Variant(ops::IsAutoSetPublishCheckbox(sServerURL)));
}

// Shows the dialog modally; once it has hidden itself, unloads it.
void ShowAndUnload(const std::shared_ptr<ui::Form>& dialog) {
    // Show returns only when the modal dialog hides itself, so Unload always comes after the user
    // has finished.
    dialog->Show(ui::vbModal);
    dialog->Unload();
}

}  // namespace

void ShowSaveAssignmentDialog(const std::string& sServerURL, int32_t lDeliverableID,
                              int32_t lActivityID, int32_t lProjectID,
                              const std::shared_ptr<office::Application>& oApplication,
                              const std::shared_ptr<office::Inspector>& oOutlookInspector) {
    // The Publish state is fetched before the form exists, so a server error leaves no dialog to
    // clean up.
    bool bPublish = PrepareSaveDialog(sServerURL);
    auto dialog = std::make_shared<frmSaveAssignment>();
    dialog->ServerURL = sServerURL;
    dialog->ProjectID = lProjectID;
    // Both ids are passed on as given, and the dialog works out which item it is about.
    dialog->DeliverableID = lDeliverableID;
    dialog->ActivityID = lActivityID;
    dialog->AutomaticallySetPublishCheckbox = bPublish;
    dialog->Application = oApplication;
    dialog->OutlookInspector = oOutlookInspector;
    // The shared pointer keeps the dialog alive until it has been unloaded.
    ShowAndUnload(dialog);
}

void ShowSaveGateDocDialog(const std::string& sServerURL, int32_t lGateDocID, int32_t lProjectID,
                           const std::shared_ptr<office::Application>& oApplication,
                           const std::shared_ptr<office::Inspector>& oOutlookInspector) {
    bool bPublish = PrepareSaveDialog(sServerURL);
    auto dialog = std::make_shared<frmSaveGateDoc>();
    dialog->ServerURL = sServerURL;
    dialog->ProjectID = lProjectID;
    dialog->GateDocumentID = lGateDocID;
    dialog->AutomaticallySetPublishCheckbox = bPublish;
    dialog->Application = oApplication;
    dialog->OutlookInspector = oOutlookInspector;
    ShowAndUnload(dialog);
}

void ShowSaveRelatedDocDialog(const std::string& sServerURL, int32_t lRelatedDocID,
                              int32_t lProjectID,
                              const std::shared_ptr<office::Application>& oApplication,
                              const std::shared_ptr<office::Inspector>& oOutlookInspector) {
    bool bPublish = PrepareSaveDialog(sServerURL);
    auto dialog = std::make_shared<frmSaveRelatedDoc>();
    dialog->ServerURL = sServerURL;
    dialog->RelatedDocID = lRelatedDocID;
    dialog->ProjectID = lProjectID;
    dialog->AutomaticallySetPublishCheckbox = bPublish;
    dialog->Application = oApplication;
    dialog->OutlookInspector = oOutlookInspector;
    ShowAndUnload(dialog);
}

}  // namespace wiro
