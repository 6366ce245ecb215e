// The gate-document dialog, driven by a scripted user against the test server and the
// simulated hosts.
#include "Dialogs/frmSaveGateDoc.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

#include "Common/DocumentProperties.h"
#include "Common/HostAccess.h"
#include "Dialogs/ClientEvents.h"
#include "platform/office/simulated.h"
#include "platform/sys/sys.h"
#include "tests/Components/WIRO/WIRO_Addin/Common/OfficeHost_support.h"
#include "tests/Components/WIRO/WIRO_Addin/Dialogs/SaveDialogHarness.h"
#include "tests/platform/office/package_fixture.h"

namespace {

using namespace savedialogtest;
using wiro::frmSaveGateDoc;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new SaveDialogEnvironment);

const char kDesignAdvisory[] = "This will create a new version of the Gate Document.";
const char kRefusal[] = "Document cannot be uploaded to Vantora";

class GateDocDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetMailProgram(kOutlookMailto);
        NewWordDocument();
    }
    void TearDown() override { wiro::g_oWordDoc.reset(); }

    // A new Word with a new document, which no earlier step is taken for, and a dialog on it.
    void NewWordDocument() {
        word_ = office::SimulatedWord::Create();
        word_->Documents()->Add();
        wiro::g_oWordDoc.reset();
        NewDialog();
    }

    void NewDialog() {
        dialog_ = std::make_shared<frmSaveGateDoc>();
        dialog_->AutomaticallySetPublishCheckbox = true;
        dialog_->Application = testsupport::AppOf(word_);
    }

    // Opens the dialog on a gate document as user `userID`.
    std::shared_ptr<ui::ScriptedUser> Open(int userID, int32_t gateDocumentID, int32_t projectID,
                                           const std::string& script) {
        dialog_->ServerURL = server_.userUrl(userID);
        dialog_->GateDocumentID = gateDocumentID;
        dialog_->ProjectID = projectID;
        return ShowWith(*dialog_, script);
    }

    // A host whose save writes what is uploaded, opened anew with the dialog on it.
    struct SavingHost {
        const char* name;
        std::function<std::shared_ptr<office::SimulatedHost>()> open;
    };
    // A document saved where it is (in `docs`), one saved as a private copy, and a mail saved as
    // a message.
    std::vector<SavingHost> SavingHosts(const office_fixture::TempDir& docs) {
        return {
            {"saved where it is",
             [this, &docs]() -> std::shared_ptr<office::SimulatedHost> {
                 office_fixture::WritePackage(docs / "Plan.docx");
                 word_ = office::SimulatedWord::Create();
                 word_->Documents()->Open(docs / "Plan.docx");
                 dialog_->Application = testsupport::AppOf(word_);
                 return word_;
             }},
            {"saved as a private copy",
             [this]() -> std::shared_ptr<office::SimulatedHost> {
                 word_ = office::SimulatedWord::Create();
                 word_->Documents()->Add();
                 dialog_->Application = testsupport::AppOf(word_);
                 return word_;
             }},
            {"a mail saved as a message",
             [this]() -> std::shared_ptr<office::SimulatedHost> {
                 auto outlook = office::SimulatedOutlook::Create();
                 auto item = outlook->CreateItem(office::olMailItem);
                 item->SetSubject("Business case review");
                 dialog_->Application = testsupport::AppOf(outlook);
                 dialog_->OutlookInspector = outlook->OpenInspector(item);
                 return outlook;
             }},
        };
    }

    vztest::TestServer server_;
    std::shared_ptr<office::SimulatedWord> word_;
    std::shared_ptr<frmSaveGateDoc> dialog_;
};

