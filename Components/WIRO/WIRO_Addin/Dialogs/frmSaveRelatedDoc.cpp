/*
 * Runs the dialog that saves the open document as a related document of a project. The constructor
 * builds and wires the controls, and Form_Load copies the public properties into members. It then
 * calls LoadRelatedDocDetails, which refuses a user whose role list holds "RU" and otherwise runs
 * the new or the existing load; only a load that allows the upload enables the save buttons. Both
 * buttons go through SaveDocument, which fills a SaveJob for RunSave; for a new related document,
 * its Recorded callback stores the id the server answers and saves the document again. Change
 * reopens frmSaveTo and reloads when the target differs.
 */
#include "Dialogs/frmSaveRelatedDoc.h"

#include "Common/CCustomNames.h"
#include "Common/ClientAddinCommonFunctions.h"
#include "Common/DateStrings.h"
#include "Common/DocumentProperties.h"
#include "Common/DocumentSave.h"
#include "Common/ErrorHandling.h"
#include "Common/Globals.h"
#include "Common/HostAccess.h"
#include "Common/ServerOperations.h"
#include "Dialogs/ClientEvents.h"
#include "Dialogs/DialogText.h"
#include "Dialogs/NotificationMail.h"
#include "Dialogs/SaveDialogSteps.h"
#include "Dialogs/frmSaveTo.h"
#include "platform/com/error.h"
#include "platform/com/object.h"
#include "platform/sys/sys.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/text.h"

