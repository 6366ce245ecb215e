/*
 * Saves the open document as a new version of one gate document of a project. Form_Load copies the
 * public properties into members once, reads the server's custom words and flags, and, when a
 * server is set, has LoadGateDocumentDetails run LoadAndDecide, which asks the server for the
 * user, the team membership, the update right and the gate document's row and then applies the
 * permission rules; a load that is not allowed leaves both save buttons disabled. Change opens the
 * target chooser and reloads only when the server or gate document changed. Save and Save & Send
 * hand a SaveJob to RunSave, whose MayUpload and Record callbacks check the target and record the
 * upload, and Save & Send then composes a non-modal team mail carrying the copy of the bytes sent.
 */
#include "Dialogs/frmSaveGateDoc.h"

#include "Common/CCustomNames.h"
#include "Common/ClientAddinCommonFunctions.h"
#include "Common/DateStrings.h"
#include "Common/ErrorHandling.h"
#include "Common/Globals.h"
#include "Common/ServerOperations.h"
#include "Common/WebService.h"
#include "Dialogs/ClientEvents.h"
#include "Dialogs/DialogText.h"
#include "Dialogs/NotificationMail.h"
#include "Dialogs/SaveDialogSteps.h"
#include "Dialogs/frmSaveTo.h"
#include "platform/com/error.h"
#include "platform/ui/dialogs.h"