// The three rules and the load's errors: the message the user reads, whether Save is offered,
// and what the dialog shows afterwards.
TEST_F(GateDocDialogTest, LoadRulesAndTheirMessages) {
    struct Case {
        const char* name;
        int user;
        int32_t gateDocumentID, projectID;
        const char* operation;  // a scripted answer before the load; none when empty
        std::string body;
        // The box shown; none when empty. "%URL%" is the server URL; a final "*" makes a prefix.
        std::string prompt;
        int32_t style;
        bool validationTitle;  // titled "Validation Error", else with the library title
        bool allowed;
        std::string author;  // what the author box shows afterwards
        std::string advisory;
    };
    const std::string owned = std::string(kRefusal) + " because the Gate Document is owned by ";
    const std::string advisory = "This will create a new version of the Gate Document";
    const Case cases[] = {
        {"owner", 101, 77, 12, "", "", "", 0, false, true, "Olivia Owner", advisory},
        {"update right without membership", 105, 78, 12, "", "", "", 0, false, true, "Uma Updater",
         advisory},
        {"neither owner nor update right", 101, 78, 12, "", "", owned + "Terry Leader.", 48, false,
         false, "", advisory},
        {"no owner", 101, 79, 12, "", "",
         std::string(kRefusal) + " because the Gate Document has no owner.", 48, false, false, "",
         advisory},
        {"not a member of the team", 104, 78, 12, "", "",
         std::string(kRefusal) + " because you are not a member of the project team.", 16, false,
         false, "", kDesignAdvisory},
        {"no project: membership not tested", 104, 78, 0, "", "", owned + "Terry Leader.", 48,
         false, false, "", advisory},
        {"owner in a closed project", 101, 91, 30, "", "",
         std::string(kRefusal) + " because the project is closed.", 48, false, false, "", advisory},
        {"non-owner in a closed project", 101, 85, 30, "", "", owned + "Terry Leader.", 48, false,
         false, "", advisory},
        {"gate document missing", 101, 999, 12, "", "",
         "The Gate Document does not exist on '%URL%'.", 16, true, false, "", kDesignAdvisory},
        {"user id that is no number", 101, 77, 12, "GetUserID", "seven", "ERROR\r\nNumber: 13*", 16,
         false, false, "", kDesignAdvisory},
        {"answer without a row", 101, 77, 12, "TLXBLL.APPLICATION.GETPROJECTGATEDOCUMENT", "<xml/>",
         "ERROR\r\n*", 16, false, false, "", kDesignAdvisory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_.reset();
        if (*c.operation)
            server_.script(Answer(c.operation, c.body));
        NewDialog();
        std::string prompt = c.prompt;
        if (auto at = prompt.find("%URL%"); at != std::string::npos)
            prompt.replace(at, 5, server_.userUrl(c.user));
        const bool box = !prompt.empty();
        auto user = Open(c.user, c.gateDocumentID, c.projectID,
                         std::string(box ? "answer OK\n" : "") + "click cmdCancel\n");
        ExpectBox(*user, prompt, c.style,
                  c.validationTitle ? "Validation Error" : wiro::AppTitle());
        EXPECT_EQ(dialog_->cmdSave->Enabled(), c.allowed);
        EXPECT_EQ(dialog_->cmdSaveAndSend->Enabled(), c.allowed);
        EXPECT_EQ(dialog_->txtAuthor->Text(), c.author);
        EXPECT_EQ(dialog_->lblAdvisory->Caption, c.advisory);
        EXPECT_EQ(dialog_->Caption, "Save as Gate Document");
        EXPECT_EQ(dialog_->MousePointer, ui::vbDefault);
    }
}

// A server that cannot be reached: the transport's own description, with the library title.
TEST_F(GateDocDialogTest, UnreachableServerShowsTheTransportError) {
    dialog_->ServerURL = "http://127.0.0.1:1";
    dialog_->GateDocumentID = 77;
    dialog_->ProjectID = 12;
    auto user = ShowWith(*dialog_, "answer OK\nclick cmdCancel\n");
    std::vector<Box> boxes = BoxesOf(*user);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(boxes[0].prompt.empty());
    EXPECT_THAT(boxes[0].prompt, ::testing::Not(::testing::StartsWith("ERROR")));
    EXPECT_EQ(boxes[0].style, 16);
    EXPECT_EQ(boxes[0].title, wiro::AppTitle());
    EXPECT_FALSE(dialog_->cmdSave->Enabled());
}

// What an allowed load shows in the Save To frame.
TEST_F(GateDocDialogTest, AllowedLoadShowsTheGateDocument) {
    auto user = Open(101, 77, 12, "click cmdCancel\n");
    EXPECT_TRUE(user->MessageBoxes().empty());
    EXPECT_EQ(dialog_->txtProject->Text(), "Apollo & Partners Launch");
    EXPECT_EQ(dialog_->txtGateDocument->Text(), "Business Case");
    EXPECT_FALSE(dialog_->txtGate->Text().empty());
    EXPECT_EQ(dialog_->lblGate->Caption, "Gate");
    EXPECT_EQ(dialog_->lblGateDocument->Caption, "Gate Document");
    EXPECT_EQ(dialog_->chkPublish->Value(), ui::CheckBox::vbChecked);
    EXPECT_TRUE(dialog_->cmdSaveAndSend->Visible());
}

// A new version end to end: the link properties name the gate document, the upload is
// recorded with the trimmed texts, status 0 and the status comment as the server sent it.
TEST_F(GateDocDialogTest, VersionEndToEnd) {
    auto user = Open(101, 77, 12,
                     "set txtAuthor \"  Olivia O.  \"\n"
                     "set txtComments \"  Second draft  \"\n"
                     "click cmdSave\n");
    EXPECT_TRUE(user->MessageBoxes().empty());
    EXPECT_FALSE(dialog_->Visible());

    const nlohmann::json recordings = server_.versions();
    ASSERT_EQ(recordings.size(), 1u);
    const nlohmann::json& r = recordings[0];
    EXPECT_EQ(r["operation"], "WIRO_API.CGateDocument.UploadAndUpdate");
    EXPECT_EQ(r["kind"], "gateDocument");
    EXPECT_EQ(r["itemId"], 77);
    EXPECT_EQ(r["host"], "Microsoft Word");
    EXPECT_EQ(r["version"]["author"], "Olivia O.");
    EXPECT_EQ(r["version"]["comments"], "Second draft");
    EXPECT_EQ(r["version"]["publish"], 1);
    EXPECT_EQ(r["version"]["status"], 0);
    EXPECT_EQ(r["version"]["notes"], "Ready for review");

    const std::string file = word_->ActiveDocument()->FullName();
    EXPECT_EQ(LinkProperty(file, "TLX_SYS_GateDocumentID"), com::Variant(int32_t{77}));
    EXPECT_EQ(LinkProperty(file, "TLX_SYS_ProjectID"), com::Variant(int32_t{12}));
    EXPECT_EQ(LinkProperty(file, "TLX_SYS_DeliverableID"), com::Variant(int32_t{0}));
    EXPECT_EQ(LinkProperty(file, "TLX_SYS_RelatedFileID"), com::Variant(int32_t{0}));
}

// How a save ends when it is not recorded: the message, and the dialog open and usable.
TEST_F(GateDocDialogTest, SaveOutcomes) {
    struct Case {
        const char* name;
        int32_t gateDocumentID, projectID;
        std::vector<vztest::ScriptedAnswer> answers;
        std::string prompt;
        int32_t style;
        bool uploaded;
    };
    const std::string refusal = kRefusal;
    const Case cases[] = {
        {"not the owner",
         77,
         12,
         {Answer("WIRO_API.CGateDocument.UploadAndUpdate",
                 ErrorAnswer(static_cast<int32_t>(0x8004C6A3)))},
         refusal + " because you are not the owner.",
         48,
         true},
        {"project closed",
         77,
         12,
         {Answer("WIRO_API.CGateDocument.UploadAndUpdate",
                 ErrorAnswer(static_cast<int32_t>(0x8004C6A4)))},
         "The project 'Apollo & Partners Launch' is closed and no longer active.\r\n\r\n"
         "Please click the Change button to select another project.\r\n\r\n"
         "Your document has not been saved.",
         48,
         true},
        {"error 287",
         77,
         12,
         {Answer("WIRO_API.CGateDocument.UploadAndUpdate", ErrorAnswer(287))},
         "",
         0,
         true},
        {"server cancels", 83, 12, {}, "Gate review in progress.", 48, true},
        // A load that allows a save without a gate document: nothing is written or sent.
        {"no gate document",
         0,
         12,
         {vztest::ScriptedAnswer("TLXBLL.APPLICATION.USERCANUPDATE").body("True")},
         refusal + " because no Gate Document is chosen.",
         48,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_.reset();
        for (const auto& a : c.answers)
            server_.script(a);
        NewWordDocument();
        const bool box = !c.prompt.empty();
        auto user =
            Open(101, c.gateDocumentID, c.projectID,
                 std::string("click cmdSave\n") + (box ? "answer OK\n" : "") + "click cmdCancel\n");
        ExpectBox(*user, c.prompt, c.style, wiro::AppTitle());
        EXPECT_TRUE(server_.versions().empty());
        EXPECT_EQ(!server_.uploads().empty(), c.uploaded);
        EXPECT_TRUE(dialog_->cmdSave->Enabled());
        EXPECT_EQ(dialog_->StatusBar1->SimpleText, "Ready");
        // A refused save leaves the new document as it was: never saved.
        EXPECT_EQ(word_->ActiveDocument()->Path().empty(), !c.uploaded);
    }
}

// Save & Send: the mail about the new version opens without waiting, with the saved file.
TEST_F(GateDocDialogTest, SaveAndSendShowsTheMail) {
    auto outlook = office::SimulatedOutlook::Create();
    office::RegisterOutlook(outlook);
    // The mail window stays open after the dialog has gone.
    Open(101, 77, 12, "click cmdSaveAndSend\n");
    office::UnregisterOutlook();
    std::shared_ptr<ui::Form> window = ui::Forms::Find("MailWindow");
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->Visible());
    window->Unload();

    ASSERT_EQ(outlook->DisplayedMails().size(), 1u);
    const office::DisplayedMail& mail = outlook->DisplayedMails()[0];
    EXPECT_FALSE(mail.modal);
    EXPECT_THAT(mail.subject, ::testing::StartsWith("Business Case, Version 2 ("));
    EXPECT_THAT(mail.subject, ::testing::EndsWith(") - " + dialog_->txtGate->Text() +
                                                  " - Apollo & Partners Launch"));
    EXPECT_THAT(mail.body, ::testing::HasSubstr("&GDID=77"));
    ASSERT_EQ(mail.attachments.size(), 1u);
    EXPECT_EQ(mail.attachments[0].fileName,
              std::filesystem::path(word_->ActiveDocument()->FullName()).filename().string());
}

// Another program renames its own file over `path`, as it can in any folder it may write to.
void RenameOver(const std::string& path, const std::string& bytes) {
    office_fixture::WriteFile(path + ".other", bytes);
    ASSERT_EQ(std::rename((path + ".other").c_str(), path.c_str()), 0);
}

// Another program's file takes the document's place in the instant after the save has put the
// document's new file in place: renamed over it, or made anew at its path once the document
// was removed, where the file system gives it the number the document had. What reaches the
// server and the team's mail is the file the save wrote, never that one: for a document saved
// where it is, one saved as a private copy and a mail saved as a message.
TEST_F(GateDocDialogTest, AnotherFileInTheDocumentsPlaceAfterTheSaveIsNeverUploadedNorMailed) {
    office_fixture::TempDir docs;
    auto mailer = office::SimulatedOutlook::Create();
    office::RegisterOutlook(mailer);
    const std::string other = "another program's file";
    struct Way {
        const char* name;
        std::function<void(const std::string& path)> put;
    };
    const Way ways[] = {
        {"renamed over it", [&](const std::string& path) { RenameOver(path, other); }},
        {"made anew with its number",
         [&](const std::string& path) {
             const std::optional<sys::FileIdentity> saved = sys::IdentityOf(path);
             ASSERT_TRUE(saved);
             ASSERT_EQ(std::remove(path.c_str()), 0);
             office_fixture::WriteFile(path, other);
             sys::PretendIdentityForTests(sys::IdentityOf(path), *saved);
         }},
    };
    for (const SavingHost& h : SavingHosts(docs)) {
        for (const Way& w : ways) {
            SCOPED_TRACE(std::string(h.name) + ", " + w.name);
            server_.reset();
            wiro::g_oWordDoc.reset();
            NewDialog();
            std::shared_ptr<office::SimulatedHost> host = h.open();
            std::string path, saved;
            host->AfterEverySave([&](const std::string& at) {
                if (path.empty()) {
                    path = at;
                    saved = office_fixture::ReadFile(at);
                    w.put(at);
                }
            });
            struct Unpretend {
                ~Unpretend() { sys::PretendIdentityForTests(std::nullopt); }
            } unpretend;
            const size_t mailsBefore = mailer->DisplayedMails().size();
            auto user = Open(101, 77, 12, "click cmdSaveAndSend\n");
            if (std::shared_ptr<ui::Form> window = ui::Forms::Find("MailWindow"))
                window->Unload();
            ASSERT_FALSE(path.empty());
            EXPECT_TRUE(user->MessageBoxes().empty());
            EXPECT_EQ(office_fixture::ReadFile(path), other);
            const nlohmann::json uploads = server_.uploads();
            ASSERT_EQ(uploads.size(), 1u);
            EXPECT_EQ(server_.versions().size(), 1u);
            EXPECT_EQ(office_fixture::ReadFile(uploads[0]["file"].get<std::string>()), saved);
            ASSERT_EQ(mailer->DisplayedMails().size(), mailsBefore + 1);
            const office::DisplayedMail& mail = mailer->DisplayedMails().back();
            ASSERT_EQ(mail.attachments.size(), 1u);
            EXPECT_EQ(mail.attachments[0].bytes, saved);
        }
    }
    office::UnregisterOutlook();
}

// Another program that may write the document writes into the very file the save wrote, in
// place and keeping its size, in the instant after the save: what is read of that file is then
// not what the save wrote, so no version is recorded and no mail goes, and the person reads why
// (70). For a document saved where it is, one saved as a private copy and a mail saved as a
// message; with Save and with Save & Send.
TEST_F(GateDocDialogTest, BytesWrittenIntoTheSavedFileAfterTheSaveAreNeverRecordedNorMailed) {
    office_fixture::TempDir docs;
    auto mailer = office::SimulatedOutlook::Create();
    office::RegisterOutlook(mailer);
    for (const SavingHost& h : SavingHosts(docs)) {
        for (const char* button : {"cmdSave", "cmdSaveAndSend"}) {
            SCOPED_TRACE(std::string(h.name) + ", " + button);
            server_.reset();
            wiro::g_oWordDoc.reset();
            NewDialog();
            std::shared_ptr<office::SimulatedHost> host = h.open();
            std::string path;
            host->AfterEverySave([&](const std::string& at) {
                if (!path.empty())
                    return;
                path = at;
                const std::string saved = office_fixture::ReadFile(at);
                ASSERT_TRUE(office_fixture::WriteInPlace(at, std::string(saved.size(), 'x')));
            });
            const size_t mailsBefore = mailer->DisplayedMails().size();
            auto user = Open(101, 77, 12,
                             std::string("click ") + button + "\nanswer OK\nclick cmdCancel\n");
            ASSERT_FALSE(path.empty());
            ExpectBox(*user,
                      "ERROR\r\nNumber: 70\r\nDescription: The file " + path +
                          " is not the file that was saved for upload: it was written into after "
                          "the save. No new version was recorded and no mail was sent; save the "
                          "document again.\r\nSource: ExecuteASPWSUploadFile",
                      ui::vbCritical, wiro::AppTitle());
            EXPECT_TRUE(server_.versions().empty());
            EXPECT_EQ(mailer->DisplayedMails().size(), mailsBefore);
            EXPECT_FALSE(ui::Forms::Find("MailWindow"));
            EXPECT_EQ(dialog_->StatusBar1->SimpleText, "Ready");
        }
    }
    office::UnregisterOutlook();
}

// Save & Send: the mail to the team carries byte for byte what the server got, whatever
// happens at the document's path once the server has recorded it: a program renames its own
// file over the document, or the document's after-save macro saves it again. No message says
// otherwise.
TEST_F(GateDocDialogTest, TheTeamsMailCarriesWhatTheServerGot) {
    auto outlook = office::SimulatedOutlook::Create();
    office::RegisterOutlook(outlook);
    auto names = wiro::g_oCustomNames->GetAllCustomNames();
    const std::string token = names->Item(wiro::kClientEventsToken);
    names->SetItem(wiro::kClientEventsToken, "1");  // the after-save macro runs
    struct Case {
        const char* name;
        // What the after-save macro does, once the server has recorded the version.
        std::function<void(const std::shared_ptr<office::Document>& doc)> afterSave;
    };
    const Case cases[] = {
        {"the document as uploaded", [](const std::shared_ptr<office::Document>&) {}},
        {"a file renamed over the document",
         [](const std::shared_ptr<office::Document>& doc) {
             RenameOver(doc->FullName(), "another program's file");
         }},
        {"the macro saves the document again",
         [](const std::shared_ptr<office::Document>& doc) {
             doc->BuiltinDocumentProperties()->Item("Title")->SetValue(com::Variant("Changed"));
             doc->SetSaved(false);
             doc->Save();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_.reset();
        NewWordDocument();
        std::string path, after;
        word_->AddMacro(wiro::kAfterSaveMacro, [&]() -> com::Variant {
            std::shared_ptr<office::Document> doc = word_->ActiveDocument();
            path = doc->FullName();
            c.afterSave(doc);
            after = office_fixture::ReadFile(path);
            return {};
        });
        const size_t mailsBefore = outlook->DisplayedMails().size();
        auto user = Open(101, 77, 12, "click cmdSaveAndSend\n");
        if (std::shared_ptr<ui::Form> window = ui::Forms::Find("MailWindow"))
            window->Unload();
        ASSERT_FALSE(path.empty());
        EXPECT_TRUE(user->MessageBoxes().empty());
        const nlohmann::json uploads = server_.uploads();
        ASSERT_EQ(uploads.size(), 1u);
        EXPECT_EQ(server_.versions().size(), 1u);
        const std::string uploaded =
            office_fixture::ReadFile(uploads[0]["file"].get<std::string>());
        EXPECT_EQ(uploaded.substr(0, 2), "PK");  // the document, a zip package
        ASSERT_EQ(outlook->DisplayedMails().size(), mailsBefore + 1);
        const office::DisplayedMail& mail = outlook->DisplayedMails().back();
        ASSERT_EQ(mail.attachments.size(), 1u);
        EXPECT_EQ(mail.attachments[0].fileName, std::filesystem::path(path).filename().string());
        EXPECT_EQ(mail.attachments[0].bytes, uploaded);
        if (std::string(c.name) != "the document as uploaded") {
            EXPECT_NE(after, uploaded);  // the path holds other bytes by then
        }
    }
    names->SetItem(wiro::kClientEventsToken, token);
    office::UnregisterOutlook();
}

// Save & Send whose mail cannot be made once the server has recorded the version (the team's
// addresses cannot be had): the user reads why, and that the version is saved, so that nothing
// invites a second one. The copy for the mail is gone.
TEST_F(GateDocDialogTest, AMailThatCannotBeMadeSaysTheVersionIsSaved) {
    auto outlook = office::SimulatedOutlook::Create();
    office::RegisterOutlook(outlook);
    server_.script(vztest::ScriptedAnswer("TLXBLL.APPLICATION.GETPROJECTTEAMMEMBERS").status(500));
    auto user = Open(101, 77, 12, "click cmdSaveAndSend\nanswer OK\n");
    office::UnregisterOutlook();
    ExpectBox(*user, "ERROR\r\nNumber: 500\r\n*", ui::vbCritical, wiro::AppTitle());
    ASSERT_EQ(user->MessageBoxes().size(), 1u);
    EXPECT_THAT(
        user->MessageBoxes()[0].Prompt,
        ::testing::HasSubstr(
            "The new version is saved on the server; no mail was sent to the project team."));
    EXPECT_FALSE(dialog_->Visible());
    EXPECT_EQ(server_.versions().size(), 1u);
    EXPECT_TRUE(outlook->DisplayedMails().empty());
    const nlohmann::json uploads = server_.uploads();
    ASSERT_EQ(uploads.size(), 1u);
    const std::string uploaded = office_fixture::ReadFile(uploads[0]["file"].get<std::string>());
    for (const auto& entry : std::filesystem::recursive_directory_iterator(sys::TempFolder()))
        if (entry.is_regular_file() && entry.path() != word_->ActiveDocument()->FullName()) {
            EXPECT_NE(office_fixture::ReadFile(entry.path()), uploaded) << entry.path();
        }
}

// Change to a gate document the user may not upload: both save buttons go grey. The same
// server and gate document reload nothing.
TEST_F(GateDocDialogTest, ChangeReloadsOnlyAnotherTargetAndARefusalDisablesSaving) {
    auto user = Open(101, 77, 12,
                     "click cmdChange\n"
                     "click cmdCancel\n"
                     "click cmdChange\n"
                     "select TreeView1 \"p12g5gd78\"\n"
                     "click cmdOK\n"
                     "answer OK\n"
                     "click cmdCancel\n");
    EXPECT_EQ(RequestsOf(server_, "TLXBLL.APPLICATION.GETPROJECTGATEDOCUMENT").size(), 2u);
    ASSERT_EQ(user->MessageBoxes().size(), 1u);
    EXPECT_THAT(user->MessageBoxes()[0].Prompt, ::testing::HasSubstr("is owned by Terry Leader."));
    EXPECT_EQ(dialog_->txtGateDocument->Text(), "Owned by Terry");
    EXPECT_FALSE(dialog_->cmdSave->Enabled());
    EXPECT_FALSE(dialog_->cmdSaveAndSend->Enabled());
}

// Ctrl+A alone selects a box's whole text; Enter in the comments starts a new line instead of
// saving; Help opens the dialog's help context.
TEST_F(GateDocDialogTest, KeysAndHelp) {
    auto user = Open(101, 77, 12,
                     "set txtAuthor \"Olivia\"\n"
                     "key Ctrl+A\n"
                     "set txtComments \"Draft\"\n"
                     "key Ctrl+Shift+A\n"
                     "key Enter\n"
                     "click cmdHelp\n"
                     "click cmdCancel\n");
    EXPECT_EQ(dialog_->txtAuthor->SelLength(), 6);
    EXPECT_EQ(dialog_->txtComments->SelLength(), 0);
    EXPECT_TRUE(server_.versions().empty());
    EXPECT_TRUE(dialog_->cmdSave->Default());
    ASSERT_EQ(user->HelpSeen().size(), 1u);
    EXPECT_EQ(user->HelpSeen()[0].File, wiro::AppHelpFile());
    EXPECT_EQ(user->HelpSeen()[0].Context, 6);
}

}  // namespace
