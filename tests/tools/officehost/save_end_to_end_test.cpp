// A person saves an open document or mail to the project server through officehost, in each host,
// with each of the three save kinds: from the ribbon on 14.0 and later, from the menus on 11.0
// and 10.0.
// Each case checks what the server recorded and, for the document hosts, the link properties a
// new host reads back from the saved file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/office/simulated.h"
#include "tests/support/installed_addins.h"
#include "tests/support/program_run.h"
#include "tests/support/testserver_process.h"

namespace {

using vztest::InstalledAddins;

// How the person starts the save: a ribbon control id on 14.0 and later, the menu captions on
// 11.0 and 10.0.
const std::string kMenuDelivAct =
    "menu \"File\" \"Save to Vantora\" \"Save as Deliverable or Activity...\"";
const std::string kMenuRelated =
    "menu \"File\" \"Save to Vantora\" \"Save as Related Document...\"";
const std::string kMenuGateDoc = "menu \"File\" \"Save to Vantora\" \"Save as Gate Document...\"";

// The steps in the save dialog of each kind, after the chooser.
const std::string kAssignmentSteps = "set txtComments \"Saved end to end\"\nclick cmdSave\n";
const std::string kRelatedSteps = "pick cboGroup \"Research\"\nclick cmdSave\n";
const std::string kGateSteps = "click cmdSave\n";

class SaveEndToEnd : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { InstalledAddins::Get().RegisterAll(); }
    // The chooser opens on the last server used, and this test's server is gone after it.
    void TearDown() override { InstalledAddins::Get().ForgetSettings(); }

    vztest::Outcome Run(const std::string& host, const std::string& version,
                        const std::string& script, const std::string& file) {
        const std::string path = InstalledAddins::Get().root() + "/save-script.txt";
        std::ofstream(path) << script;
        return vztest::RunProgram(VZ_OFFICEHOST,
                                  {host, "--version", version, "--script", path, file});
    }

    // A fresh file of the host's kind, as the person has it open before the save.
    static std::string NewFile(const std::string& host, const std::string& name) {
        const std::string path = InstalledAddins::Get().root() + "/" + name;
        std::filesystem::remove(path);
        if (host == "word")
            office::SimulatedWord::Create("16.0")->Documents()->Add()->SaveAs(path);
        else if (host == "excel")
            office::SimulatedExcel::Create("16.0")->Workbooks()->Add()->SaveAs(path);
        else if (host == "powerpoint")
            office::SimulatedPowerPoint::Create("16.0")->Presentations()->Add()->SaveAs(path);
        else
            std::ofstream(path, std::ios::binary)
                << "To: team@example.org\r\nSubject: Plan for May\r\n\r\nHello\r\n";
        return path;
    }

    // officehost's Word with `file` open, the person typing `input` at its terminal (COLUMNS as
    // `columns` when given).
    static vztest::Outcome AtTheTerminal(const std::string& file, const std::string& input,
                                         const char* columns = nullptr) {
        const std::string path = InstalledAddins::Get().root() + "/mail-input.txt";
        std::ofstream(path) << input;
        return vztest::RunProgram(VZ_OFFICEHOST, {"word", file}, [path, columns] {
            const int fd = ::open(path.c_str(), O_RDONLY);
            return fd >= 0 && ::dup2(fd, 0) >= 0 &&
                   (columns == nullptr || ::setenv("COLUMNS", columns, 1) == 0);
        });
    }

    // The steps from the ribbon to the dialog's Save & Send, the chooser set on this test's
    // server.
    std::string ToSaveAndSend(const std::string& start, const std::string& node,
                              const std::string& dialogSteps) const {
        return start + "\nset cmbServerURL \"" + server_.url() +
               "\"\nclick cmdGo\nselect TreeView1 \"" + node + "\"\nclick cmdOK\n" + dialogSteps +
               "click cmdSaveAndSend\n";
    }

    vztest::TestServer server_;
};

