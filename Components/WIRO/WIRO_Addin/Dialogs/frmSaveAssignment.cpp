/*
 * Runs the dialog that uploads the open document as a new version of a deliverable or an activity.
 * The constructor builds and wires the controls. Form_Load copies the caller's public fields into
 * private state, reads the custom words and, given a server URL, calls LoadAssignmentDetails. That
 * call reads the target from the server, fills AssignmentFacts, lets CheckAssignmentRules refuse
 * the target and sets the save buttons through SaveButtons. cmdChange reloads after the chooser
 * names another target. Save builds a SaveJob whose Record call picks the activity or deliverable
 * upload by m_lActivityID, the same test the load uses, and Save & Send mails the copy that
 * RunSave returns.
 */
#include "Dialogs/frmSaveAssignment.h"

#include "Common/CCustomNames.h"
#include "Common/ClientAddinCommonFunctions.h"
#include "Common/DateStrings.h"
#include "Common/ErrorHandling.h"
#include "Common/Globals.h"
#include "Common/ServerOperations.h"
#include "Dialogs/AssignmentRules.h"
#include "Dialogs/ClientEvents.h"
#include "Dialogs/DialogText.h"
#include "Dialogs/NotificationMail.h"
#include "Dialogs/SaveDialogSteps.h"
#include "Dialogs/frmSaveTo.h"
#include "platform/com/error.h"
#include "platform/ui/dialogs.h"
#include "platform/xml/dom.h"

