// The related-document dialog, driven by a scripted user against the test server and the
// simulated hosts.
#include "Dialogs/frmSaveRelatedDoc.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "Common/DocumentProperties.h"
#include "Common/HostAccess.h"
#include "platform/office/simulated.h"
#include "platform/sys/sys.h"
#include "platform/ui/user.h"
#include "tests/Components/WIRO/WIRO_Addin/Common/OfficeHost_support.h"
#include "tests/Components/WIRO/WIRO_Addin/Dialogs/SaveDialogHarness.h"
#include "tests/platform/office/package_fixture.h"

namespace {

using namespace savedialogtest;
using wiro::frmSaveRelatedDoc;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new SaveDialogEnvironment);

const char kClosed[] = "Document cannot be uploaded to Vantora  because the project is closed.";

class RelatedDocDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetMailProgram(kOutlookMailto);
        NewWordDocument("");
    }

    // A new Word with a new document, which no earlier step is taken for, and a dialog on it;
    // `author`, when given, is Word's user name, the Author of the document.
    void NewWordDocument(std::optional<std::string> author = std::nullopt) {
        word_ = office::SimulatedWord::Create();
        if (author)
            word_->SetUserName(*author);
        word_->Documents()->Add();
        wiro::g_oWordDoc.reset();
        NewDialog();
    }

    void NewDialog() {
        dialog_ = std::make_shared<frmSaveRelatedDoc>();
        dialog_->AutomaticallySetPublishCheckbox = true;
        dialog_->Application = testsupport::AppOf(word_);
    }
    void TearDown() override { wiro::g_oWordDoc.reset(); }

    // Opens the dialog on a related document (or a new one of `projectID`) as user `userID`.
    std::shared_ptr<ui::ScriptedUser> Open(int userID, int32_t relatedDocID, int32_t projectID,
                                           const std::string& script) {
        dialog_->ServerURL = server_.userUrl(userID);
        dialog_->RelatedDocID = relatedDocID;
        dialog_->ProjectID = projectID;
        return ShowWith(*dialog_, script);
    }

    std::vector<std::string> Categories() const {
        std::vector<std::string> items;
        for (int32_t i = 0; i < dialog_->cboGroup->ListCount(); ++i)
            items.push_back(dialog_->cboGroup->List(i));
        return items;
    }

    vztest::TestServer server_;
    std::shared_ptr<office::SimulatedWord> word_;
    std::shared_ptr<frmSaveRelatedDoc> dialog_;
};

// Every rule of the load, with the message the user reads and whether Save is offered.
TEST_F(RelatedDocDialogTest, LoadRulesAndTheirMessages) {
    struct Case {
        const char* name;
        int user;
        int32_t relatedDocID, projectID;
        // A scripted answer (operation, body) before the load; none when empty.
        const char* operation;
        std::string body;
        // The box shown; none when the prompt is empty. A prompt ending in "*" is a prefix.
        std::string prompt;
        int32_t style;
        std::string title;
        bool allowed;
    };
    const std::string app = wiro::AppTitle();
    const Case cases[] = {
        {"new document, open project", 101, 0, 12, "", "", "", 0, "", true},
        {"role list with RU", 106, 0, 12, "", "",
         "You do not have rights to upload a related document to this project.", 16, app, false},
        {"role list with ru in lower case", 111, 0, 12, "", "", "", 0, "", true},
        {"new document in a closed project", 101, 0, 30, "", "", kClosed, 48, app, false},
        {"existing document in a closed project", 101, 92, 30, "", "", kClosed, 48, app, false},
        {"related document missing", 101, 999, 12, "", "",
         "The related document does not exist on '%URL%'", 16, "Validation Error", false},
        {"project without categories", 103, 0, 40, "", "", "ERROR\r\nNumber: 380*", 16, app, false},
        {"Closed that is no Boolean", 101, 0, 12, "TLXBLL.APPLICATION.GetProject",
         OneRow("ProjectName=\"P\" Closed=\"maybe\""), "ERROR\r\nNumber: 13*", 16, app, false},
        {"Published that is empty", 101, 89, 12, "TLXBLL.APPLICATION.GetProjectRelatedFile",
         OneRow("ProjectName=\"P\" ProjectClosed=\"False\" Published=\"\""), "ERROR\r\nNumber: 13*",
         16, app, false},
        {"ProjectClosed missing", 101, 89, 12, "TLXBLL.APPLICATION.GetProjectRelatedFile",
         OneRow("ProjectName=\"P\" Published=\"True\""), "ERROR\r\nNumber: 94*", 16, app, false},
        {"error 287 passed over", 101, 89, 12, "TLXBLL.APPLICATION.GetProjectRelatedFile",
         ErrorAnswer(287), "", 0, "", false},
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
        auto user = Open(c.user, c.relatedDocID, c.projectID,
                         std::string(box ? "answer OK\n" : "") + "click cmdCancel\n");
        ExpectBox(*user, prompt, c.style, c.title);
        EXPECT_EQ(dialog_->cmdSave->Enabled(), c.allowed);
        EXPECT_EQ(dialog_->cmdSaveAndSend->Enabled(), c.allowed);
        EXPECT_EQ(dialog_->MousePointer, ui::vbDefault);
    }
}

