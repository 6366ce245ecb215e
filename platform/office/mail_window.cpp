/*
 * Builds the message window from a displayed mail and sends it. The constructor fills the controls
 * and keeps its own copy of the attachments and the source message. Send checks for a recipient,
 * then writes the mail as a MIME message into a fresh file in the host's outbox folder and records
 * its path in the host's sent files. A com::Error on the way is shown in a box and leaves the
 * window open; only a completed write unloads it.
 */
#include "platform/office/mail_window.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/com/error.h"
#include "platform/office/errors.h"
#include "platform/office/mime_mail.h"
#include "platform/office/package.h"
#include "platform/sys/sys.h"
#include "platform/ui/dialogs.h"

namespace office {
namespace {

// True when To holds any character besides semicolons, blanks and tabs, so "; ;" counts as no
// recipient.
bool HasRecipient(const std::string& to) {
    return to.find_first_not_of("; \t") != std::string::npos;
}

// Makes the folder and its missing parents, private to the user.
void MakeFolders(const std::string& folder, const std::string& source) {
    // The search starts at 1 so that the leading '/' of an absolute path is not a folder of its
    // own: "/a/b" makes "/a" and then "/a/b", the whole path once find gives npos. A folder that
    // already exists is passed over.
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        std::string part = folder.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            RaiseFileError(errno, "make the outbox folder", part, source);
        if (slash == std::string::npos)
            return;
    }
}

// A name no other sent mail has: the time, the process and a counter.
std::string NewOutboxName() {
    // Static, so two mails sent by this process within the same second still get different names.
    static int counter = 0;
    sys::LocalTime t = sys::Now();
    char name[96];
    std::snprintf(name, sizeof name, "%04d%02d%02d-%02d%02d%02d-%d-%d.eml", t.year, t.month, t.day,
                  t.hour, t.minute, t.second, static_cast<int>(::getpid()), ++counter);
    return name;
}

}  // namespace

std::string WriteMailWith(MimeMail& mail, std::vector<DisplayedMail::Attachment>& attachments,
                          const std::string& date, const std::string& messageId) {
    // Given back when the message is written or fails.
    mail.attachments.swap(attachments);
    try {
        // The attachments are lent only for this call: they are swapped back before the text is
        // returned, and also before a failure is rethrown.
        std::string text = WriteMimeMail(mail, date, messageId);
        mail.attachments.swap(attachments);
        return text;
    } catch (...) {
        mail.attachments.swap(attachments);
        throw;
    }
}

MailWindow::MailWindow(std::shared_ptr<HostState> host, const DisplayedMail& mail)
    : ui::Form("MailWindow"),
      host_(std::move(host)),
      attachments_(mail.attachments),
      source_(mail.source) {
    Caption = (mail.subject.empty() ? std::string("Untitled") : mail.subject) + " - Message";
    lblTo = Add<ui::Label>("lblTo");
    lblTo->Caption = "To...";
    txtTo = Add<ui::TextBox>("txtTo");
    txtTo->SetText(mail.to);
    lblSubject = Add<ui::Label>("lblSubject");
    lblSubject->Caption = "Subject:";
    txtSubject = Add<ui::TextBox>("txtSubject");
    txtSubject->SetText(mail.subject);
    lblAttached = Add<ui::Label>("lblAttached");
    lblAttached->Caption = "Attached:";
    lblAttachments = Add<ui::Label>("lblAttachments");
    // Joins the attachment names with "; ", e.g. "a.txt; b.pdf".
    for (const auto& a : attachments_)
        lblAttachments->Caption += (lblAttachments->Caption.empty() ? "" : "; ") + a.fileName;
    txtBody = Add<ui::TextBox>("txtBody");
    txtBody->MultiLine = true;
    txtBody->SetText(mail.body);
    cmdSend = Add<ui::CommandButton>("cmdSend");
    cmdSend->Caption = "&Send";
    cmdSend->Click = [this] { cmdSend_Click(); };
    cmdClose = Add<ui::CommandButton>("cmdClose");
    cmdClose->Caption = "Close";
    cmdClose->SetCancel(true);
    cmdClose->Click = [this] { Unload(); };
}

void MailWindow::cmdSend_Click() {
    if (!HasRecipient(txtTo->Text())) {
        ui::MsgBox("There must be at least one name or contact group in the To box.",
                   ui::vbExclamation, host_->name);
        return;
    }
    try {
        // Runs before any folder or file is made, so a failure it raises leaves nothing written.
        host_->Check("MailItem.Send");
        MakeFolders(host_->outboxFolder, host_->name);
        std::string path = host_->outboxFolder + "/" + NewOutboxName();
        // The attachments start empty here and are lent from attachments_ while the text is
        // written. source_ makes a mail read from a file be written over its message.
        MimeMail mail{txtTo->Text(), txtSubject->Text(), txtBody->Text(), {}, source_};
        WriteFileAtomically(path,
                            WriteMailWith(mail, attachments_, MimeDateNow(), MimeMessageIdNew()),
                            host_->name);
        // Recorded only after the file was written.
        host_->sentFiles.push_back(path);
    } catch (const com::Error& e) {
        // The window stays open with the mail, as a mail program keeps a mail it could not send.
        ui::MsgBox(e.Description(), ui::vbCritical, host_->name);
        return;
    }
    Unload();
}

}  // namespace office