namespace wiro {

namespace {

// The placeholder that the three texts below carry verbatim; LoadAssignmentDetails replaces it
// with the item word it chose.
const char kDefaultItemWords[] = "Deliverable or Activity";
const char kCaption[] = "Save as Deliverable or Activity";
const char kAdvisory[] = "This will create a new version of the Deliverable or Activity document.";
const char kDetailsCaption[] = "Deliverable or Activity details";
const char kValidationError[] = "Validation Error";

// Server errors of a load.
const int32_t kActivityMissing = static_cast<int32_t>(0x80040709);
// Compared in LoadAssignmentDetails' catch block; the number decides which custom word names the
// missing item.
const int32_t kDeliverableMissing = static_cast<int32_t>(0x8004070E);

// Status code 1: the item is marked completed (and, when routed, approved).
const int32_t kCompleted = 1;
// The workflow action permission asked for a deliverable and for an activity.
const int16_t kPermissionDeliverable = 1;
// First argument of the permission query. For an activity both permissions are asked, the
// deliverable one with the activity's parent deliverable id.
const int16_t kPermissionActivity = 2;
// The help context of the dialog.
const int32_t kHelpContext = 1;

// The layout of the two kinds of target, in twips.
struct Layout {
    int32_t changeTop, saveToHeight, versionTop, detailsTop, buttonsTop, formHeight;
};
const Layout kDeliverableLayout = {1050, 1575, 2240, 4520, 6525, 7875};
// The activity layout adds an Activity row: the Change button and the Save To frame move and grow
// by 400 twips, and everything below them moves by 500 (2240 to 2740, 7875 to 8375).
const Layout kActivityLayout = {1450, 1975, 2740, 5020, 7025, 8375};

std::string Text(const xml::Node& row, const char* column) {
    return CStrSafe(row.GetAttribute(column));
}
int32_t Number(const xml::Node& row, const char* column) {
    return CLngSafe(row.GetAttribute(column));
}
bool Flag(const xml::Node& row, const char* column) {
    return CBoolSafe(row.GetAttribute(column));
}

}  // namespace

frmSaveAssignment::frmSaveAssignment() : SaveDialogForm("frmSaveAssignment") {
    Caption = kCaption;

    lblAdvisory = Add<ui::Label>("lblAdvisory");
    // Replaced by kAdvisory with the item word once a target loads; with no server URL, this text
    // stays.
    lblAdvisory->Caption =
        "Saving to Vantora will create a new version of the Deliverable or Activity document.";

    AddSaveToFrame();
    lblDeliverable = Add<ui::Label>("lblDeliverable", SaveToFrame);
    lblDeliverable->Caption = "Deliverable";
    txtDeliverable = Add<ui::TextBox>("txtDeliverable", SaveToFrame);
    lblActivity = Add<ui::Label>("lblActivity", SaveToFrame);
    lblActivity->Caption = "Activity";
    txtActivity = Add<ui::TextBox>("txtActivity", SaveToFrame);
    // The target names are for display only; the target changes through cmdChange.
    for (ui::TextBox* box : {txtDeliverable, txtActivity})
        box->SetEnabled(false);
    AddChangeButton();

    VersionDetailsFrame = Add<ui::Frame>("VersionDetailsFrame");
    VersionDetailsFrame->Caption = "Version Details";
    lblAuthor = Add<ui::Label>("lblAuthor", VersionDetailsFrame);
    lblAuthor->Caption = "Author";
    txtAuthor = Add<ui::TextBox>("txtAuthor", VersionDetailsFrame);
    txtAuthor->MaxLength = 64;
    lblComments = Add<ui::Label>("lblComments", VersionDetailsFrame);
    lblComments->Caption = "Comments";
    txtComments = Add<ui::TextBox>("txtComments", VersionDetailsFrame);
    // Multi-line, so Enter should make a new line here; the focus handlers take the default-button
    // role off Save while the box has the focus.
    txtComments->MultiLine = true;
    txtComments->MaxLength = 1000;
    chkPublish = Add<ui::CheckBox>("chkPublish", VersionDetailsFrame);
    chkPublish->Caption = "Publish";

    AssignmentDetailsFrame = Add<ui::Frame>("AssignmentDetailsFrame");
    AssignmentDetailsFrame->Caption = "Deliverable or Activity Details";
    chkComplete = Add<ui::CheckBox>("chkComplete", AssignmentDetailsFrame);
    chkComplete->Caption = "Mark as Completed";
    lblNotes = Add<ui::Label>("lblNotes", AssignmentDetailsFrame);
    lblNotes->Caption = "Notes";
    txtNotes = Add<ui::TextBox>("txtNotes", AssignmentDetailsFrame);
    txtNotes->MultiLine = true;
    txtNotes->MaxLength = 1000;

    AddSaveButtons();
    StatusBar1 = Add<ui::StatusBar>("StatusBar1");
    StatusBar1->Style = ui::StatusBar::sbrSimple;
    StatusBar1->SimpleText = "Ready";

    // The design's tab order.
    const std::pair<ui::Control*, int16_t> tabOrder[] = {
        {lblAdvisory, 0},
        {txtAuthor, 1},
        {chkPublish, 2},
        {txtComments, 3},
        {chkComplete, 4},
        {txtNotes, 5},
        {cmdSave, 6},
        {cmdSaveAndSend, 7},
        {cmdCancel, 8},
        {cmdHelp, 9},
        {cmdChange, 10},
        {SaveToFrame, 11},
        {lblProject, 12},
        {lblDeliverable, 13},
        {lblActivity, 14},
        {txtProject, 15},
        {txtDeliverable, 16},
        {txtActivity, 17},
        {VersionDetailsFrame, 18},
        {lblAuthor, 19},
        {lblComments, 20},
        {AssignmentDetailsFrame, 21},
        {lblNotes, 23},
        {StatusBar1, 24},
    };
    for (const auto& [control, index] : tabOrder)
        control->SetTabIndex(index);

    cmdCancel->Click = [this] { cmdCancel_Click(); };
    cmdChange->Click = [this] { cmdChange_Click(); };
    cmdSave->Click = [this] { cmdSave_Click(); };
    cmdSaveAndSend->Click = [this] { cmdSaveAndSend_Click(); };
    cmdHelp->Click = [this] { cmdHelp_Click(); };
    // The handlers receive KeyCode by reference but leave it unchanged, so Ctrl+A still reaches
    // the box.
    txtAuthor->KeyDown = [this](int16_t& k, int16_t s) { txtAuthor_KeyDown(k, s); };
    txtComments->KeyDown = [this](int16_t& k, int16_t s) { txtComments_KeyDown(k, s); };
    txtNotes->KeyDown = [this](int16_t& k, int16_t s) { txtNotes_KeyDown(k, s); };
    txtComments->GotFocus = [this] { txtComments_GotFocus(); };
    txtComments->LostFocus = [this] { txtComments_LostFocus(); };
    txtNotes->GotFocus = [this] { txtNotes_GotFocus(); };
    txtNotes->LostFocus = [this] { txtNotes_LostFocus(); };
}

void frmSaveAssignment::Form_Load() {
    try {
        SetFormFonts(*this);
        // Private copies: cmdChange changes these, while the public fields keep what the caller
        // set.
        m_sServerURL = ServerURL;
        m_lProjectID = ProjectID;
        m_lDeliverableID = DeliverableID;
        m_lActivityID = ActivityID;
        m_bAutoPublish = AutomaticallySetPublishCheckbox;
        m_oApp = Application;
        m_oInspector = OutlookInspector;

        m_sProductWord = GetCustomName("Vantora");
        m_sDeliverableWord = GetCustomName("Deliverable");
        m_sActivityWord = GetCustomName("Activity");
        m_sStageWord = GetCustomName("Stage");
        m_sCompletedWord = GetCustomName("Completed");
        // DoubleAmpersands lets an & in a custom word show as itself instead of marking an access
        // key.
        lblDeliverable->Caption = DoubleAmpersands(m_sDeliverableWord);
        lblActivity->Caption = DoubleAmpersands(m_sActivityWord);
        chkComplete->Caption = "Mark as " + DoubleAmpersands(m_sCompletedWord);

        // Only a proof that the server answers with a user id (a whole number); the load asks
        // for the id again.
        com::CLng(com::Variant(ops::GetUserID(m_sServerURL)));
        m_bClientEvents = AreClientEventsEnabled(m_oApp);
        chkPublish->SetValue(m_bAutoPublish ? ui::CheckBox::vbChecked : ui::CheckBox::vbUnchecked);
        m_bMailProgram = IsOutlookDefaultMailClient();
        // With an empty server URL, no target is loaded and the captions keep the constructor's
        // texts.
        if (!m_sServerURL.empty())
            LoadAssignmentDetails();
        UnloadBusyForm();
    } catch (...) {
        HandleError();
        // A failed load hides the dialog; an error raised by Hide itself is ignored.
        com::IgnoreErrors([&] { Hide(); });
        return;
    }
    MakeHostInteractive(m_oApp);
}

void frmSaveAssignment::ApplyLayout(bool bActivity) {
    const Layout& l = bActivity ? kActivityLayout : kDeliverableLayout;
    txtActivity->SetVisible(bActivity);
    lblActivity->SetVisible(bActivity);
    cmdChange->Top = l.changeTop;
    SaveToFrame->Height = l.saveToHeight;
    VersionDetailsFrame->Top = l.versionTop;
    AssignmentDetailsFrame->Top = l.detailsTop;
    for (ui::CommandButton* b : {cmdSave, cmdSaveAndSend, cmdCancel, cmdHelp})
        b->Top = l.buttonsTop;
    Height = l.formHeight;
}

void frmSaveAssignment::LoadAssignmentDetails() {
    // Stays false unless the rules pass; every way out of the load reaches the check at the end.
    bool allowed = false;
    try {
        MousePointer = ui::vbHourglass;
        Refresh();

        const std::string bothWords = m_sDeliverableWord + " or " + m_sActivityWord;
        // Item word examples: project 0 gives both words; project 5 with activity 9 gives the
        // activity word; project 5, deliverable 3 and activity 0 give the deliverable word;
        // project 5 with both ids 0 gives both words.
        if (m_lProjectID < 1)
            m_sItemWord = bothWords;
        else if (m_lActivityID >= 1)
            m_sItemWord = m_sActivityWord;
        else if (m_lDeliverableID >= 1)
            m_sItemWord = m_sDeliverableWord;
        else
            m_sItemWord = bothWords;

        AssignmentFacts facts;
        // Team membership is asked only for a real project; otherwise TeamMember keeps the value
        // AssignmentFacts starts it with.
        if (m_lProjectID >= 1)
            facts.TeamMember = CBoolSafe(ops::IsProjectTeamMember(m_sServerURL, m_lProjectID));

        // The caption and the two labels are rewritten on every load, so a change of target also
        // changes their item word.
        Caption = ReplaceAll(kCaption, kDefaultItemWords, m_sItemWord);
        lblAdvisory->Caption =
            DoubleAmpersands(ReplaceAll(kAdvisory, kDefaultItemWords, m_sItemWord));
        AssignmentDetailsFrame->Caption =
            DoubleAmpersands(ReplaceAll(kDetailsCaption, kDefaultItemWords, m_sItemWord));

        // The user id is asked for again here, besides the check in Form_Load, and becomes part of
        // the facts.
        facts.UserID = com::CLng(com::Variant(ops::GetUserID(m_sServerURL)));
        const std::string userName = Text(ops::FirstRow(ops::GetUser(m_sServerURL)), "Name");

        bool completeAllowed = true;
        int32_t parentDeliverableID = 0;
        xml::Node row;
        // Activity ids of 1 or more take the activity branch; the same test picks the upload call
        // in Save.
        facts.IsActivity = m_lActivityID >= 1;
        if (facts.IsActivity) {
            ops::Document answer = ops::GetProjectActivity(m_sServerURL, m_lActivityID);
            row = ops::FirstRow(answer);
            txtProject->SetText(Text(row, "ProjectName"));
            txtDeliverable->SetText(Text(row, "DeliverableName"));
            m_sActivityName = Text(row, "ActivityName");
            Text(row, "ActivityDescription");  // read, not shown
            m_lOwnerID = Number(row, "ActivityOwnerID");
            m_lStatusCode = Number(row, "ActivityStatusCode");
            m_sNotes = Text(row, "ActivityStatusNote");
            parentDeliverableID = Number(row, "DeliverableID");
            if (m_lOwnerID != 0)
                facts.OwnerName = Text(row, "ActivityOwner");
            facts.TeamLeaderID = Number(row, "ProjectTeamLeaderID");
            facts.DeliverableState = Number(row, "DeliverableWorkflowState");
            facts.ActivityState = Number(row, "WorkflowState");
            // A workflow, or an activity workflow state of 1, locks Mark as for an activity.
            if (Flag(row, "HasWorkflow") || facts.ActivityState == 1)
                completeAllowed = false;
            txtActivity->SetText(m_sActivityName);
            ApplyLayout(true);
            facts.WorkflowRequiresActivities = Flag(row, "WorkflowRequireActivitiesComplete");
            facts.DeliverablePermission = CLngSafe(ops::CheckActiveWorkflowActionOwnerPermissions(
                m_sServerURL, kPermissionDeliverable, parentDeliverableID));
            facts.ActivityPermission = CLngSafe(ops::CheckActiveWorkflowActionOwnerPermissions(
                m_sServerURL, kPermissionActivity, m_lActivityID));
        } else {
            ops::Document answer = ops::GetProjectDeliverable(m_sServerURL, m_lDeliverableID);
            row = ops::FirstRow(answer);
            txtProject->SetText(Text(row, "ProjectName"));
            // The server's deliverable id replaces the one the request used, and later saves use
            // it.
            m_lDeliverableID = Number(row, "DeliverableID");
            m_sDeliverableName = Text(row, "DeliverableName");
            m_sNotes = Text(row, "StatusComment");
            m_lStatusCode = Number(row, "StatusCode");
            m_lOwnerID = Number(row, "OwnerID");
            if (m_lOwnerID != 0)
                facts.OwnerName = Text(row, "OwnerName");
            facts.TeamLeaderID = Number(row, "TeamLeaderID");
            // For a deliverable, a routing type other than 1, a workflow state of 1 or a workflow
            // each lock Mark as.
            if (Number(row, "RoutingTypeID") != 1)
                completeAllowed = false;
            facts.DeliverableState = Number(row, "WorkflowState");
            if (facts.DeliverableState == 1 || Flag(row, "HasWorkflow"))
                completeAllowed = false;
            txtDeliverable->SetText(m_sDeliverableName);
            ApplyLayout(false);
            facts.DeliverablePermission = CLngSafe(ops::CheckActiveWorkflowActionOwnerPermissions(
                m_sServerURL, kPermissionDeliverable, m_lDeliverableID));
        }
        // These columns carry the same names in both answers, so they are read from whichever row
        // was loaded.
        facts.Closed = Flag(row, "Closed");
        facts.StageLocked = Flag(row, "StageLocked");
        facts.OnlineForm = Flag(row, "IsWebDoc");
        facts.RoutingType = Number(row, "RoutingTypeID");
        facts.ReAuthentication = Flag(row, "AuthenticationRequired");
        facts.EnRoute = Flag(row, "EnRoute");
        facts.StatusCode = m_lStatusCode;
        facts.OwnerID = m_lOwnerID;

        AssignmentWords words{m_sProductWord, m_sStageWord, GetCustomName("Deliverable"),
                              m_sItemWord};
        // The two queries capture locals by reference and are valid only during this call;
        // parentDeliverableID stays 0 on the deliverable branch.
        AssignmentQueries queries{
            [&] {
                return Number(
                    ops::FirstRow(ops::GetProjectDeliverable(m_sServerURL, parentDeliverableID)),
                    "OwnerID");
            },
            [&] { return ManagesProject(facts.UserID); },
        };
        std::optional<std::string> refusal = CheckAssignmentRules(facts, words, queries);
        // A refusal disables both buttons before its reason is shown; allowed stays false, so the
        // end repeats the same AfterLoad.
        if (refusal) {
            SaveButtons{cmdSave, cmdSaveAndSend}.AfterLoad(false, m_bMailProgram);
            ui::MsgBox(*refusal, ui::vbOKOnly | ui::vbExclamation, AppTitle());
        } else {
            // The server's notes go through WithCRLF for the multi-line box.
            txtNotes->SetText(WithCRLF(m_sNotes));
            txtAuthor->SetText(userName);
            // A completed item shows checked and locked; otherwise the box shows unchecked and is
            // enabled only when no workflow or routing rule above locked it.
            if (m_lStatusCode == kCompleted) {
                chkComplete->SetValue(ui::CheckBox::vbChecked);
                chkComplete->SetEnabled(false);
            } else {
                chkComplete->SetValue(ui::CheckBox::vbUnchecked);
                chkComplete->SetEnabled(completeAllowed);
            }
            // Kept so that EnableControls can restore the box after a save has re-enabled every
            // input.
            m_bCompleteUnlocked = chkComplete->Enabled();
            allowed = true;
            SaveButtons{cmdSave, cmdSaveAndSend}.AfterLoad(true, m_bMailProgram);
        }
    } catch (const com::Error& e) {
        // Either missing-item number gets a message naming the item word and the server, and a
        // failure of that message box is ignored. Other COM errors go to HandleError with their
        // details.
        if (e.Number() == kActivityMissing || e.Number() == kDeliverableMissing) {
            const std::string& word =
                e.Number() == kActivityMissing ? m_sActivityWord : m_sDeliverableWord;
            com::IgnoreErrors([&] {
                ui::MsgBox("The " + word + " does not exist on '" + m_sServerURL + "'.",
                           ui::vbOKOnly | ui::vbCritical, kValidationError);
            });
        } else {
            HandleError(e);
        }
    } catch (...) {
        HandleError();
    }
    // The dialog's state names this target now: whatever stopped the load, no save may go to
    // it.
    if (!allowed)
        SaveButtons{cmdSave, cmdSaveAndSend}.AfterLoad(false, m_bMailProgram);
    // The pointer returns to the default whatever happened, including after a refusal.
    MousePointer = ui::vbDefault;
}

bool frmSaveAssignment::ManagesProject(int32_t userID) {
    // Only a role row with RoleID "1" leads to the manage-access query, and the first such row
    // decides; with no such row the answer is false.
    ops::Document roles = ops::GetUserRoles(m_sServerURL, userID);
    for (const xml::Node& role : roles->SelectNodes("//z:row")) {
        if (Text(role, "RoleID") == "1")
            return CBoolSafe(ops::CheckUserManageAccess(m_sServerURL, m_lProjectID));
    }
    return false;
}

void frmSaveAssignment::cmdCancel_Click() {
    try {
        // Cancel hides the form without unloading it, so the loaded state stays in the object.
        Hide();
    } catch (...) {
        HandleError();
    }
}

void frmSaveAssignment::cmdChange_Click() {
    // Declared outside the try block so the chooser is unloaded after an error too.
    std::shared_ptr<frmSaveTo> chooser;
    try {
        chooser = std::make_shared<frmSaveTo>();
        chooser->ServerURL = m_sServerURL;
        chooser->DeliverableID = m_lDeliverableID;
        chooser->ActivityID = m_lActivityID;
        chooser->Show(ui::vbModal);
        // Reloads only when the server, deliverable or activity differs; picking the same target
        // again leaves the dialog as it was. The project id is taken along but not compared.
        if (chooser->ServerURL != m_sServerURL || chooser->ActivityID != m_lActivityID ||
            chooser->DeliverableID != m_lDeliverableID) {
            m_sServerURL = chooser->ServerURL;
            m_lProjectID = chooser->ProjectID;
            m_lDeliverableID = chooser->DeliverableID;
            m_lActivityID = chooser->ActivityID;
            // The reload sets the save buttons for the new target; a failed or refused load leaves
            // them disabled.
            LoadAssignmentDetails();
        }
    } catch (...) {
        HandleError();
    }
    if (chooser)
        com::IgnoreErrors([&] { chooser->Unload(); });
}

void frmSaveAssignment::EnableControls(bool bEnable) {
    // chkComplete follows bEnable here like every other input, and the line below corrects it when
    // enabling.
    EnableInputs(*this,
                 {cmdSave, cmdCancel, cmdHelp, cmdChange, chkComplete, chkPublish, txtAuthor,
                  txtComments, txtNotes},
                 cmdSaveAndSend, bEnable);
    // "Mark as" comes back as the load left it: locked for a completed item or a workflow.
    if (bEnable)
        chkComplete->SetEnabled(m_bCompleteUnlocked);
}

bool frmSaveAssignment::Save(std::shared_ptr<SavedFileCopy>* mailCopy) {
    // For an item already marked completed, the user is asked first; Cancel hides the dialog and
    // nothing is saved.
    if (m_lStatusCode == kCompleted) {
        int32_t answer = ui::MsgBox("Document has been marked as " + m_sCompletedWord +
                                        ". Do you want to upload a new version?",
                                    ui::vbOKCancel | ui::vbInformation, AppTitle());
        if (answer == ui::vbCancel) {
            Hide();
            return false;
        }
    }

    const std::string start = RefusalStart(m_sProductWord);
    SaveJob job;
    job.Form = this;
    job.StatusBar = StatusBar1;
    job.EnableControls = [this](bool b) { EnableControls(b); };
    job.Application = m_oApp;
    job.OutlookInspector = m_oInspector;
    job.ClientEvents = m_bClientEvents;
    // The related-document and gate-document ids are 0 for this dialog.
    job.Target = {m_sServerURL, m_lProjectID, m_lDeliverableID, m_lActivityID, 0, 0};
    job.Record = [this](const std::string& uploadName) {
        // A checked box, or any other value that is not unchecked, marks the item completed for
        // this record, and kCompleted goes to the server as StatusCode.
        if (chkComplete->Value() != ui::CheckBox::vbUnchecked)
            m_lStatusCode = kCompleted;  // never set back: a failed save keeps it
        // The trimmed notes are kept in m_sNotes as well as sent to the server.
        m_sNotes = Trim(txtNotes->Text());
        const bool activity = m_lActivityID >= 1;
        // ItemID takes the activity id for an activity and the deliverable id otherwise, matching
        // the upload call chosen below.
        ops::UploadAndUpdateParams p{
            .HostName = m_oApp->Name(),
            .ProjectID = m_lProjectID,
            .ItemID = activity ? m_lActivityID : m_lDeliverableID,
            .UploadName = uploadName,
            .Author = Trim(txtAuthor->Text()),
            .Comments = Trim(txtComments->Text()),
            .Publish = chkPublish->Value(),
            .StatusCode = m_lStatusCode,
            .Notes = m_sNotes,
        };
        return activity ? ops::ActivityUploadAndUpdate(m_sServerURL, p)
                        : ops::DeliverableUploadAndUpdate(m_sServerURL, p);
    };
    // Unlike the other messages, this one does not begin with RefusalStart; both custom words are
    // substituted into it.
    const std::string reauthentication = ReplaceAll(
        ReplaceAll("Documents that require user re-authentication for creating new versions "
                   "must be uploaded using the Deliverable detail page in Vantora.",
                   "Deliverable", GetCustomName("Deliverable")),
        "Vantora", GetCustomName("Vantora"));
    const int32_t warning = ui::vbOKOnly | ui::vbExclamation;
    // Server error numbers that RunSave explains with these texts; any other number goes to
    // HandleError through ReportSaveError.
    job.ErrorMessages = {
        {static_cast<int32_t>(0x8004C6A3), start + " because you are not the owner.", warning},
        {static_cast<int32_t>(0x8004C6A4), start + " because the project is closed.", warning},
        {static_cast<int32_t>(0x8004C6A5),
         start + ReplaceAll(" because the project Stage is locked.", "Stage", m_sStageWord),
         warning},
        {static_cast<int32_t>(0x8004C6A6),
         start + " because the document is currently being routed.", warning},
        {static_cast<int32_t>(0x8004C6A7), start + " because the document was routed and approved.",
         warning},
        {static_cast<int32_t>(0x8004C6A9), reauthentication, warning},
    };
    // A copy is asked for only when the caller passes somewhere to keep it, which only Save & Send
    // does.
    job.CopyForMail = mailCopy != nullptr;

    SaveResult result = RunSave(job);
    // MailCopy is null unless the save was recorded, because RunSave drops it otherwise.
    if (mailCopy)
        *mailCopy = result.MailCopy;
    return result.Outcome == SaveOutcome::Recorded;
}

void frmSaveAssignment::cmdSave_Click() {
    try {
        // The outcome is ignored here because RunSave has already told the user.
        Save(nullptr);
    } catch (...) {
        HandleError();
    }
}

void frmSaveAssignment::cmdSaveAndSend_Click() {
    try {
        std::shared_ptr<SavedFileCopy> copy;
        // False covers the confirmation's Cancel, a refusal and a failure, each already shown to
        // the user, so no mail is composed.
        if (!Save(&copy))
            return;
        NotificationMail mail;
        mail.ProjectID = m_lProjectID;
        mail.ServerURL = m_sServerURL;
        // Texts runs inside ComposeNotificationMail, after the recipients are set; it asks the
        // server for the latest version so the mail names the server's latest version and its
        // date.
        mail.Texts = [this](std::string& subject, std::string& body) {
            GetLatestVersionInfo();
            const bool activity = m_lActivityID != 0;
            const int32_t type = activity ? kNotifyActivity : kNotifyDeliverable;
            const std::string name = activity ? txtActivity->Text() : txtDeliverable->Text();
            const int32_t id = activity ? m_lActivityID : m_lDeliverableID;
            subject = BuildNotificationSubject(type, name, m_sLatestVersion, m_sLatestVersionDate,
                                               txtProject->Text());
            body = BuildNotificationBody(type, id, name, m_sLatestVersion, m_sLatestVersionDate,
                                         m_lProjectID, txtProject->Text(), m_sServerURL);
        };
        mail.Attachment = copy;
        mail.Modal = false;  // the mail window stays open while the dialog goes
        // ComposeNotificationMail reports its own errors and never raises, so the catch below
        // never sees a mail failure.
        ComposeNotificationMail(mail);
    } catch (...) {
        HandleError();
    }
}

void frmSaveAssignment::cmdHelp_Click() {
    ShowHelpContext(kHelpContext);
}

// An activity's version comes from its version details document and a deliverable's from its row.
// The two date strings are parsed with different formats, and FormatMailDate then turns either one
// into the mail's form.
void frmSaveAssignment::GetLatestVersionInfo() {
    com::Variant date;
    if (m_lActivityID != 0) {
        ops::Document details = ops::GetMultiVersionDetailsAsXML(m_sServerURL, m_lActivityID);
        xml::Node latest = details->SelectSingleNode("//prj:version[@vtype='latest']");
        // A missing latest-version element raises an object-not-set error, which reaches
        // ComposeNotificationMail's report.
        if (!latest)
            com::Raise(com::kObjectVariableNotSet);
        m_sLatestVersion = com::CStr(latest.GetAttribute("vnum"));
        date = ParseDateString(com::CStr(latest.GetAttribute("cdate")), kDateFormatUS, "/");
    } else {
        xml::Node row = ops::FirstRow(ops::GetProjectDeliverable(m_sServerURL, m_lDeliverableID));
        m_sLatestVersion = com::CStr(row.GetAttribute("Version"));
        date = ParseDateString(com::CStr(row.GetAttribute("Date")), kDateFormatUSTime, "/");
    }
    m_sLatestVersionDate = FormatMailDate(date);
}

// Each of the three boxes selects all of its own text on Ctrl+A.
void frmSaveAssignment::txtAuthor_KeyDown(int16_t& KeyCode, int16_t Shift) {
    SelectAllOnCtrlA(*txtAuthor, KeyCode, Shift);
}
void frmSaveAssignment::txtComments_KeyDown(int16_t& KeyCode, int16_t Shift) {
    SelectAllOnCtrlA(*txtComments, KeyCode, Shift);
}
void frmSaveAssignment::txtNotes_KeyDown(int16_t& KeyCode, int16_t Shift) {
    SelectAllOnCtrlA(*txtNotes, KeyCode, Shift);
}
// While either multi-line box has the focus, Enter types a new line instead of pressing Save.
void frmSaveAssignment::txtComments_GotFocus() {
    EnterStartsNewLine(*cmdSave, true);
}
void frmSaveAssignment::txtComments_LostFocus() {
    EnterStartsNewLine(*cmdSave, false);
}
void frmSaveAssignment::txtNotes_GotFocus() {
    EnterStartsNewLine(*cmdSave, true);
}
void frmSaveAssignment::txtNotes_LostFocus() {
    EnterStartsNewLine(*cmdSave, false);
}

}  // namespace wiro
