// The save pipeline of the save dialogs and the notification mail of Save & Send.
#include "Common/DocumentSave.h"
#include "Common/FileNames.h"
#include "Common/SavedFileCopy.h"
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
    "The new version is saved on the server; no mail was sent to the project team, as it would "
    "not carry that version.";

void SetStatus(const SaveJob& job, const char* text) {
    job.StatusBar->SimpleText = text;
}

// "Save Complete" stays for a moment the user can read; the thread waits without pumping, so
// nothing else happens in between.
void PauseOnSaveComplete() {
    ui::Clock& clock = ui::EventLoop::Instance().GetClock();
    clock.WaitUntil(clock.Now() + std::chrono::milliseconds(kSaveCompleteMilliseconds));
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
            result.File = SaveDocumentForUpload(job.Application, docName, job.OutlookInspector);
            const SavedFile saved = result.File;
            job.Form->MousePointer = ui::vbHourglass;
            std::string uploadName = AppendExtensionIfMissing(
                GetDocumentName(job.Application, job.OutlookInspector, true),
                GetFileExtension(saved.Path));
            ExecuteASPWSUploadFile(job.Target.ServerURL, saved.Path, uploadName, saved.Identity);

            std::string reply = HandleServerMessage(job.Record(uploadName));
            refused = reply == kServerCancel;
            if (!refused) {
                if (job.Recorded)
                    job.Recorded(reply, result.File);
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

void ComposeNotificationMail(const NotificationMail& mail,
                             const std::vector<SaveErrorMessage>& messages) noexcept {
    try {
        // Attached from a private copy: the mail carries the file the save wrote, never one put
        // at its path since. The copy goes once the mail has taken its bytes.
        SavedFileCopy attachment(mail.Attachment, "ComposeNotificationMail", kMailNotSent);
        OpenNotificationMail(mail.ProjectID, mail.ServerURL, mail.Texts, attachment.Path(),
                             mail.Modal);
    } catch (...) {
        ReportSaveError(messages);
    }
}

}  // namespace wiro
