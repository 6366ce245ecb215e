// The simulated Outlook's message window, its outbox and its installation as the default mail
// program. What it sends is read back with an independent MIME parser.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/com/error.h"
#include "platform/office/simulated.h"
#include "platform/registry/registry.h"
#include "platform/ui/form.h"
#include "platform/ui/user.h"
#include "tests/platform/office/package_fixture.h"
#include "tests/platform/office/received_mail.h"
#include "tests/support/mime_reader.h"

using namespace office;
using namespace office_fixture;

namespace {

class MailWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("VZ_REGISTRY", (dir_ / "registry.db").c_str(), 1);
        outlook_ = SimulatedOutlook::Create();
        outlook_->SetOutboxFolder(dir_ / "Outbox");
    }
    void TearDown() override { ui::SetUser(nullptr); }

    std::shared_ptr<MailItem> NewMail(const std::string& to, const std::string& subject,
                                      const std::string& body) {
        auto mail = com::Query<MailItem>(com::AsUnknown(outlook_->CreateItem(olMailItem)));
        mail->SetTo(to);
        mail->SetSubject(subject);
        mail->SetBody(body);
        return mail;
    }
    std::shared_ptr<ui::ScriptedUser> Script(const std::string& steps) {
        auto user = std::make_shared<ui::ScriptedUser>(steps);
        ui::SetUser(user);
        return user;
    }

    TempDir dir_;
    std::shared_ptr<SimulatedOutlook> outlook_;
};

// The window shows the mail; what the user sees at the first step.
class Watcher : public ui::User {
  public:
    explicit Watcher(std::string steps) : script_(std::move(steps)) {}
    void NextStep(ui::Form& form) override {
        if (seen.empty())
            for (const char* name : {"txtTo", "txtSubject", "lblAttachments", "txtBody"})
                seen.push_back(form.FindControl(name)->Describe());
        script_.NextStep(form);
    }
    int32_t Answer(const ui::MessageBoxInfo& box) override { return script_.Answer(box); }
    std::vector<std::string> seen;
    ui::ScriptedUser script_;
};

TEST_F(MailWindowTest, SendPutsAWellFormedMessageWithItsAttachmentsInTheOutbox) {
    const std::string binary("PK\x03\x04\x00\xff binary \r\n--=_vz_mail_part--\r\n", 36);
    WriteFile(dir_ / "Präsentation.pptx", binary);
    WriteFile(dir_ / "notes \"v2\".txt", "plain");
    // Texts that would add headers or break lines if they travelled unencoded.
    const std::string to =
        "ann@example.org; \"Smith, Bob\" <bob@example.org>; ; zoë@example.org; "
        "Zoë Ådams <zoe@example.org>; x@example.org\r\nBcc: eve@example.org; ";
    const std::string subject =
        "Überprüfung, Version 3 (1/2/2026) - Plan\r\nBcc: eve@example.org\r\n\r\nbody?"
        " and a long tail that goes on well past one line of a header";
    const std::string body = "Line one\r\nTo: nobody\r\n\r\n--=_vz_mail_part--\r\nGrüße ✓\r\n";
    auto mail = NewMail(to, subject, body);
    mail->Attachments()->Add(dir_ / "Präsentation.pptx");
    mail->Attachments()->Add(dir_ / "notes \"v2\".txt");

    auto user = std::make_shared<Watcher>("click cmdSend");
    ui::SetUser(user);
    mail->Display(true);

    ASSERT_EQ(user->script_.Failure(), "");
    EXPECT_TRUE(user->script_.Finished());
    ASSERT_EQ(user->seen.size(), 4u);
    EXPECT_NE(user->seen[2].find("Präsentation.pptx; notes \"v2\".txt"), std::string::npos);
    EXPECT_EQ(ui::Forms::Find("MailWindow"), nullptr);  // Send closed the window
    ASSERT_EQ(outlook_->SentFiles().size(), 1u);
    const std::string sent = ReadFile(outlook_->SentFiles()[0]);
    EXPECT_EQ(sent.find("\nBcc:"), std::string::npos);
    for (size_t start = 0, end; (end = sent.find("\r\n", start)) != std::string::npos;
         start = end + 2)
        EXPECT_LE(end - start, 78u) << sent.substr(start, end - start);

    vztest::ParsedMail parsed = vztest::ParseMime(sent);
    // The parser keeps Content-Type with the message's body part.
    EXPECT_EQ(parsed.headerNames,
              (std::vector<std::string>{"MIME-Version", "Date", "To", "Subject"}));
    // The address holding a line break is no header of its own (above); what a reader makes of
    // it does not matter here.
    ASSERT_GE(parsed.to.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(parsed.to.begin(), parsed.to.begin() + 4),
              (std::vector<std::string>{"ann@example.org", "bob@example.org", "zoë@example.org",
                                        "zoe@example.org"}));
    EXPECT_EQ(parsed.subject, subject);
    EXPECT_EQ(parsed.body, body);
    ASSERT_EQ(parsed.attachments.size(), 2u);
    EXPECT_EQ(parsed.attachments[0].fileName, "Präsentation.pptx");
    EXPECT_EQ(parsed.attachments[0].bytes, binary);
    EXPECT_EQ(parsed.attachments[1].fileName, "notes \"v2\".txt");
    EXPECT_EQ(parsed.attachments[1].bytes, "plain");
}

