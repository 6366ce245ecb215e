// The simulated Outlook's message window: a composed mail as the person sees it (To, Subject,
// the attachments by name, the body) with Send and Close. Send puts the mail, as a new MIME
// message with its attachments (a mail read from a file goes out as a new message too), in the
// Outlook's outbox folder and closes the window; Close (or Esc,
// or the Close box) closes it unsent. A script finds it as the form "MailWindow".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/office/mime_mail.h"
#include "platform/office/sim_internal.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"

namespace office {

// `mail` as a message (WriteMimeMail, with the date and message id given) with the attachments
// given in place of its own (which it has back afterwards): they are lent to the writer and
// given back, not copied, so that a large attachment is held once.
std::string WriteMailWith(MimeMail& mail, std::vector<DisplayedMail::Attachment>& attachments,
                          const std::string& date = {}, const std::string& messageId = {});

class MailWindow : public ui::Form {
  public:
    MailWindow(std::shared_ptr<HostState> host, const DisplayedMail& mail);

    ui::Label* lblTo;
    ui::TextBox* txtTo;
    ui::Label* lblSubject;
    ui::TextBox* txtSubject;
    ui::Label* lblAttached;
    ui::Label* lblAttachments;
    ui::TextBox* txtBody;
    ui::CommandButton* cmdSend;
    ui::CommandButton* cmdClose;

  private:
    void cmdSend_Click();

    std::shared_ptr<HostState> host_;
    std::vector<DisplayedMail::Attachment> attachments_;
    std::shared_ptr<const std::string> source_;  // the message the mail was read from, if any
};

}  // namespace office