TEST_F(SaveEndToEnd, EachHostSavesEachKindAndTheLinksAreReadBack) {
    struct Case {
        std::string host, version, file;
        std::string start;  // the ribbon or menu step
        std::string node;   // chosen in the chooser's tree
        std::string dialogSteps;
        // What the server recorded.
        std::string kind;
        int itemId;
        bool created;
        // The link properties read back (none for Outlook's mail).
        std::vector<std::string> links;
    } cases[] = {
        {"word",
         "16.0",
         "Activity.docx",
         "ribbon DelivAct",
         "p12s3d45a67",
         kAssignmentSteps,
         "activity",
         67,
         false,
         {"TLX_SYS_ProjectID = 12", "TLX_SYS_DeliverableID = 45", "TLX_SYS_ActivityID = 67",
          "TLX_SYS_RelatedFileID = 0", "TLX_SYS_GateDocumentID = 0"}},
        {"word",
         "14.0",
         "Related.docx",
         "ribbon Related",
         "p12rd0",
         kRelatedSteps,
         "relatedFile",
         96,
         true,
         {"TLX_SYS_ProjectID = 12", "TLX_SYS_RelatedFileID = 96", "TLX_SYS_GateDocumentID = 0"}},
        {"word",
         "11.0",
         "Gate.docx",
         kMenuGateDoc,
         "p12g5gd77",
         kGateSteps,
         "gateDocument",
         77,
         false,
         {"TLX_SYS_ProjectID = 12", "TLX_SYS_GateDocumentID = 77", "TLX_SYS_RelatedFileID = 0"}},
        {"word",
         "10.0",
         "Deliverable.doc",
         kMenuDelivAct,
         "p12s3d45",
         kAssignmentSteps,
         "deliverable",
         45,
         false,
         {"TLX_SYS_ProjectID = 12", "TLX_SYS_DeliverableID = 45", "TLX_SYS_ActivityID = 0"}},
        {"excel",
         "11.0",
         "Deliverable.xlsx",
         kMenuDelivAct,
         "p12s3d45",
         kAssignmentSteps,
         "deliverable",
         45,
         false,
         {"TLX_SYS_ProjectID = 12", "TLX_SYS_DeliverableID = 45", "TLX_SYS_ActivityID = 0"}},
        {"excel",
         "16.0",
         "Related.xlsx",
         "ribbon Related",
         "p12rd89",
         kGateSteps,
         "relatedFile",
         89,
         false,
         {"TLX_SYS_ProjectID = 12", "TLX_SYS_RelatedFileID = 89", "TLX_SYS_DeliverableID = 0"}},
        {"excel",
         "14.0",
         "Gate.xlsx",
         "ribbon GateDoc",
         "p12g5gd77",
         kGateSteps,
         "gateDocument",
         77,
         false,
         {"TLX_SYS_ProjectID = 12", "TLX_SYS_GateDocumentID = 77"}},
        {"powerpoint",
         "14.0",
         "Deliverable.pptx",
         "ribbon DelivAct",
         "p12s3d45",
         kAssignmentSteps,
         "deliverable",
         45,
         false,
         {"TLX_SYS_ProjectID = 12", "TLX_SYS_DeliverableID = 45", "TLX_SYS_ActivityID = 0"}},
        {"powerpoint",
         "11.0",
         "Related.pptx",
         kMenuRelated,
         "p12rd0",
         kRelatedSteps,
         "relatedFile",
         96,
         true,
         {"TLX_SYS_ProjectID = 12", "TLX_SYS_RelatedFileID = 96"}},
        {"powerpoint",
         "16.0",
         "Gate.pptx",
         "ribbon GateDoc",
         "p12g5gd77",
         kGateSteps,
         "gateDocument",
         77,
         false,
         {"TLX_SYS_ProjectID = 12", "TLX_SYS_GateDocumentID = 77"}},
        {"outlook",
         "14.0",
         "Deliverable.eml",
         "ribbon DelivAct",
         "p12s3d45",
         kAssignmentSteps,
         "deliverable",
         45,
         false,
         {}},
        {"outlook",
         "11.0",
         "Related.eml",
         kMenuRelated,
         "p12rd0",
         kRelatedSteps,
         "relatedFile",
         96,
         true,
         {}},
        {"outlook",
         "14.0",
         "Gate.eml",
         "ribbon GateDoc",
         "p12g5gd77",
         kGateSteps,
         "gateDocument",
         77,
         false,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host + " " + c.version + " " + c.start);
        server_.reset();
        const std::string file = NewFile(c.host, c.file);
        const std::string script = c.start + "\nset cmbServerURL \"" + server_.url() +
                                   "\"\nclick cmdGo\nselect TreeView1 \"" + c.node +
                                   "\"\nclick cmdOK\n" + c.dialogSteps + "quit\n";
        vztest::Outcome r = Run(c.host, c.version, script, file);
        EXPECT_EQ(r.status, 0) << r.err << r.out;
        if (r.status != 0)
            continue;

        const nlohmann::json recorded = server_.versions();
        EXPECT_EQ(recorded.size(), 1u) << recorded.dump(1);
        if (recorded.size() != 1)
            continue;
        EXPECT_EQ(recorded[0]["kind"], c.kind);
        EXPECT_EQ(recorded[0]["itemId"], c.itemId);
        EXPECT_EQ(recorded[0]["projectId"], 12);
        EXPECT_EQ(recorded[0]["userId"], 101);
        EXPECT_EQ(recorded[0]["created"], c.created);
        EXPECT_GT(recorded[0]["uploadSize"].get<int64_t>(), 0);
        if (c.created) {  // a new related document in the category the person picked
            EXPECT_EQ(recorded[0]["category"], "Research");
        }

        if (c.links.empty())
            continue;
        vztest::Outcome back = Run(c.host, c.version, "properties\nquit\n", file);
        ASSERT_EQ(back.status, 0) << back.err;
        EXPECT_NE(back.out.find("  TLX_SYS_Server = " + server_.url() + "\n"), std::string::npos)
            << back.out;
        for (const std::string& link : c.links)
            EXPECT_NE(back.out.find("  " + link + "\n"), std::string::npos) << link << "\n"
                                                                            << back.out;
    }
}

