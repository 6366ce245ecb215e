// The steps that the three save dialogs (deliverable or activity, related document, gate
// document) share: the end of loading, the save buttons after a load, the enabling of the
// inputs around a save, the text boxes' keys, the save pipeline and its error messages, and the
// notification mail of Save & Send. Where the dialogs differ, they differ in what they hand
// these steps (their controls, their link properties, their recording call, their messages),
// never in a copy of a step.
//
// How a dialog uses them:
//
//   Form_Load:      ... load the target: start with  bool allowed = false;  set it to true only
//                   where the upload is allowed, and end every way out of the load (refusal,
//                   error) with  SaveButtons{cmdSave, cmdSaveAndSend}.AfterLoad(allowed, mail);
//                   then UnloadBusyForm(); and last MakeHostInteractive(app);
//                   Texts from the server shown in a multi-line box go through WithCRLF.
//   EnableControls: EnableInputs(*this, {cmdSave, cmdCancel, ...}, cmdSaveAndSend, bEnable);
//   text boxes:     txtX_KeyDown -> SelectAllOnCtrlA(*txtX, KeyCode, Shift);
//                   a multi-line box's GotFocus / LostFocus -> EnterStartsNewLine(*cmdSave, ...)
//   cmdSave_Click:  the dialog's own checks first (a confirmation, a required name), then
//                     SaveJob job; job.Form = this; ...; job.Record = [&](name) {...};
//                     SaveResult r = RunSave(job);
//                   RunSave reports its own errors and never raises; a recorded save has hidden
//                   the form.
//   Save & Send:    the same RunSave with job.CopyForMail; when r.Outcome is Recorded:
//                     mail.Attachment = r.MailCopy; ComposeNotificationMail(mail);
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Common/SavedFileCopy.h"
#include "platform/com/variant.h"
#include "platform/office/host.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"

namespace wiro {

// ---- Loading ------------------------------------------------------------------------------

// Unloads the first loaded form named "frmBusy" (the "Please Wait" form that opened the
// dialog), if any. Raises what unloading raises.
void UnloadBusyForm();

// Excel is made non-interactive by the save command while it opens the dialog: switch it back
// on. Other hosts are left alone; an error of the host is ignored.
void MakeHostInteractive(const std::shared_ptr<office::Application>& oApp);

// A text from the server as a multi-line box shows it: every line feed that no carriage return
// precedes becomes carriage return + line feed. Line breaks already in CR LF form stay as they
// are, so a text that travels back and forth keeps its length.
std::string WithCRLF(const std::string& s);

// "Document cannot be uploaded to " + the product's custom name: how every refusal starts.
std::string RefusalStart(const std::string& productWord);

// ---- Texts ----------------------------------------------------------------------------------

// (Replacing, doubling "&" and trimming live in DialogText.h.)

// A date as the notification mail shows it: the abbreviated month name of the user's locale,
// a blank, the two-digit day, a comma, a blank and the four-digit year ("Jun 03, 2014").
std::string FormatMailDate(const com::Variant& date);

// The two save buttons of a dialog.
struct SaveButtons {
    ui::CommandButton* Save;
    ui::CommandButton* SaveAndSend;

    // How every load leaves them. Allowed: Save enabled; Save & Send enabled and shown when
    // Outlook is the default mail program, else disabled and hidden. Not allowed (a refusal, a
    // failed load): both disabled, so that a save never goes to a target whose rules were not
    // passed.
    void AfterLoad(bool bAllowed, bool bMailProgram) const;
};

// ---- While saving --------------------------------------------------------------------------

// The shape of every dialog's EnableControls: each of `inputs` takes Enabled = bEnable in the
// order given; Save & Send only while it is visible; then the Close box is greyed or restored.
void EnableInputs(ui::Form& form, std::initializer_list<ui::Control*> inputs,
                  ui::CommandButton* saveAndSend, bool bEnable);

// The Help button: opens the library's help file at the dialog's help context; an error goes
// to HandleError.
void ShowHelpContext(int32_t context) noexcept;

// Ctrl+A (key code 65 with the shift state exactly Ctrl) selects the whole text of the box. The
// key is not consumed; other keys do nothing.
void SelectAllOnCtrlA(ui::TextBox& box, int16_t KeyCode, int16_t Shift);

// A multi-line box takes Enter as a new line: while it has the focus the save button is not
// the default button. Call with true from the box's GotFocus, false from its LostFocus.
void EnterStartsNewLine(ui::CommandButton& save, bool bBoxHasFocus);

// ---- The save pipeline ---------------------------------------------------------------------

// What the document's link properties name after a save (ids not given are written as 0).
struct LinkTarget {
    std::string ServerURL;
    int32_t ProjectID = 0;
    int32_t DeliverableID = 0;
    int32_t ActivityID = 0;
    int32_t RelatedDocID = 0;
    int32_t GateDocumentID = 0;
};

// Writes the target into the document's link properties and marks the document changed, when
// the host's document can take custom properties; does nothing otherwise.
void WriteLinkProperties(const std::shared_ptr<office::Application>& oApp,
                         const LinkTarget& target);

// A server error that a dialog explains with a message of its own (style: icon and buttons;
// the box bears the library title).
struct SaveErrorMessage {
    int32_t Number;
    std::string Text;
    int32_t Style;
};

// Reports the error being handled (call inside a catch block): error 287 shows nothing, a
// number of `messages` shows its message, any other error goes to HandleError. Never raises.
void ReportSaveError(const std::vector<SaveErrorMessage>& messages) noexcept;

// One save of the open document, as a dialog hands it to RunSave.
struct SaveJob {
    ui::Form* Form = nullptr;
    ui::StatusBar* StatusBar = nullptr;
    // The dialog's EnableControls.
    std::function<void(bool)> EnableControls;