// A received mail, opened and sent on with a new subject, goes out as a new message: it keeps
// its copy list, its other headers, its HTML alternative and its attachment, but has a date (the
// time of sending) and an id of its own, and none of the lines that told who sent the mail
// received and how it came: whoever sends it is its sender. The mail saved is the one received.
TEST_F(MailWindowTest, AMailReadFromAFileIsSentAsANewMessage) {
    WriteFile(dir_ / "received.eml", kReceivedMail);
    auto mail = com::Query<MailItem>(
        com::AsUnknown(outlook_->OpenMailFile(dir_ / "received.eml")->CurrentItem()));
    ASSERT_TRUE(mail);
    auto user = Script("set txtSubject \"Fwd: Plan for May\"\nclick cmdSend");
    mail->Display(true);
    EXPECT_EQ(user->Failure(), "");
    ASSERT_EQ(outlook_->SentFiles().size(), 1u);
    // Sent twice, it gets two ids.
    auto again = Script("click cmdSend");
    mail->Display(true);
    EXPECT_EQ(again->Failure(), "");
    ASSERT_EQ(outlook_->SentFiles().size(), 2u);

    vztest::ParsedMail sent = vztest::ParseMime(ReadFile(outlook_->SentFiles()[0]));
    EXPECT_EQ(sent.headerNames, (std::vector<std::string>{"To", "Cc", "Date", "Message-ID",
                                                          "Subject", "X-Mailer", "MIME-Version"}));
    EXPECT_EQ(sent.from, std::vector<std::string>{});
    EXPECT_EQ(sent.to, (std::vector<std::string>{"team@example.org", "bob@example.org"}));
    EXPECT_EQ(sent.cc, std::vector<std::string>{"carol@example.org"});
    EXPECT_NE(sent.messageId, kReceivedId);
    EXPECT_NE(sent.messageId.find('@'), std::string::npos) << sent.messageId;
    EXPECT_NE(vztest::ParseMime(ReadFile(outlook_->SentFiles()[1])).messageId, sent.messageId);
    EXPECT_NE(sent.date, kReceivedDate);
    EXPECT_FALSE(sent.date.empty());
    EXPECT_EQ(sent.subject, "Fwd: Plan for May");
    EXPECT_EQ(sent.body, kReceivedBody);
    EXPECT_EQ(sent.html, kReceivedHtml);
    ASSERT_EQ(sent.attachments.size(), 1u);
    EXPECT_EQ(sent.attachments[0].fileName, "plan.pdf");

    mail->SaveAs(dir_ / "saved.msg");
    EXPECT_EQ(ReadFile(dir_ / "saved.msg"), kReceivedMail);
}