// What an allowed load shows, for a new related document and for existing ones.
TEST_F(RelatedDocDialogTest, AllowedLoadsShowTheTarget) {
    struct Case {
        const char* name;
        int32_t relatedDocID, projectID;
        std::string docAuthor;  // the Author of the open document
        std::string project, docName, author, description, publishCaption;
        int16_t publish;
        std::vector<std::string> categories;
        std::string selected;
    };
    const Case cases[] = {
        {"new, author from the document",
         0,
         12,
         "Dora Writer",
         "Apollo & Partners Launch",
         "Document1",
         "Dora Writer",
         "",
         "Publish",
         1,
         {"[Default]", "Research", "Specs & Plans"},
         "[Default]"},
        {"new, author from the server, [default] in lower case",
         0,
         20,
         "",
         "Borealis Upgrade",
         "Document1",
         "Olivia Owner",
         "",
         "Publish",
         1,
         {"Plans", "[default]"},
         "[default]"},
        {"existing, stored line feeds shown as line breaks",
         89,
         12,
         "",
         "Apollo & Partners Launch",
         "Market Study",
         "Olivia Owner",
         "Line one\r\nLine two",
         "Published",
         1,
         {"[Default]", "Research", "Specs & Plans"},
         "Research"},
        {"existing, its category no longer offered",
         93,
         12,
         "",
         "Apollo & Partners Launch",
         "Old category",
         "Terry Leader",
         "",
         "Published",
         0,
         {"[Default]", "Research", "Specs & Plans", "Archive"},
         "Archive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewWordDocument(c.docAuthor);
        auto user = Open(101, c.relatedDocID, c.projectID, "click cmdCancel\n");
        EXPECT_TRUE(user->MessageBoxes().empty());
        EXPECT_EQ(dialog_->Caption, "Save as Project Related Document");
        EXPECT_EQ(dialog_->txtProject->Text(), c.project);
        EXPECT_EQ(dialog_->txtName->Text(), c.docName);
        EXPECT_EQ(dialog_->txtAuthor->Text(), c.author);
        EXPECT_EQ(dialog_->txtDescription->Text(), c.description);
        EXPECT_EQ(dialog_->chkPublish->Caption, c.publishCaption);
        EXPECT_EQ(dialog_->chkPublish->Value(), c.publish);
        EXPECT_EQ(Categories(), c.categories);
        EXPECT_EQ(dialog_->cboGroup->Text(), c.selected);
        EXPECT_TRUE(dialog_->cmdSave->Enabled());
        EXPECT_TRUE(dialog_->cmdSaveAndSend->Visible());
    }
}

// An existing document's category finds the project's entry ignoring letter case, beyond ASCII
// too; a category the project does not offer is added as the document's own.
TEST_F(RelatedDocDialogTest, TheDocumentsCategoryIsFoundIgnoringLetterCase) {
    const std::vector<std::string> offered = {"[Default]", "Études de marché", "Σχέδια", "Отчёты"};
    std::string groups = "<fg:groups xmlns:fg=\"urn:norvale-com:tlx:filtergroups:1\">";
    for (const std::string& name : offered)
        groups += "<fg:group name=\"" + name + "\"/>";
    groups += "</fg:groups>";
    struct Case {
        const char* name;
        const char* stored;  // the document's category on the server
        const char* selected;
        bool added;  // the stored category was added to the list
    };
    const Case cases[] = {
        {"ASCII", "[DEFAULT]", "[Default]", false},
        {"Latin-1", "ÉTUDES DE MARCHÉ", "Études de marché", false},
        {"Greek", "ΣΧΈΔΙΑ", "Σχέδια", false},
        {"Cyrillic", "оТЧЁТЫ", "Отчёты", false},
        {"not offered", "Études", "Études", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_.reset();
        server_.script(Answer("RELATEDFILE_API.CFilter.GetGroups", groups).untilReset());
        server_.script(Answer("TLXBLL.APPLICATION.GetProjectRelatedFile",
                              OneRow("ProjectName=\"P\" ProjectClosed=\"False\" Published=\"True\" "
                                     "Name=\"N\" GroupName=\"" +
                                     std::string(c.stored) + "\""))
                           .untilReset());
        NewDialog();
        auto user = Open(101, 89, 12, "click cmdCancel\n");
        EXPECT_TRUE(user->MessageBoxes().empty());
        std::vector<std::string> expected = offered;
        if (c.added)
            expected.push_back(c.stored);
        EXPECT_EQ(Categories(), expected);
        EXPECT_EQ(dialog_->cboGroup->Text(), c.selected);
    }
}

// The hosts a related document is created from, with the path of the document they saved.
struct Host {
    const char* name;
    std::function<std::shared_ptr<office::Application>()> make;
    // The open document's file after the save; empty for Outlook, whose mail keeps no link.
    std::function<std::string(const std::shared_ptr<office::Application>&)> savedFile;
};

std::vector<Host> Hosts(std::shared_ptr<office::Inspector>& inspector) {
    return {
        {"Word",
         [] {
             auto word = office::SimulatedWord::Create();
             word->Documents()->Add();
             return testsupport::AppOf(word);
         },
         [](const auto& app) { return wiro::AsWord(app)->ActiveDocument()->FullName(); }},
        {"Excel",
         [] {
             auto excel = office::SimulatedExcel::Create();
             excel->Workbooks()->Add();
             return testsupport::AppOf(excel);
         },
         [](const auto& app) { return wiro::AsExcel(app)->ActiveWorkbook()->FullName(); }},
        {"PowerPoint",
         [] {
             auto ppt = office::SimulatedPowerPoint::Create();
             ppt->Presentations()->Add();
             return testsupport::AppOf(ppt);
         },
         [](const auto& app) { return wiro::AsPowerPoint(app)->ActivePresentation()->FullName(); }},
        {"Outlook",
         [&inspector] {
             auto outlook = office::SimulatedOutlook::Create();
             auto mail = com::Query<office::MailItem>(com::AsUnknown(outlook->CreateItem(0)));
             mail->SetSubject("Supplier quote");
             mail->SetBody(std::string(150, 'a') + std::string(100, 'b'));
             inspector = outlook->OpenInspector(mail);
             return testsupport::AppOf(outlook);
         },
         [](const auto&) { return std::string(); }},
    };
}

// A new related document, created from each host: the upload, the creation with the dialog's
// values, the new id written into the document and the document saved again.
TEST_F(RelatedDocDialogTest, CreationEndToEndInEachHost) {
    std::shared_ptr<office::Inspector> inspector;
    int32_t expectedID = 96;
    for (const Host& host : Hosts(inspector)) {
        SCOPED_TRACE(host.name);
        wiro::g_oWordDoc.reset();
        auto app = host.make();
        NewDialog();
        dialog_->Application = app;
        dialog_->OutlookInspector = inspector;
        server_.clearRequests();
        auto user = Open(101, 0, 12,
                         "set txtAuthor \"  Dora Writer  \"\n"
                         "pick cboGroup \"Specs & Plans\"\n"
                         "uncheck chkPublish\n"
                         "click cmdSave\n");
        EXPECT_TRUE(user->MessageBoxes().empty());
        EXPECT_FALSE(dialog_->Visible());
        EXPECT_EQ(dialog_->StatusBar1->SimpleText, "Ready");
        if (std::string(host.name) == "Outlook") {
            // A new document's description is the start of the mail's body.
            EXPECT_EQ(dialog_->txtDescription->Text(),
                      std::string(150, 'a') + std::string(50, 'b'));
        }

        nlohmann::json recordings = server_.versions();
        ASSERT_FALSE(recordings.empty());
        const nlohmann::json& r = recordings.back();
        EXPECT_EQ(r["operation"], "TLXBLL.Application.CreateProjectRelatedFile2");
        EXPECT_EQ(r["created"], true);
        EXPECT_EQ(r["projectId"], 12);
        EXPECT_EQ(r["itemId"], expectedID);
        EXPECT_EQ(r["version"]["author"], "Dora Writer");
        EXPECT_EQ(r["category"], "Specs & Plans");
        EXPECT_EQ(r["published"], "False");
        EXPECT_EQ(RequestsOf(server_, "TLXBLL.Application.CreateProjectRelatedFile2").size(), 1u);

        const std::string file = host.savedFile(app);
        if (!file.empty()) {
            EXPECT_EQ(LinkProperty(file, "TLX_SYS_RelatedFileID"), com::Variant(expectedID));
            EXPECT_EQ(LinkProperty(file, "TLX_SYS_ProjectID"), com::Variant(int32_t{12}));
            EXPECT_EQ(LinkProperty(file, "TLX_SYS_Server"), com::Variant(server_.userUrl(101)));
            EXPECT_EQ(LinkProperty(file, "TLX_SYS_GateDocumentID"), com::Variant(int32_t{0}));
        }
        ++expectedID;
    }
}

// A new version of an existing related document sends what the dialog shows; a description
// stored with CR LF goes back as it came, one stored with bare line feeds goes back with CR LF.
TEST_F(RelatedDocDialogTest, UpdateSendsTheDetailsAndKeepsLineBreaks) {
    struct Case {
        const char* name;
        std::string storedDescription;  // as the server's attribute text; empty: the fixture's
        const char* publishStep;
        std::string sentDescription;
        const char* sentPublished;
    };
    const Case cases[] = {
        {"bare line feeds, ticked", "", "", "Line one\r\nLine two", "True"},
        {"stored CR LF, cleared", "Line one&#13;&#10;Line two", "uncheck chkPublish\n",
         "Line one\r\nLine two", "False"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_.reset();
        if (!c.storedDescription.empty()) {
            server_.script(Answer("TLXBLL.APPLICATION.GetProjectRelatedFile",
                                  OneRow("ProjectName=\"Apollo &amp; Partners Launch\" "
                                         "ProjectClosed=\"False\" Name=\"Market Study\" "
                                         "Author=\"Olivia Owner\" GroupName=\" Research \" "
                                         "Published=\"True\" Description=\"" +
                                         c.storedDescription + "\"")));
        }
        NewDialog();
        Open(101, 89, 12, std::string(c.publishStep) + "click cmdSave\n");
        const nlohmann::json r = server_.versions().back();
        EXPECT_EQ(r["operation"], "TLXBLL.Application.UploadProjectRelatedFile2");
        EXPECT_EQ(r["itemId"], 89);
        EXPECT_EQ(r["name"], "Market Study");
        EXPECT_EQ(r["description"], c.sentDescription);
        EXPECT_EQ(r["category"], "Research");
        EXPECT_EQ(r["published"], c.sentPublished);
        EXPECT_EQ(LinkProperty(wiro::AsWord(dialog_->Application)->ActiveDocument()->FullName(),
                               "TLX_SYS_RelatedFileID"),
                  com::Variant(int32_t{89}));
    }
}

// How a save ends: the message the user reads, whether the server recorded a version, whether
// the dialog closed, and the related document id the document names afterwards.
TEST_F(RelatedDocDialogTest, SaveOutcomes) {
    struct Case {
        const char* name;
        int32_t relatedDocID, projectID;
        const char* operation;  // scripted answer; none when empty
        std::string body;
        const char* steps;  // before the save
        std::string prompt;
        int32_t style;
        bool recorded;
        bool closed;
        int32_t linkedID;  // -1: the document was not saved
    };
    const std::string app = wiro::AppTitle();
    const Case cases[] = {
        {"name of blanks", 0, 12, "", "", "set txtName \"   \"\n", "Name is required.", 16, false,
         false, -1},
        {"project closed on the server", 89, 12, "TLXBLL.Application.UploadProjectRelatedFile2",
         ErrorAnswer(static_cast<int32_t>(0x8004073C)), "", kClosed, 48, false, false, 89},
        {"error 287", 89, 12, "TLXBLL.Application.UploadProjectRelatedFile2", ErrorAnswer(287), "",
         "", 0, false, false, 89},
        // The file has reached the server; the recording call fails and nothing is undone.
        {"server fails after the upload", 89, 12, "TLXBLL.Application.UploadProjectRelatedFile2",
         "", "", "ERROR\r\nNumber: 500*", 16, false, false, 89},
        {"server cancels", 89, 12, "TLXBLL.Application.UploadProjectRelatedFile2",
         "CancelMessage:Under review", "", "Under review", 48, false, false, 89},
        {"creation answers a warning: no new id", 0, 41, "", "", "",
         "The new document links to files the server cannot find.", 48, true, true, 0},
        // The scripted answer stands in for the server's, which records nothing then.
        {"creation answers no number", 0, 12, "TLXBLL.Application.CreateProjectRelatedFile2",
         "ninety-six", "", "", 0, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_.reset();
        if (*c.operation && c.body.empty())
            server_.script(vztest::ScriptedAnswer(c.operation).status(500));
        else if (*c.operation)
            server_.script(vztest::ScriptedAnswer(c.operation).body(c.body));
        NewWordDocument();
        const bool box = !c.prompt.empty();
        std::string script = std::string(c.steps) + "click cmdSave\n" + (box ? "answer OK\n" : "");
        if (!c.closed)
            script += "click cmdCancel\n";
        auto user = Open(101, c.relatedDocID, c.projectID, script);
        ExpectBox(*user, c.prompt, c.style, "");
        EXPECT_EQ(server_.versions().size(), c.recorded ? 1u : 0u);
        EXPECT_TRUE(dialog_->cmdSave->Enabled());
        EXPECT_EQ(dialog_->StatusBar1->SimpleText, "Ready");
        const std::string file = word_->ActiveDocument()->FullName();
        if (c.linkedID < 0)
            EXPECT_TRUE(server_.uploads().empty());
        else
            EXPECT_EQ(LinkProperty(file, "TLX_SYS_RelatedFileID"), com::Variant(c.linkedID));
    }
}

// A scripted user who looks around before each step it takes in a window of `name`.
class LookingUser : public ui::ScriptedUser {
  public:
    LookingUser(const std::string& script, std::string name, std::function<void()> look)
        : ui::ScriptedUser(script), name_(std::move(name)), look_(std::move(look)) {}
    void NextStep(ui::Form& form) override {
        if (form.Name() == name_)
            look_();
        ui::ScriptedUser::NextStep(form);
    }

  private:
    std::string name_;
    std::function<void()> look_;
};

// Save & Send: after the creation the mail to the team opens modally, about the new related
// document, with the uploaded file attached. While the mail window is open (where a kill would
// leave it for good), no copy of the file is left in the private temporary folder: the mail
// holds the bytes by then.
TEST_F(RelatedDocDialogTest, SaveAndSendShowsTheMailModally) {
    auto outlook = office::SimulatedOutlook::Create();
    office::RegisterOutlook(outlook);
    NewWordDocument("Dora Writer");
    dialog_->ServerURL = server_.userUrl(101);
    dialog_->RelatedDocID = 0;
    dialog_->ProjectID = 12;
    // The dialog waits in the mail window until the user closes it.
    std::vector<std::string> privateFiles;  // the bytes of each, while the mail window is open
    auto user =
        std::make_shared<LookingUser>("click cmdSaveAndSend\nclick cmdClose\n", "MailWindow", [&] {
            namespace fs = std::filesystem;
            for (const auto& entry : fs::recursive_directory_iterator(sys::TempFolder()))
                if (entry.is_regular_file())
                    privateFiles.push_back(office_fixture::ReadFile(entry.path()));
        });
    ui::SetUser(user);
    dialog_->Show(ui::vbModal);
    ui::SetUser(nullptr);
    EXPECT_EQ(user->Failure(), "");
    EXPECT_TRUE(user->Finished());
    office::UnregisterOutlook();

    ASSERT_EQ(outlook->DisplayedMails().size(), 1u);
    const office::DisplayedMail& mail = outlook->DisplayedMails()[0];
    EXPECT_TRUE(mail.modal);
    EXPECT_THAT(mail.subject, ::testing::StartsWith("Document1, Dora Writer ("));
    EXPECT_THAT(mail.subject, ::testing::EndsWith(") - Apollo & Partners Launch"));
    EXPECT_THAT(mail.body, ::testing::HasSubstr("&RFID=96"));
    EXPECT_THAT(mail.to, ::testing::HasSubstr("; "));
    const std::string file = word_->ActiveDocument()->FullName();
    ASSERT_EQ(mail.attachments.size(), 1u);
    EXPECT_EQ(mail.attachments[0].fileName, std::filesystem::path(file).filename().string());
    const nlohmann::json uploads = server_.uploads();
    ASSERT_EQ(uploads.size(), 1u);
    const std::string uploaded = office_fixture::ReadFile(uploads[0]["file"].get<std::string>());
    EXPECT_EQ(mail.attachments[0].bytes, uploaded);
    EXPECT_FALSE(privateFiles.empty());  // the document itself lives there
    EXPECT_EQ(std::count(privateFiles.begin(), privateFiles.end(), uploaded), 0);
}

// A new related document whose file is replaced while the server records it: the server has
// made the related document and holds the version, but the document cannot be saved again with
// the new id. The user reads that the version is saved, never that the document must be
// opened and saved again (which would make a second related document); the save ends as a
// recorded one, and Save & Send mails what the server got.
TEST_F(RelatedDocDialogTest, ACreationWhoseDocumentCannotTakeItsIdSaysTheVersionIsSaved) {
    auto outlook = office::SimulatedOutlook::Create();
    office::RegisterOutlook(outlook);
    struct Case {
        const char* name;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"another program's file renamed over the document",
         [this] {
             // Once, after the save that is uploaded.
             word_->AfterEverySave([done = false](const std::string& path) mutable {
                 if (std::exchange(done, true))
                     return;
                 office_fixture::WriteFile(path + ".other", "another program's file");
                 ASSERT_EQ(std::rename((path + ".other").c_str(), path.c_str()), 0);
             });
         }},
        {"the host refuses the second save",
         [this] {
             word_->Faults().FailNext("Save", 75, 0,
                                      "The document cannot be saved: the file was changed by "
                                      "another program after it was opened here. Open it again, "
                                      "then save.");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_.reset();
        NewWordDocument();
        c.prepare();
        const size_t mailsBefore = outlook->DisplayedMails().size();
        auto user = Open(101, 0, 12, "click cmdSaveAndSend\nanswer OK\nclick cmdClose\n");
        ExpectBox(*user,
                  "ERROR\r\nNumber: 75\r\nDescription: The new version is saved on the server as a "
                  "new related document*",
                  ui::vbCritical, wiro::AppTitle());
        ASSERT_EQ(user->MessageBoxes().size(), 1u);
        EXPECT_EQ(user->MessageBoxes()[0].Prompt.find("again, then save"), std::string::npos);
        EXPECT_FALSE(dialog_->Visible());
        ASSERT_EQ(server_.versions().size(), 1u);
        EXPECT_EQ(server_.versions()[0]["operation"],
                  "TLXBLL.Application.CreateProjectRelatedFile2");
        const nlohmann::json uploads = server_.uploads();
        ASSERT_EQ(uploads.size(), 1u);
        ASSERT_EQ(outlook->DisplayedMails().size(), mailsBefore + 1);
        const office::DisplayedMail& mail = outlook->DisplayedMails().back();
        EXPECT_THAT(mail.body, ::testing::HasSubstr("&RFID=96"));
        ASSERT_EQ(mail.attachments.size(), 1u);
        EXPECT_EQ(mail.attachments[0].bytes,
                  office_fixture::ReadFile(uploads[0]["file"].get<std::string>()));
    }
    office::UnregisterOutlook();
}

// Change to a target whose load refuses: the dialog names it, and neither save button stays
// enabled from the load before. A chooser that brings back the same target reloads nothing.
TEST_F(RelatedDocDialogTest, ChangeReloadsOnlyAnotherTargetAndARefusalDisablesSaving) {
    Open(101, 89, 12,
         "click cmdChange\n"
         "click cmdCancel\n"
         "click cmdChange\n"
         "select TreeView1 \"p30rd92\"\n"
         "click cmdOK\n"
         "answer OK\n"
         "click cmdCancel\n");
    EXPECT_EQ(RequestsOf(server_, "TLXBLL.APPLICATION.GetProjectRelatedFile").size(), 2u);
    EXPECT_FALSE(dialog_->cmdSave->Enabled());
    EXPECT_FALSE(dialog_->cmdSaveAndSend->Enabled());
    EXPECT_TRUE(server_.uploads().empty());
}

// Ctrl+A alone selects a box's whole text; Enter in the description starts a new line instead
// of saving; Help opens the dialog's help context.
TEST_F(RelatedDocDialogTest, KeysAndHelp) {
    auto user = Open(101, 89, 12,
                     "set txtName \"Study\"\n"
                     "key Ctrl+A\n"
                     "set txtAuthor \"Olivia\"\n"
                     "key Ctrl+Shift+A\n"
                     "focus txtDescription\n"
                     "key Enter\n"
                     "key Ctrl+A\n"
                     "click cmdHelp\n"
                     "click cmdCancel\n");
    EXPECT_EQ(dialog_->txtName->SelLength(), 5);
    EXPECT_EQ(dialog_->txtAuthor->SelLength(), 0);
    EXPECT_EQ(dialog_->txtDescription->SelLength(),
              static_cast<int32_t>(dialog_->txtDescription->Text().size()));
    EXPECT_TRUE(server_.versions().empty());
    EXPECT_TRUE(dialog_->cmdSave->Default());
    ASSERT_EQ(user->HelpSeen().size(), 1u);
    EXPECT_EQ(user->HelpSeen()[0].File, wiro::AppHelpFile());
    EXPECT_EQ(user->HelpSeen()[0].Command, ui::HH_HELP_CONTEXT);
    EXPECT_EQ(user->HelpSeen()[0].Context, 2);
}

}  // namespace
