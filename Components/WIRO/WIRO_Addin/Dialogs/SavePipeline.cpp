// The save pipeline of the save dialogs and the notification mail of Save & Send.
#include "Common/DocumentSave.h"
#include "Common/ErrorHandling.h"
#include "Common/FileNames.h"
#include "Common/WebService.h"
#include "Dialogs/ClientEvents.h"
#include "Dialogs/NotificationMail.h"
#include "Dialogs/SaveDialogSteps.h"
#include "Dialogs/ServerReplies.h"
#include "platform/com/error.h"
#include "platform/ui/event_loop.h"

namespace wiro {

namespace {

const char kContacting[] = "Contacting the server...";
const char kSaveComplete[] = "Save Complete";
const char kReady[] = "Ready";
const char kMailNotSent[] =
    "The new version is saved on the server; no mail was sent to the project team.";

void SetStatus(const SaveJob& job, const char* text) {
    job.StatusBar->SimpleText = text;
}

// "Save Complete" stays for a moment the user can read; the thread waits without pumping, so
// nothing else happens in between.
void PauseOnSaveComplete() {
    ui::Clock& clock = ui::EventLoop::Instance().GetClock();
    clock.WaitUntil(clock.Now() + std::chrono::milliseconds(kSaveCompleteMilliseconds));
}

// Reports the error being handled (call inside a catch block) when it came after the server
// recorded the version. The dialogs' own messages for server error numbers are refusals of the
// upload ("cannot be uploaded", "has not been saved"): read now they would invite a second
// record, so they are never looked up for such an error, whatever its number. The error is
// shown as it came, its number, its description (the server's reason) and its source, with
// `note` after the description telling what became of the save.
void ReportAfterRecord(const char* note) noexcept {
    try {
        com::Error error = CurrentError();
        if (*note == '\0')
            throw error;
        throw com::Error(error.Number(), error.Source(), error.Description() + " " + note);
    } catch (...) {
        ReportSaveError({});  // no dialog's messages
    }
}

}  // namespace

SaveResult RunSave(const SaveJob& job) {
    SaveResult result;
    try {
        if (job.ClientEvents)
            RunBeforeSaveMacro(job.Application);
        SetStatus(job, kContacting);
        job.EnableControls(false);
        job.Form->MousePointer = ui::vbHourglass;
        job.Form->Refresh();

        bool refused = job.MayUpload && !job.MayUpload();
        if (!refused) {
            WriteLinkProperties(job.Application, job.Target);
            std::string docName = GetDocumentName(job.Application, job.OutlookInspector, true);
            const SavedFile saved =
                SaveDocumentForUpload(job.Application, docName, job.OutlookInspector);
            job.Form->MousePointer = ui::vbHourglass;
            std::string uploadName = AppendExtensionIfMissing(
                GetDocumentName(job.Application, job.OutlookInspector, true),
                GetFileExtension(saved.Path));
            result.MailCopy =
                ExecuteASPWSUploadFile(job.Target.ServerURL, saved, uploadName, job.CopyForMail);

            std::string reply = HandleServerMessage(job.Record(uploadName));
            refused = reply == kServerCancel;
            if (!refused) {
                // The server has recorded the version: what fails now is told, and the save
                // stays a recorded one, so that nothing invites a second record. The step's
                // error says itself that the version is saved.
                if (job.Recorded) {
                    try {
                        job.Recorded(reply);
                    } catch (...) {
                        ReportAfterRecord("");
                    }
                }
                if (job.ClientEvents)
                    RunAfterSaveMacro(job.Application);
                SetStatus(job, kSaveComplete);
                PauseOnSaveComplete();
            }
        }
        result.Outcome = refused ? SaveOutcome::Refused : SaveOutcome::Recorded;
    } catch (...) {
        ReportSaveError(job.ErrorMessages);
        result.Outcome = SaveOutcome::Failed;
    }
    if (result.Outcome != SaveOutcome::Recorded)
        result.MailCopy.reset();
    // The dialog is usable again whatever happened; only a recorded save closes it.
    com::IgnoreErrors([&] {
        SetStatus(job, kReady);
        job.EnableControls(true);
        job.Form->MousePointer = ui::vbDefault;
        if (result.Outcome == SaveOutcome::Recorded)
            job.Form->Hide();
    });
    return result;
}

void ComposeNotificationMail(const NotificationMail& mail) noexcept {
    try {
        if (!mail.Attachment)
            com::Raise(com::kFileNotFound, "ComposeNotificationMail",
                       "There is no copy of the saved file to attach.");
        OpenNotificationMail(mail.ProjectID, mail.ServerURL, mail.Texts, *mail.Attachment,
                             mail.Modal);
    } catch (...) {
        // The version is recorded whatever became of the mail: the message says so.
        ReportAfterRecord(kMailNotSent);
    }
}

}  // namespace wiro
