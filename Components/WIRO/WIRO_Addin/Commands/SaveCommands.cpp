// The three save commands of the menu and ribbon manager and the roads into them: the
// command-bar buttons, the ribbon ids and the automation class.
//
// A command reads the target the document's link properties name, lets the user choose one in
// the target chooser when the document names none, and shows the busy form, which opens the
// save dialog. Every error is reported here; the clean-up always runs.
#include <memory>

#include "Commands/CAddInMenus.h"
#include "Commands/frmBusy.h"
#include "Common/CTraceLog.h"
#include "Common/ClientAddinCommonFunctions.h"
#include "Common/DocumentProperties.h"
#include "Common/ErrorHandling.h"
#include "Common/Globals.h"
#include "Common/HostAccess.h"
#include "Dialogs/frmSaveTo.h"
#include "platform/com/error.h"
#include "platform/ui/dialogs.h"

namespace wiro {

namespace {

bool IsExcel(const std::shared_ptr<office::Application>& app) {
    return app && HostOf(app) == HostKind::Excel;
}

}  // namespace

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

void CAddInMenus::PreloadBusyForm() {
    // Loading the form once before the real one keeps the host responsive when it is first
    // shown; with bWorking set, its activation opens nothing.
    auto busy = std::make_shared<frmBusy>();
    busy->bWorking = true;
    busy->Show(ui::vbModeless);
    busy->Hide();
    busy->Unload();
}

void CAddInMenus::ReadDocumentProperties() {
    const auto& app = m_oApplication;
    auto number = [&](const char* name) {
        return CLngSafe(com::Variant(GetDocumentProperty(app, name)));
    };
    m_target.m_sServerURL = GetDocumentProperty(app, "TLX_SYS_Server");
    m_target.m_lProjectID = number("TLX_SYS_ProjectID");
    m_target.m_lDeliverableID = number("TLX_SYS_DeliverableID");
    m_target.m_lGateDocID = number("TLX_SYS_GateDocumentID");
    m_target.m_lActivityID = number("TLX_SYS_ActivityID");
    m_target.m_lRelatedDocID = number("TLX_SYS_RelatedFileID");
}

// Whether the target names an item of the command's kind. The related-document test is "not
// 0": a negative id the document holds counts as named.
bool CAddInMenus::NamesItem(SaveKind kind) const {
    switch (kind) {
        case SaveKind::Assignment:
            return m_target.m_lDeliverableID > 0 || m_target.m_lActivityID > 0;
        case SaveKind::RelatedDoc:
            return m_target.m_lRelatedDocID != 0;
        case SaveKind::GateDoc:
            return m_target.m_lGateDocID > 0;
    }
    return false;
}

void CAddInMenus::ChooseTarget(SaveKind kind) {
    Target& t = m_target;
    auto chooser = std::make_shared<frmSaveTo>();
    chooser->DialogType = kind == SaveKind::Assignment   ? frmSaveTo::kDeliverableOrActivity
                          : kind == SaveKind::RelatedDoc ? frmSaveTo::kRelatedDocument
                                                         : frmSaveTo::kGateDocument;
    chooser->ServerURL = t.m_sServerURL;
    switch (kind) {
        case SaveKind::Assignment:
            chooser->ProjectID = t.m_lProjectID;
            chooser->DeliverableID = t.m_lDeliverableID;
            chooser->ActivityID = t.m_lActivityID;
            break;
        case SaveKind::RelatedDoc:
            // The chooser starts from no project: a related document is chosen afresh.
            chooser->RelatedDocID = 0;
            chooser->ProjectID = 0;
            break;
        case SaveKind::GateDoc:
            chooser->ProjectID = t.m_lProjectID;
            chooser->GateDocumentID = t.m_lGateDocID;
            break;
    }
    chooser->Show(ui::vbModal);
    t.m_sServerURL = chooser->ServerURL;
    switch (kind) {
        case SaveKind::Assignment:
            t.m_lProjectID = chooser->ProjectID;
            t.m_lDeliverableID = chooser->DeliverableID;
            t.m_lActivityID = chooser->ActivityID;
            break;
        case SaveKind::RelatedDoc:
            t.m_lRelatedDocID = chooser->RelatedDocID;
            t.m_lProjectID = chooser->ProjectID;
            break;
        case SaveKind::GateDoc:
            t.m_lProjectID = chooser->ProjectID;
            t.m_lGateDocID = chooser->GateDocumentID;
            break;
    }
    chooser->Unload();
    // Excel stays still from here until the save dialog has loaded its target.
    com::IgnoreErrors([&] {
        if (IsExcel(m_oApplication))
            AsExcel(m_oApplication)->SetInteractive(false);
    });
}

void CAddInMenus::RunSaveCommand(SaveKind kind, const std::string& sName) noexcept {
    Target& t = m_target;
    std::shared_ptr<frmBusy> busy;
    try {
        if (!m_oApplication)
            com::Raise(com::kObjectVariableNotSet, "CAddInMenus");
        if (IsExcel(m_oApplication) && IsExcelCellBeingEdited(m_oApplication)) {
            // Excel refuses to save while a cell is edited: say so and leave everything as it is.
            ui::MsgBox(
                "You are currently editing a cell or object. Please finish editing before saving "
                "to Vantora.",
                ui::vbOKOnly, "Save to Vantora");
            return;
        }
        PreloadBusyForm();
        TraceEventStart(sName);
        if (!IsDocumentOpen(m_oApplication)) {
            ui::MsgBox("You must have a file open to save to Vantora", ui::vbOKOnly, AppTitle());
        } else {
            std::shared_ptr<office::Inspector> inspector;
            if (HostOf(m_oApplication) == HostKind::Outlook)
                inspector = AsOutlook(m_oApplication)->ActiveInspector();
            ReadDocumentProperties();

            if (t.m_sServerURL.empty() || !NamesItem(kind))
                ChooseTarget(kind);

            // A new related document in a project counts as a target too.
            bool bTarget =
                !t.m_sServerURL.empty() &&
                (NamesItem(kind) || (kind == SaveKind::RelatedDoc && t.m_lProjectID != 0));
            if (bTarget) {
                busy = std::make_shared<frmBusy>();
                busy->bWorking = false;
                busy->sServer = t.m_sServerURL;
                if (kind == SaveKind::Assignment) {
                    busy->lDeliverableID = t.m_lDeliverableID;
                    busy->lActivityID = t.m_lActivityID;
                } else if (kind == SaveKind::RelatedDoc) {
                    busy->lRelatedDocID = t.m_lRelatedDocID;
                } else {
                    busy->lGateDocID = t.m_lGateDocID;
                }
                busy->lProjectID = t.m_lProjectID;
                busy->oApplication = m_oApplication;
                busy->oOutlookInspector = inspector;
                busy->lMethodType = kind == SaveKind::Assignment   ? frmBusy::kAssignmentDialog
                                    : kind == SaveKind::RelatedDoc ? frmBusy::kRelatedDocDialog
                                                                   : frmBusy::kGateDocDialog;
                busy->Show(ui::vbModal);
            }
        }
    } catch (...) {
        HandleError();
    }
    // The clean-up runs whatever happened above; its own failures are passed over.
    com::IgnoreErrors([&] {
        if (busy)
            busy->Unload();
    });
    com::IgnoreErrors([&] {
        if (IsExcel(m_oApplication))
            AsExcel(m_oApplication)->SetInteractive(true);
    });
    busy.reset();
    com::IgnoreErrors([&] { TraceEventEnd(sName); });
}

}  // namespace wiro