    std::shared_ptr<office::Application> Application;
    std::shared_ptr<office::Inspector> OutlookInspector;  // Outlook's mail inspector, else null
    // Run the document's before- and after-save macros (decided once when the dialog loaded).
    bool ClientEvents = false;
    LinkTarget Target;

    // Optional: a check made once the controls are disabled; false refuses the save (the check
    // has told the user why) and the dialog stays open.
    std::function<bool()> MayUpload;
    // Records the uploaded file as a new version: sends the dialog's recording operation with
    // the upload name and answers the server's reply text.
    std::function<std::string(const std::string& UploadName)> Record;
    // Optional: runs after a reply that did not refuse the save, before the after-save macro,
    // with the reply as the server message handling left it. It may save the document again.
    // The version is recorded by then: an error it raises is reported as it stands, its
    // description saying so (ErrorMessages are not looked up for it), and the save goes on as
    // a recorded one.
    std::function<void(const std::string& Reply)> Recorded;
    // Save & Send: the upload sends the file from a private copy that the team's mail then
    // carries (SaveResult::MailCopy).
    bool CopyForMail = false;
    // The server errors this dialog explains itself, up to the record: each message refuses
    // the upload.
    std::vector<SaveErrorMessage> ErrorMessages;
};

enum class SaveOutcome {
    Recorded,  // the server recorded the version; the form has hidden itself
    Refused,   // the dialog's check or the server's cancellation refused it; the form is open
    Failed,    // an error, already reported; the form is open
};

struct SaveResult {
    SaveOutcome Outcome = SaveOutcome::Failed;
    // With CopyForMail, after a recorded save: the copy of the bytes the server got.
    std::shared_ptr<SavedFileCopy> MailCopy;
};

// The save: the before-save macro; "Contacting the server...", inputs disabled, hourglass; the
// dialog's check; the link properties; the document saved to a file; the upload under the
// document's name with the file's extension; the recording call and the server's reply; on a
// recorded save the dialog's Recorded step, the after-save macro and "Save Complete" for one
// second; then "Ready", inputs enabled, default pointer, and the form hides after a recorded
// save. Nothing is rolled back after a failure. Reports its own errors; never raises.
SaveResult RunSave(const SaveJob& job);

// How long "Save Complete" stays before the form hides, on the event loop's clock.
inline constexpr int32_t kSaveCompleteMilliseconds = 1000;

// ---- Save & Send ---------------------------------------------------------------------------

// The notification mail after a recorded save.
struct NotificationMail {
    int32_t ProjectID = 0;
    std::string ServerURL;
    // Fills the subject and body; runs after the recipients are set (it may ask the server for
    // the latest version).
    std::function<void(std::string& Subject, std::string& Body)> Texts;
    // The copy of the bytes the server got (SaveResult::MailCopy): the mail carries them.
    std::shared_ptr<SavedFileCopy> Attachment;
    // Display modally (the call waits until the user closes the mail window).
    bool Modal = false;
};

// Opens the mail in Outlook (the running one, else a new one) addressed to the project team,
// with its texts and the copy attached, and shows it; the copy goes as soon as the mail holds
// its bytes. An error is reported with its number, its description and then that the version
// is saved on the server and no mail was sent, whatever its number (error 287 shows nothing);
// never raises.
void ComposeNotificationMail(const NotificationMail& mail) noexcept;

}  // namespace wiro