namespace wiro {

namespace {

// Shown when the user's role list holds "RU"; the load then reads nothing else.
const char kRightsMessage[] =
    "You do not have rights to upload a related document to this project.";
// Two blanks before "because", as the message has always read.
const char kClosedProjectMessage[] =
    "Document cannot be uploaded to Vantora  because the project is closed.";
// The category preselected for a new related document, matched by FindCategory ignoring letter
// case.
const char kDefaultCategory[] = "[default]";
// A creation recorded on the server, whose new id the document could not be saved with.
const char kLinkNotSaved[] =
    "The new version is saved on the server as a new related document; the document could not "
    "be saved again with its link to it.";
// The related document named by the dialog does not exist on the server (load).
const int32_t kRelatedDocNotFound = static_cast<int32_t>(0x80040710);
// The project is closed (recording call).
const int32_t kProjectClosedOnSave = static_cast<int32_t>(0x8004073C);
// Passed over without a word.
const int32_t kSilentError = 287;
// The topic that Help opens through ShowHelpContext.
const int32_t kHelpContext = 2;
// A new related document's description is at most this much of the mail's body.
const int32_t kOutlookDescriptionLength = 200;

}  // namespace

// Builds the details frame, then the Save To frame, the Change button and the save buttons that
// SaveDialogForm adds, then the advisory label and the status bar.
frmSaveRelatedDoc::frmSaveRelatedDoc() : SaveDialogForm("frmSaveRelatedDoc") {
    Caption = "Save as Project Related Document";

    DocumentDetailsFrame = Add<ui::Frame>("DocumentDetailsFrame");
    DocumentDetailsFrame->Caption = "Document Details";
    lblName = Add<ui::Label>("lblName", DocumentDetailsFrame);
    lblName->Caption = "Name";
    txtName = Add<ui::TextBox>("txtName", DocumentDetailsFrame);
    // Name and author hold at most 64 characters and the description 1000; an Outlook mail body
    // used as a new description is cut further, to kOutlookDescriptionLength.
    txtName->MaxLength = 64;
    lblAuthor = Add<ui::Label>("lblAuthor", DocumentDetailsFrame);
    lblAuthor->Caption = "Author";
    txtAuthor = Add<ui::TextBox>("txtAuthor", DocumentDetailsFrame);
    txtAuthor->MaxLength = 64;
    lblGroup = Add<ui::Label>("lblGroup", DocumentDetailsFrame);
    lblGroup->Caption = "Category";
    cboGroup = Add<ui::ComboBox>("cboGroup", DocumentDetailsFrame);
    // A dropdown list, so the category can only be an entry that FillCategories added or the
    // document's own category that LoadExistingRelatedDoc adds.
    cboGroup->Style = ui::ComboBox::vbComboDropdownList;
    chkPublish = Add<ui::CheckBox>("chkPublish", DocumentDetailsFrame);
    chkPublish->Caption = "Publish";
    lblDescription = Add<ui::Label>("lblDescription", DocumentDetailsFrame);
    lblDescription->Caption = "Description";
    txtDescription = Add<ui::TextBox>("txtDescription", DocumentDetailsFrame);
    txtDescription->MultiLine = true;
    txtDescription->MaxLength = 1000;

    AddSaveToFrame();
    AddChangeButton();

    AddSaveButtons();
    lblAdvisory = Add<ui::Label>("lblAdvisory");
    lblAdvisory->Caption = "This will create a new version of the Related Document.";
    lblAdvisory->Font().Bold = true;
    StatusBar1 = Add<ui::StatusBar>("StatusBar1");
    StatusBar1->SimpleText = "Ready";

    // The details fields come first in the tab order, then the buttons; the Save To frame and the
    // labels come last.
    DocumentDetailsFrame->SetTabIndex(0);
    txtName->SetTabIndex(1);
    txtAuthor->SetTabIndex(2);
    cboGroup->SetTabIndex(3);
    chkPublish->SetTabIndex(4);
    txtDescription->SetTabIndex(5);
    cmdSave->SetTabIndex(6);
    cmdSaveAndSend->SetTabIndex(7);
    cmdCancel->SetTabIndex(8);
    cmdHelp->SetTabIndex(9);
    cmdChange->SetTabIndex(10);
    SaveToFrame->SetTabIndex(12);
    lblProject->SetTabIndex(13);
    txtProject->SetTabIndex(14);
    lblAdvisory->SetTabIndex(15);
    lblDescription->SetTabIndex(16);
    lblName->SetTabIndex(17);
    lblAuthor->SetTabIndex(18);
    lblGroup->SetTabIndex(19);

    cmdChange->Click = [this] { cmdChange_Click(); };
    cmdHelp->Click = [this] { cmdHelp_Click(); };
    cmdSave->Click = [this] { cmdSave_Click(); };
    cmdSaveAndSend->Click = [this] { cmdSaveAndSend_Click(); };
    cmdCancel->Click = [this] { cmdCancel_Click(); };
    // Each of the three free-text boxes selects all of its text on Ctrl+A.
    for (ui::TextBox* box : {txtName, txtAuthor, txtDescription}) {
        box->KeyDown = [box](int16_t& KeyCode, int16_t Shift) {
            SelectAllOnCtrlA(*box, KeyCode, Shift);
        };
    }
    // Enter starts a new line in the description rather than saving.
    txtDescription->GotFocus = [this] { EnterStartsNewLine(*cmdSave, true); };
    txtDescription->LostFocus = [this] { EnterStartsNewLine(*cmdSave, false); };
}

// The properties are copied into members because Change later replaces the members' server,
// project and related document id, while the properties keep what the caller set.
void frmSaveRelatedDoc::Form_Load() {
    try {
        SetFormFonts(*this);
        m_sServerURL = ServerURL;
        m_lRelatedDocID = RelatedDocID;
        m_lProjectID = ProjectID;
        m_bAutoPublish = AutomaticallySetPublishCheckbox;
        m_oApp = Application;
        m_oInspector = OutlookInspector;

        m_sProductWord = GetCustomName("Vantora");
        // Puts the server's product word in place of the placeholder in the advisory.
        lblAdvisory->Caption = ReplaceAll(lblAdvisory->Caption, "<PENVantora>", m_sProductWord);

        m_bClientEvents = AreClientEventsEnabled(m_oApp);
        m_bOutlookIsMailClient = IsOutlookDefaultMailClient();

        // With no server URL, no target is loaded.
        if (!m_sServerURL.empty())
            LoadRelatedDocDetails();
        UnloadBusyForm();
        MakeHostInteractive(m_oApp);
    } catch (...) {
        HandleError();
        Hide();
    }
}

// Every exception path sets allowed to false, and every path ends by setting the save buttons from
// that value and restoring the mouse pointer.
void frmSaveRelatedDoc::LoadRelatedDocDetails() {
    bool allowed = false;
    try {
        ops::Document user = ops::GetUser(m_sServerURL);
        const std::string roles = CStrSafe(ops::FirstRow(user).GetAttribute("RoleList"));
        // This is a substring search, so "RU" anywhere in the role list refuses the user.
        if (roles.find("RU") != std::string::npos) {
            ui::MsgBox(kRightsMessage, ui::vbCritical, AppTitle());
        } else {
            MousePointer = ui::vbHourglass;
            // An id of 0 or below selects the new-document load.
            allowed = m_lRelatedDocID < 1 ? LoadNewRelatedDoc() : LoadExistingRelatedDoc();
        }
    } catch (const com::Error& e) {
        // A related document that does not exist gets its own message naming the server. The
        // silent error number is dropped, and any other COM error goes to HandleError.
        if (e.Number() == kRelatedDocNotFound)
            ui::MsgBox("The related document does not exist on '" + m_sServerURL + "'",
                       ui::vbCritical, "Validation Error");
        else if (e.Number() != kSilentError)
            HandleError(e);
        allowed = false;
    } catch (...) {
        HandleError();
        allowed = false;
    }
    // A load that does not end with the upload allowed leaves no save button enabled, also
    // when a previous load had allowed another target.
    SaveButtons{cmdSave, cmdSaveAndSend}.AfterLoad(allowed, m_bOutlookIsMailClient);
    MousePointer = ui::vbDefault;
}

// Reads the project to check Closed and to show its name. It then proposes the host document's
// name, the mail body as description in Outlook, an author and the caller's publish setting.
bool frmSaveRelatedDoc::LoadNewRelatedDoc() {
    chkPublish->Caption = "Publish";
    xml::Node project = ops::FirstRow(ops::GetProject(m_sServerURL, m_lProjectID));
    if (com::CBool(project.GetAttribute("Closed"))) {
        // A closed project stops the load before any box is filled.
        ui::MsgBox(ClosedProjectMessage(), ui::vbExclamation, AppTitle());
        return false;
    }
    txtProject->SetText(CStrSafe(project.GetAttribute("ProjectName")));
    txtName->SetText(GetDocumentName(m_oApp, m_oInspector, false));
    if (HostOf(m_oApp) == HostKind::Outlook)
        txtDescription->SetText(ui::text::CutToUnits(CurrentMailBody(), kOutlookDescriptionLength));
    else
        txtDescription->SetText("");

    // The document's own author comes first; only an empty one costs a second user request, for
    // the user's Name.
    std::string author = GetDocumentAuthor(m_oApp);
    if (author.empty())
        author = CStrSafe(ops::FirstRow(ops::GetUser(m_sServerURL)).GetAttribute("Name"));
    txtAuthor->SetText(author);
    chkPublish->SetValue(m_bAutoPublish ? ui::CheckBox::vbChecked : ui::CheckBox::vbUnchecked);

    FillCategories();
    // When no entry matches, FindCategory answers -1 and the first entry is selected instead.
    int32_t index = FindCategory(kDefaultCategory);
    // A project without categories fails here: there is no first entry to select.
    cboGroup->SetListIndex(index >= 0 ? index : 0);
    return true;
}

// Reads the related document itself, which also carries the project's closed flag and name, and
// keeps its values in the m_s members as well as in the boxes.
bool frmSaveRelatedDoc::LoadExistingRelatedDoc() {
    // The box now shows the state read from the server; the caller's automatic publish setting is
    // not used for an existing document.
    chkPublish->Caption = "Published";
    xml::Node doc = ops::FirstRow(ops::GetProjectRelatedFile(m_sServerURL, m_lRelatedDocID));
    if (com::CBool(doc.GetAttribute("ProjectClosed"))) {
        ui::MsgBox(ClosedProjectMessage(), ui::vbExclamation, AppTitle());
        return false;
    }
    txtProject->SetText(CStrSafe(doc.GetAttribute("ProjectName")));
    m_sName = CStrSafe(doc.GetAttribute("Name"));
    m_sDescription = CStrSafe(doc.GetAttribute("Description"));
    m_sAuthor = CStrSafe(doc.GetAttribute("Author"));
    m_sCategory = Trim(CStrSafe(doc.GetAttribute("GroupName")));
    const bool published = com::CBool(doc.GetAttribute("Published"));
    // Kept as the text "True" or "False", the same form that SaveDocument writes and compares
    // against.
    m_sPublished = published ? "True" : "False";

    txtName->SetText(m_sName);
    txtDescription->SetText(WithCRLF(m_sDescription));
    txtAuthor->SetText(m_sAuthor);
    chkPublish->SetValue(published ? ui::CheckBox::vbChecked : ui::CheckBox::vbUnchecked);

    FillCategories();
    int32_t index = FindCategory(m_sCategory);
    // For example, with three offered entries and the category "Archive" not among them, "Archive"
    // is appended and index 3 is selected.
    if (index < 0 && !m_sCategory.empty()) {
        // A category the project no longer offers stays the document's own.
        cboGroup->AddItem(m_sCategory);
        index = cboGroup->NewIndex();
    }
    // An empty category that matches no entry leaves the list with no selection.
    if (index >= 0)
        cboGroup->SetListIndex(index);
    return true;
}

// The list is cleared first, so a reload after Change never keeps the previous project's
// categories.
void frmSaveRelatedDoc::FillCategories() {
    ops::Document groups = ops::GetGroups(m_sServerURL, m_lProjectID);
    cboGroup->Clear();
    for (const xml::Node& group : groups->SelectNodes("//fg:group"))
        cboGroup->AddItem(CStrSafe(group.GetAttribute("name")));
}

// A linear scan in which the first match wins when entries differ only in letter case.
int32_t frmSaveRelatedDoc::FindCategory(const std::string& category) const {
    const std::string wanted = sys::FoldCase(category);
    for (int32_t i = 0; i < cboGroup->ListCount(); ++i) {
        if (sys::FoldCase(cboGroup->List(i)) == wanted)
            return i;
    }
    return -1;
}

// Raises an object-variable error when Outlook has no active inspector, and a method-not-supported
// error when the inspector's item is not a mail item.
std::string frmSaveRelatedDoc::CurrentMailBody() const {
    auto outlook = AsOutlook(m_oApp);
    auto inspector = outlook->ActiveInspector();
    if (!inspector)
        com::Raise(com::kObjectVariableNotSet);
    auto mail = com::Query<office::MailItem>(com::AsUnknown(inspector->CurrentItem()));
    if (!mail)
        com::Raise(com::kMethodNotSupported);
    return mail->Body();
}

std::string frmSaveRelatedDoc::ClosedProjectMessage() const {
    return ReplaceAll(kClosedProjectMessage, "Vantora", m_sProductWord);
}

// The answer is not needed here, because a recorded save has already hidden the dialog.
void frmSaveRelatedDoc::cmdSave_Click() {
    try {
        SaveDocument();
    } catch (...) {
        HandleError();
    }
}

// The mail is composed only after a recorded save, and it carries the copy of the bytes uploaded;
// its texts come from a callback that reads the date when it runs.
void frmSaveRelatedDoc::cmdSaveAndSend_Click() {
    try {
        std::shared_ptr<SavedFileCopy> copy;
        if (!SaveDocument(&copy))
            return;
        NotificationMail mail;
        mail.ProjectID = m_lProjectID;
        mail.ServerURL = m_sServerURL;
        mail.Attachment = copy;
        mail.Modal = true;
        mail.Texts = [this](std::string& subject, std::string& body) {
            // The date is read after the save, so for a new related document m_lRelatedDocID
            // already holds the id the server answered.
            GetRelatedDocDate();
            subject = BuildNotificationSubject(kNotifyRelatedDocument, txtName->Text(),
                                               txtAuthor->Text(), m_sDate, txtProject->Text());
            body = BuildNotificationBody(kNotifyRelatedDocument, m_lRelatedDocID, txtName->Text(),
                                         txtAuthor->Text(), m_sDate, m_lProjectID,
                                         txtProject->Text(), m_sServerURL);
        };
        ComposeNotificationMail(mail);
    } catch (...) {
        HandleError();
    }
}

// Maps the recording call's closed-project error to the same message that the load shows.
std::vector<SaveErrorMessage> frmSaveRelatedDoc::SaveErrors() const {
    return {{kProjectClosedOnSave, ClosedProjectMessage(), ui::vbExclamation}};
}

// Trims every box into the members before the job starts, so Record sends the values as they were
// when the button was pressed; a name that is empty after trimming stops the save early.
bool frmSaveRelatedDoc::SaveDocument(std::shared_ptr<SavedFileCopy>* mailCopy) {
    m_sName = Trim(txtName->Text());
    m_sAuthor = Trim(txtAuthor->Text());
    m_sCategory = Trim(cboGroup->Text());
    m_sDescription = Trim(txtDescription->Text());
    // Any state other than unchecked counts as published.
    m_sPublished = chkPublish->Value() != ui::CheckBox::vbUnchecked ? "True" : "False";
    if (m_sName.empty()) {
        ui::MsgBox("Name is required.", ui::vbCritical, AppTitle());
        return false;
    }

    SaveJob job;
    job.Form = this;
    job.StatusBar = StatusBar1;
    job.EnableControls = [this](bool bEnable) { EnableControls(bEnable); };
    job.Application = m_oApp;
    job.OutlookInspector = m_oInspector;
    job.ClientEvents = m_bClientEvents;
    job.Target.ServerURL = m_sServerURL;
    job.Target.ProjectID = m_lProjectID;
    job.Target.RelatedDocID = m_lRelatedDocID;
    // A new related document is created under the project id, while an existing one is uploaded
    // under its own id; for example, RelatedDocID 0 and ProjectID 42 call
    // CreateProjectRelatedFile2 with ID 42.
    job.Record = [this](const std::string& uploadName) {
        ops::RelatedFileParams p{.ID = m_lRelatedDocID < 1 ? m_lProjectID : m_lRelatedDocID,
                                 .UploadName = uploadName,
                                 .Name = m_sName,
                                 .Author = m_sAuthor,
                                 .Category = m_sCategory,
                                 .Description = m_sDescription,
                                 .Published = m_sPublished == "True"};
        return m_lRelatedDocID < 1 ? ops::CreateProjectRelatedFile2(m_sServerURL, p)
                                   : ops::UploadProjectRelatedFile2(m_sServerURL, p);
    };
    job.Recorded = [this](const std::string& reply) {
        // A creation answers the new id; the document takes it and is saved again (that file is
        // not uploaded). A warning reply ("BrokenLinks:") leaves nothing here, so the document
        // keeps the id it had.
        if (reply.empty() || m_lRelatedDocID >= 1)
            return;
        // From here on the dialog treats the document as an existing one, so a later save uploads
        // a new version instead of creating another related document.
        m_lRelatedDocID = CLngSafe(reply);
        LinkTarget target{
            .ServerURL = m_sServerURL, .ProjectID = m_lProjectID, .RelatedDocID = m_lRelatedDocID};
        try {
            // The link properties are written before the save, so the saved file carries the new
            // id.
            WriteLinkProperties(m_oApp, target);
            SaveDocumentForUpload(m_oApp, GetDocumentName(m_oApp, m_oInspector, true),
                                  m_oInspector);
        } catch (const com::Error& e) {
            // The server has made the related document: a message that asked for the document
            // to be saved to the project again would have it make a second one.
            throw com::Error(e.Number(), e.Source(), kLinkNotSaved);
        }
    };
    // A copy for the mail is asked for only when Save & Send passed a place to put it.
    job.CopyForMail = mailCopy != nullptr;
    job.ErrorMessages = SaveErrors();

    SaveResult result = RunSave(job);
    // The copy is handed back whatever the outcome, but cmdSaveAndSend_Click uses it only after a
    // Recorded outcome.
    if (mailCopy)
        *mailCopy = result.MailCopy;
    return result.Outcome == SaveOutcome::Recorded;
}

void frmSaveRelatedDoc::GetRelatedDocDate() {
    xml::Node row = ops::FirstRow(ops::GetProjectRelatedFileDate(m_sServerURL, m_lRelatedDocID));
    // A missing date is an error here, not an empty text.
    const std::string date = com::CStr(row.GetAttribute("Date"));
    // The server's date is parsed in the UTC format with "/" as separator, then reformatted for
    // the mail.
    m_sDate = FormatMailDate(ParseDateString(date, kDateFormatUTC, "/"));
}

// Hands the current members to the chooser, and reloads only when its answer differs in server,
// project or related document id; an unchanged answer or Cancel leaves the form as it is.
void frmSaveRelatedDoc::ChooseSaveTarget() {
    auto chooser = std::make_shared<frmSaveTo>();
    try {
        chooser->ServerURL = m_sServerURL;
        chooser->DialogType = frmSaveTo::kRelatedDocument;
        chooser->RelatedDocID = m_lRelatedDocID;
        chooser->ProjectID = m_lProjectID;
        chooser->Show(ui::vbModal);
        if (chooser->ServerURL != m_sServerURL || chooser->ProjectID != m_lProjectID ||
            chooser->RelatedDocID != m_lRelatedDocID) {
            m_sServerURL = chooser->ServerURL;
            m_lProjectID = chooser->ProjectID;
            m_lRelatedDocID = chooser->RelatedDocID;
            LoadRelatedDocDetails();
        }
    } catch (...) {
        HandleError();
    }
    // The chooser is unloaded on every path, and any error from the unload is ignored.
    com::IgnoreErrors([&] { chooser->Unload(); });
}

void frmSaveRelatedDoc::cmdChange_Click() {
    ChooseSaveTarget();
}

void frmSaveRelatedDoc::cmdHelp_Click() {
    ShowHelpContext(kHelpContext);
}

void frmSaveRelatedDoc::cmdCancel_Click() {
    // Hiding ends the modal show; the caller then unloads the dialog.
    Hide();
}

void frmSaveRelatedDoc::EnableControls(bool bEnable) {
    EnableInputs(*this,
                 {cmdSave, cmdCancel, cmdHelp, cmdChange, chkPublish, txtAuthor, txtName,
                  txtDescription, cboGroup},
                 cmdSaveAndSend, bEnable);
}

}  // namespace wiro