// Save & Send leaves the mail window open, modeless, after the dialog: the person acts on it
// from officehost, by script (Send puts the mail in the outbox) or at the terminal, where it is
// drawn with To, Subject, the attachment and the body.
TEST_F(SaveEndToEnd, TheMailWindowOfSaveAndSendIsReachable) {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const std::filesystem::path outbox =
        std::filesystem::path(xdg && *xdg ? xdg
                                          : std::string(std::getenv("HOME")) + "/.local/share") /
        "vantora/outlook/Outbox";
    std::filesystem::remove_all(outbox);
    const std::string start = "ribbon DelivAct\nset cmbServerURL \"" + server_.url() +
                              "\"\nclick cmdGo\nselect TreeView1 \"p12s3d45\"\nclick cmdOK\n"
                              "set txtComments \"Sent on\"\nclick cmdSaveAndSend\n";

    vztest::Outcome r = Run("word", "16.0",
                            start +
                                "set txtTo \"team@example.org\"\nset txtSubject \"Please look\"\n"
                                "click cmdSend\nquit\n",
                            NewFile("word", "Sent.docx"));
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    std::vector<std::filesystem::path> sent;
    if (std::filesystem::exists(outbox)) {
        for (const auto& entry : std::filesystem::directory_iterator(outbox))
            sent.push_back(entry.path());
    }
    ASSERT_EQ(sent.size(), 1u) << r.out;
    EXPECT_TRUE(vztest::HoldsWrapped(
        r.out, "mail sent: To: team@example.org; Subject: Please look; in " + sent[0].string()))
        << r.out;
    std::ifstream in(sent[0], std::ios::binary);
    std::string mail((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(mail.find("To: team@example.org"), std::string::npos) << mail;
    EXPECT_NE(mail.find("Subject: Please look"), std::string::npos) << mail;
    EXPECT_NE(mail.find("Sent.docx"), std::string::npos) << mail;

    // At the terminal: the window is drawn under the host's; Close shuts it unsent.
    server_.reset();
    r = AtTheTerminal(NewFile("word", "Shown.docx"), start + "close\n");
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    // The chooser's tree after Go, and the chosen node marked in it.
    EXPECT_NE(
        r.out.find("  TreeView1 (TreeView) 42 nodes\n      + Apollo & Partners Launch [p12]\n"),
        std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("    *     + Requirements Document [p12s3d45]\n"), std::string::npos)
        << r.out;
    const size_t window = r.out.find("=== MailWindow: ");
    ASSERT_NE(window, std::string::npos) << r.out;
    const std::string drawn = r.out.substr(window);
    for (const char* part : {"> txtTo (TextBox) [|olivia.owner@example.test;",
                             "  txtSubject (TextBox) [", "  lblAttachments (Label) \"Shown.docx\"",
                             "  txtBody (TextBox) [", "  cmdSend (CommandButton) < Send > Alt+S"}) {
        EXPECT_NE(drawn.find(part), std::string::npos) << part << "\n" << drawn;
    }
    // The body's further lines are indented under its control.
    const size_t body = drawn.find("  txtBody (TextBox) [");
    const size_t next = drawn.find('\n', body);
    EXPECT_EQ(drawn.compare(next + 1, 6, "      "), 0) << drawn;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outbox),
                            std::filesystem::directory_iterator()),
              1);
}