TEST_F(MailWindowTest, TheUserMayEditCloseOrBeToldThatARecipientIsMissing) {
    struct Case {
        const char* what;
        const char* to;
        const char* script;
        size_t sent;
        const char* sentTo;
    };
    const Case cases[] = {
        {"close", "ann@example.org; ", "click cmdClose", 0, ""},
        {"escape", "ann@example.org; ", "key Escape", 0, ""},
        {"close box", "ann@example.org; ", "close", 0, ""},
        {"no recipient, then one typed", "; ",
         "click cmdSend\nanswer OK\nset txtTo \"bob@example.org\"\nclick cmdSend", 1,
         "bob@example.org"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        size_t before = outlook_->SentFiles().size();
        auto user = Script(c.script);
        NewMail(c.to, "Plan", "Body\r\n")->Display(true);
        EXPECT_EQ(user->Failure(), "");
        EXPECT_TRUE(user->Finished());
        EXPECT_EQ(ui::Forms::Find("MailWindow"), nullptr);
        ASSERT_EQ(outlook_->SentFiles().size(), before + c.sent);
        if (c.sent) {
            EXPECT_EQ(vztest::ParseMime(ReadFile(outlook_->SentFiles().back())).to,
                      std::vector<std::string>{c.sentTo});
        }
    }
}

TEST_F(MailWindowTest, AModelessWindowStaysOpenEvenWhenShownFromAHiddenModalDialog) {
    // A save dialog composes the mail from its own click handler after it has hidden itself.
    class Dialog : public ui::Form {
      public:
        explicit Dialog(std::shared_ptr<MailItem> mail) : ui::Form("frmDialog"), mail_(mail) {
            auto* go = Add<ui::CommandButton>("cmdGo");
            go->Click = [this] {
                Hide();
                mail_->Display();
            };
        }

      private:
        std::shared_ptr<MailItem> mail_;
    };
    auto user = Script("click cmdGo");
    auto dialog = std::make_shared<Dialog>(NewMail("ann@example.org; ", "Plan", "Body"));
    dialog->Show(ui::vbModal);
    EXPECT_EQ(user->Failure(), "");

    auto window = ui::Forms::Find("MailWindow");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->Visible());
    EXPECT_FALSE(outlook_->DisplayedMails().back().modal);
    ui::PerformStep(ui::ParseStep("click cmdSend"), *window);
    EXPECT_FALSE(window->Loaded());
    ASSERT_EQ(outlook_->SentFiles().size(), 1u);
    EXPECT_EQ(vztest::ParseMime(ReadFile(outlook_->SentFiles()[0])).subject, "Plan");
    dialog->Unload();
}

TEST_F(MailWindowTest, AnOutboxThatCannotBeWrittenKeepsTheMailOpen) {
    WriteFile(dir_ / "file", "not a folder");
    outlook_->SetOutboxFolder(dir_ / "file/Outbox");
    auto user = Script("click cmdSend\nanswer OK\nclick cmdClose");
    NewMail("ann@example.org", "Plan", "Body")->Display(true);
    EXPECT_EQ(user->Failure(), "");
    ASSERT_EQ(user->MessageBoxes().size(), 1u);
    EXPECT_EQ(user->MessageBoxes()[0].Icon(), ui::vbCritical);
    EXPECT_TRUE(outlook_->SentFiles().empty());
}

std::optional<std::string> MailtoCommand() {
    registry::Key key;
    std::string command;
    if (registry::OpenKey(registry::HKEY_CLASSES_ROOT, "mailto\\shell\\open\\command",
                          registry::KEY_READ, key.out()) != registry::kSuccess ||
        registry::ReadString(key.get(), "", &command) != registry::kSuccess)
        return std::nullopt;
    return command;
}

TEST_F(MailWindowTest, InstallingOutlookMakesItTheDefaultMailProgram) {
    EXPECT_EQ(MailtoCommand(), std::nullopt);
    RegisterOutlook(outlook_);
    EXPECT_EQ(MailtoCommand(), std::string(kOutlookMailtoCommand));
    UnregisterOutlook();
    EXPECT_EQ(MailtoCommand(), std::nullopt);

    // A mail program chosen since is not Outlook's to remove.
    RegisterOutlook(outlook_);
    registry::Key key;
    ASSERT_EQ(registry::OpenKey(registry::HKEY_CURRENT_USER,
                                "Software\\Classes\\mailto\\shell\\open\\command",
                                registry::KEY_ALL_ACCESS, key.out()),
              registry::kSuccess);
    ASSERT_EQ(registry::WriteString(key.get(), "", "othermail -compose \"%1\""),
              registry::kSuccess);
    UnregisterOutlook();
    EXPECT_EQ(MailtoCommand(), "othermail -compose \"%1\"");
}

// Processes on one registry store share the mailto command: one that removes Outlook leaves the
// command while another still offers Outlook, and the last one removes it, also when the other
// was killed.
TEST_F(MailWindowTest, OutlookStaysTheMailProgramWhileAnotherProcessOffersIt) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t other = fork();
    if (other == 0) {
        char ok = '0';
        try {
            RegisterOutlook(SimulatedOutlook::Create());
            ok = '1';
        } catch (...) {
        }
        [[maybe_unused]] ssize_t n = write(ready[1], &ok, 1);
        pause();
        _exit(0);
    }
    ASSERT_GT(other, 0);
    char ok = '0';
    EXPECT_EQ(read(ready[0], &ok, 1), 1);
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(ok, '1');

    RegisterOutlook(outlook_);
    UnregisterOutlook();
    EXPECT_EQ(MailtoCommand(), std::string(kOutlookMailtoCommand)) << "the other offers it";
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
    RegisterOutlook(outlook_);
    UnregisterOutlook();
    EXPECT_EQ(MailtoCommand(), std::nullopt);
}

}  // namespace