namespace wiro {

namespace {

// LoadAndDecide replaces "Gate Document" in this caption with the server's custom word.
const char kCaption[] = "Save as Gate Document";
// The server's custom word for the gate document is appended to this start to form the advisory.
const char kAdvisoryStart[] = "This will create a new version of the ";
// The gate document does not exist on the server (load).
const int32_t kGateDocumentNotFound = static_cast<int32_t>(0x80040709);
// The recording call's refusals.
const int32_t kNotTheOwner = static_cast<int32_t>(0x8004C6A3);
// Together with kNotTheOwner, SaveErrors maps this number to the message shown when recording is
// refused.
const int32_t kProjectClosed = static_cast<int32_t>(0x8004C6A4);
const int32_t kHelpContext = 6;

}  // namespace

// Builds the controls in their frames and wires their handlers; no server is asked before
// Form_Load.
frmSaveGateDoc::frmSaveGateDoc() : SaveDialogForm("frmSaveGateDoc") {
    Caption = kCaption;

    AddSaveToFrame();
    lblGate = Add<ui::Label>("lblGate", SaveToFrame);
    lblGate->Caption = "Gate";
    txtGate = Add<ui::TextBox>("txtGate", SaveToFrame);
    // Gate and gate document names are filled by a load and cannot be typed.
    txtGate->SetEnabled(false);
    lblGateDocument = Add<ui::Label>("lblGateDocument", SaveToFrame);
    lblGateDocument->Caption = "Gate Document";
    txtGateDocument = Add<ui::TextBox>("txtGateDocument", SaveToFrame);
    txtGateDocument->SetEnabled(false);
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
    txtComments->MultiLine = true;
    txtComments->MaxLength = 1000;
    chkPublish = Add<ui::CheckBox>("chkPublish", VersionDetailsFrame);
    chkPublish->Caption = "Publish";

    AddSaveButtons();
    lblAdvisory = Add<ui::Label>("lblAdvisory");
    lblAdvisory->Caption = "This will create a new version of the Gate Document.";
    StatusBar1 = Add<ui::StatusBar>("StatusBar1");
    StatusBar1->SimpleText = "Ready";

    // Author gets tab index 0, so the version inputs come first and the target fields follow the
    // buttons.
    txtAuthor->SetTabIndex(0);
    txtComments->SetTabIndex(1);
    chkPublish->SetTabIndex(2);
    cmdSave->SetTabIndex(3);
    cmdSaveAndSend->SetTabIndex(4);
    cmdCancel->SetTabIndex(5);
    cmdHelp->SetTabIndex(6);
    txtProject->SetTabIndex(7);
    cmdChange->SetTabIndex(8);
    txtGate->SetTabIndex(9);
    txtGateDocument->SetTabIndex(10);
    VersionDetailsFrame->SetTabIndex(12);
    lblComments->SetTabIndex(13);
    lblAuthor->SetTabIndex(14);
    SaveToFrame->SetTabIndex(15);
    lblGateDocument->SetTabIndex(16);
    lblGate->SetTabIndex(17);
    lblProject->SetTabIndex(18);
    lblAdvisory->SetTabIndex(19);

    cmdSaveAndSend->Click = [this] { cmdSaveAndSend_Click(); };
    cmdCancel->Click = [this] { cmdCancel_Click(); };
    cmdChange->Click = [this] { cmdChange_Click(); };
    cmdSave->Click = [this] { cmdSave_Click(); };
    cmdHelp->Click = [this] { cmdHelp_Click(); };
    txtAuthor->KeyDown = [this](int16_t& KeyCode, int16_t Shift) {
        SelectAllOnCtrlA(*txtAuthor, KeyCode, Shift);
    };
    txtComments->KeyDown = [this](int16_t& KeyCode, int16_t Shift) {
        SelectAllOnCtrlA(*txtComments, KeyCode, Shift);
    };
    // True on focus and false on losing it, so the change to cmdSave lasts only while Comments has
    // focus.
    txtComments->GotFocus = [this] { EnterStartsNewLine(*cmdSave, true); };
    txtComments->LostFocus = [this] { EnterStartsNewLine(*cmdSave, false); };
}

// Any error is reported and hides the dialog; in that case the busy form is not unloaded and the
// host is not made interactive here.
void frmSaveGateDoc::Form_Load() {
    try {
        SetFormFonts(*this);
        m_sServerURL = ServerURL;
        m_lProjectID = ProjectID;
        m_lGateDocumentID = GateDocumentID;
        m_bAutoPublish = AutomaticallySetPublishCheckbox;
        m_oApp = Application;
        m_oInspector = OutlookInspector;

        m_sProductWord = GetCustomName("Vantora");
        m_sGateDocumentWord = GetCustomName("Gate Document");
        // DoubleAmpersands keeps an "&" in a custom word from being shown as an access key marker.
        lblGateDocument->Caption = DoubleAmpersands(m_sGateDocumentWord);
        lblGate->Caption = DoubleAmpersands(GetCustomName("Gate"));

        m_bClientEvents = AreClientEventsEnabled(m_oApp);
        chkPublish->SetValue(m_bAutoPublish ? ui::CheckBox::vbChecked : ui::CheckBox::vbUnchecked);
        m_bOutlookIsMailClient = IsOutlookDefaultMailClient();

        // With an empty ServerURL no server call is made and the fields stay empty.
        if (!m_sServerURL.empty())
            LoadGateDocumentDetails();
        UnloadBusyForm();
        MakeHostInteractive(m_oApp);
    } catch (...) {
        HandleError();
        Hide();
    }
}

// Every exception leaves allowed false: a missing gate document gets a validation message, a web
// service error its own description, and any other error goes to HandleError.
void frmSaveGateDoc::LoadGateDocumentDetails() {
    bool allowed = false;
    try {
        allowed = LoadAndDecide();
    } catch (const com::Error& e) {
        if (e.Number() == kGateDocumentNotFound)
            ui::MsgBox("The " + m_sGateDocumentWord + " does not exist on '" + m_sServerURL + "'.",
                       ui::vbCritical, "Validation Error");
        else if (e.Number() == kWebServiceError)
            ui::MsgBox(e.Description(), ui::vbCritical, AppTitle());
        else
            HandleError(e);
    } catch (...) {
        HandleError();
    }
    // A load that does not end with the upload allowed leaves no save button enabled, also
    // when a previous load had allowed another target.
    SaveButtons{cmdSave, cmdSaveAndSend}.AfterLoad(allowed, m_bOutlookIsMailClient);
    MousePointer = ui::vbDefault;
}

// Returns true only when the user passes the membership check and neither the owner/update rule
// nor the closed-project rule refuses; the server calls raise on failure.
bool frmSaveGateDoc::LoadAndDecide() {
    MousePointer = ui::vbHourglass;
    // Refresh lets the hourglass appear before the slow server calls.
    Refresh();

    // A user id that is no number is an error of the load.
    m_lUserID = com::CLng(com::Variant(ops::GetUserID(m_sServerURL)));
    m_bTeamMember = CBoolSafe(com::Variant(ops::IsProjectTeamMember(m_sServerURL, m_lProjectID)));
    // Asked even when the gate document id is 0, before the id is checked.
    m_bCanUpdate = CBoolSafe(com::Variant(ops::UserCanUpdate(m_sServerURL, m_lGateDocumentID)));

    // With an id of 0 or less no row is read, so the text boxes and owner fields keep what an
    // earlier load set.
    if (m_lGateDocumentID > 0) {
        xml::Node row =
            ops::FirstRow(ops::GetProjectGateDocument(m_sServerURL, m_lGateDocumentID, m_lUserID));
        txtProject->SetText(CStrSafe(row.GetAttribute("ProjectName")));
        m_sProjectName = txtProject->Text();
        txtGateDocument->SetText(CStrSafe(row.GetAttribute("Name")));
        m_bClosed = CBoolSafe(row.GetAttribute("ProjectClosed"));
        txtGate->SetText(CStrSafe(row.GetAttribute("GateName")));
        m_sStatusComment = CStrSafe(row.GetAttribute("StatusComment"));
        m_lOwnerID = CLngSafe(row.GetAttribute("GateOwnerID"));
        // The owner name is read only when the row names an owner, so an ownerless item gets the
        // "has no owner" refusal.
        m_sOwnerName = m_lOwnerID != 0 ? CStrSafe(row.GetAttribute("OwnerName")) : "";
    }
    // For example user 42 and GateOwnerID 42 make the user the owner, which passes the refusal
    // rule even without the update right.
    m_bOwner = m_lOwnerID == m_lUserID;
    m_sItemWord = m_sGateDocumentWord;

    // Membership is checked only for a real project; an outsider is neither team member nor owner
    // nor allowed to update.
    if (m_lProjectID >= 1 && IsOutsider()) {
        ui::MsgBox(MembershipMessage(), ui::vbCritical, AppTitle());
        return false;
    }

    Caption = ReplaceAll(kCaption, "Gate Document", m_sGateDocumentWord);
    lblAdvisory->Caption = DoubleAmpersands(kAdvisoryStart + m_sGateDocumentWord);
    const std::string userName =
        CStrSafe(ops::FirstRow(ops::GetUser(m_sServerURL)).GetAttribute("Name"));

    std::string refusal;
    // Ownership is tested before the closed flag, so a non-owner without the update right on a
    // closed project is told about the owner, not the closure.
    if (!m_bOwner && !m_bCanUpdate) {
        refusal = m_sOwnerName.empty()
                      ? " because the " + m_sItemWord + " has no owner."
                      : " because the " + m_sItemWord + " is owned by " + m_sOwnerName + ".";
    } else if (m_bClosed) {
        refusal = " because the project is closed.";
    }
    if (!refusal.empty()) {
        // The buttons go grey before the user reads why.
        SaveButtons{cmdSave, cmdSaveAndSend}.AfterLoad(false, m_bOutlookIsMailClient);
        ui::MsgBox(RefusalStart(m_sProductWord) + refusal, ui::vbExclamation, AppTitle());
        return false;
    }
    // The user's name is fetched before the rules but fills Author only on an allowed load.
    txtAuthor->SetText(userName);
    return true;
}

bool frmSaveGateDoc::IsOutsider() const {
    return !m_bTeamMember && !m_bOwner && !m_bCanUpdate;
}

std::string frmSaveGateDoc::MembershipMessage() const {
    return RefusalStart(m_sProductWord) + " because you are not a member of the project team.";
}

// RunSave uses these pairs to turn the recording call's error numbers into a message and icon.
std::vector<SaveErrorMessage> frmSaveGateDoc::SaveErrors() const {
    return {
        {kNotTheOwner, RefusalStart(m_sProductWord) + " because you are not the owner.",
         ui::vbExclamation},
        {kProjectClosed,
         "The project '" + m_sProjectName + "' is closed and no longer active.\r\n\r\n" +
             "Please click the Change button to select another project.\r\n\r\n" +
             "Your document has not been saved.",
         ui::vbExclamation},
    };
}

// Save passes recheckMembership true and no mailCopy; Save & Send passes false and a slot for the
// copy.
bool frmSaveGateDoc::SaveDocument(bool recheckMembership,
                                  std::shared_ptr<SavedFileCopy>* mailCopy) {
    SaveJob job;
    job.Form = this;
    job.StatusBar = StatusBar1;
    job.EnableControls = [this](bool bEnable) { EnableControls(bEnable); };
    job.Application = m_oApp;
    job.OutlookInspector = m_oInspector;
    job.ClientEvents = m_bClientEvents;
    job.Target = {
        .ServerURL = m_sServerURL, .ProjectID = m_lProjectID, .GateDocumentID = m_lGateDocumentID};
    job.MayUpload = [this, recheckMembership] {
        // Every save names a gate document: without one nothing is written or sent.
        if (m_lGateDocumentID < 1) {
            ui::MsgBox(
                RefusalStart(m_sProductWord) + " because no " + m_sGateDocumentWord + " is chosen.",
                ui::vbExclamation, AppTitle());
            return false;
        }
        // The recheck uses the flags kept from the last load; no new server call is made.
        if (recheckMembership && IsOutsider()) {
            ui::MsgBox(MembershipMessage(), ui::vbCritical, AppTitle());
            return false;
        }
        return true;
    };
    // Author, comments and publish are read from the controls when Record runs, with the texts
    // trimmed.
    job.Record = [this](const std::string& uploadName) {
        return ops::GateDocumentUploadAndUpdate(m_sServerURL,
                                                {.HostDefaultValue = m_oApp->Name(),
                                                 .ProjectID = m_lProjectID,
                                                 .GateDocumentID = m_lGateDocumentID,
                                                 .UploadName = uploadName,
                                                 .Author = Trim(txtAuthor->Text()),
                                                 .Comments = Trim(txtComments->Text()),
                                                 .Publish = chkPublish->Value(),
                                                 .StatusComment = m_sStatusComment});
    };
    job.ErrorMessages = SaveErrors();
    // The bytes are copied only when the caller gave a slot to receive them.
    job.CopyForMail = mailCopy != nullptr;

    SaveResult result = RunSave(job);
    // The copy is handed back whatever the outcome; callers decide by the return value.
    if (mailCopy)
        *mailCopy = result.MailCopy;
    // Any outcome other than Recorded, including a refusal in MayUpload, yields false.
    return result.Outcome == SaveOutcome::Recorded;
}

void frmSaveGateDoc::cmdSave_Click() {
    try {
        // The result is not needed here.
        SaveDocument(true);
    } catch (...) {
        HandleError();
    }
}

void frmSaveGateDoc::cmdSaveAndSend_Click() {
    try {
        // The button is enabled only by a load that allowed the upload.
        std::shared_ptr<SavedFileCopy> copy;
        // No mail is composed unless the version was recorded.
        if (!SaveDocument(false, &copy))
            return;
        NotificationMail mail;
        mail.ProjectID = m_lProjectID;
        mail.ServerURL = m_sServerURL;
        mail.Attachment = copy;
        mail.Modal = false;
        // The texts are built by asking the server again, so they name the version just recorded.
        mail.Texts = [this](std::string& subject, std::string& body) {
            GetLatestVersionInfo();
            subject = BuildGateDocNotificationSubject(txtGateDocument->Text(), m_sLatestVersion,
                                                      m_sLatestVersionDate, txtProject->Text(),
                                                      txtGate->Text());
            body = BuildGateDocNotificationBody(
                m_lGateDocumentID, txtGateDocument->Text(), m_sLatestVersion, m_sLatestVersionDate,
                m_lProjectID, txtProject->Text(), m_sServerURL, txtGate->Text());
        };
        ComposeNotificationMail(mail);
    } catch (...) {
        HandleError();
    }
}

void frmSaveGateDoc::GetLatestVersionInfo() {
    xml::Node row =
        ops::FirstRow(ops::GetProjectGateDocument(m_sServerURL, m_lGateDocumentID, m_lUserID));
    // Both columns must be there: a missing one is an error of the mail.
    m_sLatestVersion = com::CStr(row.GetAttribute("LatestVersion"));
    // The upload time is parsed with the UTC format and "/" separator and then reformatted for the
    // mail text.
    m_sLatestVersionDate = FormatMailDate(ParseDateString(
        com::CStr(row.GetAttribute("LatestVersionUploadedOn")), kDateFormatUTC, "/"));
}

void frmSaveGateDoc::cmdChange_Click() {
    // Created before the try so the Unload at the end runs even when showing or reloading raises.
    auto chooser = std::make_shared<frmSaveTo>();
    try {
        chooser->ServerURL = m_sServerURL;
        chooser->GateDocumentID = m_lGateDocumentID;
        // Only the gate document id is passed; deliverable and activity are cleared for the gate
        // document mode.
        chooser->DeliverableID = 0;
        chooser->ActivityID = 0;
        chooser->DialogType = frmSaveTo::kGateDocument;
        chooser->Show(ui::vbModal);
        // Choosing the same server and gate document changes nothing, not even the project id.
        if (chooser->ServerURL != m_sServerURL || chooser->GateDocumentID != m_lGateDocumentID) {
            m_sServerURL = chooser->ServerURL;
            m_lProjectID = chooser->ProjectID;
            m_lGateDocumentID = chooser->GateDocumentID;
            LoadGateDocumentDetails();
        }
    } catch (...) {
        HandleError();
    }
    // Errors from unloading the chooser are swallowed so they cannot mask the result of Change.
    com::IgnoreErrors([&] { chooser->Unload(); });
}

void frmSaveGateDoc::cmdCancel_Click() {
    Hide();
}

void frmSaveGateDoc::cmdHelp_Click() {
    ShowHelpContext(kHelpContext);
}

// cmdSaveAndSend is passed apart from the other controls rather than in the list.
void frmSaveGateDoc::EnableControls(bool bEnable) {
    EnableInputs(*this,
                 {cmdSave, cmdCancel, cmdHelp, cmdChange, chkPublish, txtAuthor, txtComments},
                 cmdSaveAndSend, bEnable);
}

}  // namespace wiro