// At the terminal the mail window of Save & Send is met the same way after each dialog, also
// where Outlook shows it modally (the related document's): announced once with its recipients,
// drawn under the host's window with the host's prompt; a sent mail is announced with to whom.
TEST_F(SaveEndToEnd, AtTheTerminalEachDialogsMailWindowIsMetAlike) {
    struct Case {
        std::string start, node, dialogSteps;
    } cases[] = {
        {"ribbon DelivAct", "p12s3d45", "set txtComments \"Sent on\"\n"},
        {"ribbon Related", "p12rd0", "pick cboGroup \"Research\"\n"},
        {"ribbon GateDoc", "p12g5gd77", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        server_.reset();
        vztest::Outcome r =
            AtTheTerminal(NewFile("word", "Mailed.docx"),
                          ToSaveAndSend(c.start, c.node, c.dialogSteps) +
                              "set txtTo \"terry.leader@example.test\"\nclick cmdSend\nquit\n",
                          "200");
        EXPECT_EQ(r.status, 0) << r.err << r.out;
        const std::string& out = r.out;
        const size_t shown = out.find("\nmail window: To: olivia.owner@example.test; ");
        ASSERT_NE(shown, std::string::npos) << out;
        const std::string line = out.substr(shown + 1, out.find('\n', shown + 1) - shown - 1);
        EXPECT_EQ(line.find("; ; Subject: "), std::string::npos) << line;  // one separator
        EXPECT_EQ(out.find("mail window: ", shown + 2), std::string::npos) << out;
        const size_t drawn = out.find("=== MailWindow: ", shown);
        ASSERT_NE(drawn, std::string::npos) << out;
        const size_t prompt = out.find("step> ", drawn);
        ASSERT_NE(prompt, std::string::npos) << out;
        EXPECT_EQ(out.compare(prompt - 5, 5, "host "), 0) << out.substr(drawn);
        EXPECT_NE(
            out.find("host step> mail sent: To: terry.leader@example.test; Subject: ", prompt),
            std::string::npos)
            << out.substr(drawn);
    }
}

// When the person's input ends with the mail window of Save & Send open, modeless or modal, the
// window is cancelled as a waiting dialog is, said with the same line, and the mail is not sent.
TEST_F(SaveEndToEnd, TheInputsEndCancelsTheMailWindowAsADialog) {
    struct Case {
        std::string start, node, dialogSteps;
    } cases[] = {
        {"ribbon DelivAct", "p12s3d45", ""},                           // modeless
        {"ribbon Related", "p12rd0", "pick cboGroup \"Research\"\n"},  // modal
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        server_.reset();
        vztest::Outcome r = AtTheTerminal(NewFile("word", "Left.docx"),
                                          ToSaveAndSend(c.start, c.node, c.dialogSteps));
        EXPECT_EQ(r.status, 0) << r.err << r.out;
        const size_t shown = r.out.find("\nmail window: To: ");
        ASSERT_NE(shown, std::string::npos) << r.out;
        EXPECT_NE(r.out.find("host step> \ncancelled: MailWindow\n", shown), std::string::npos)
            << r.out.substr(shown);
        EXPECT_EQ(r.out.find("mail sent"), std::string::npos) << r.out.substr(shown);
    }
}

}  // namespace
