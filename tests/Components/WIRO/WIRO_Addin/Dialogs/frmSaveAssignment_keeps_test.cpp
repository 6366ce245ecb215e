// What the assignment dialog keeps: the texts the server gives go back whole (a box's
// MaxLength limits only what the person types or enters), and a document whose file cannot
// keep the link properties is not uploaded at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "Common/HostAccess.h"
#include "Dialogs/frmSaveAssignment.h"
#include "platform/office/simulated.h"
#include "platform/ui/event_loop.h"
#include "tests/Components/WIRO/WIRO_Addin/Common/OfficeHost_support.h"
#include "tests/Components/WIRO/WIRO_Addin/Dialogs/SaveDialogHarness.h"

namespace {

using namespace savedialogtest;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new SaveDialogEnvironment);

// The value of parameter `name` in a logged request's query or form body, decoded.
std::string Param(const vztest::LoggedRequest& r, const std::string& name) {
    const std::map<std::string, std::string> all = Params(r);
    const auto found = all.find(name);
    return found == all.end() ? "<missing>" : found->second;
}

// A status comment of 1,200 characters in lines of 60 (59 letters and a line feed), and the
// same text as the box shows it, each line feed as CR LF.
std::string StatusComment(bool crlf) {
    std::string text;
    for (int line = 0; line < 20; ++line) {
        text += std::string(59, static_cast<char>('a' + line));
        if (line < 19)
            text += crlf ? "\r\n" : "\n";
        else
            text += '.';
    }
    return text;
}

// Each test runs on the manual clock against a test server of its own, and starts and ends
// without a remembered Word document, whatever its outcome.
class AssignmentDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        ui::EventLoop::Instance().SetClock(std::make_shared<ui::ManualClock>());
        wiro::g_oWordDoc.reset();
    }
    void TearDown() override {
        ui::EventLoop::Instance().SetClock(nullptr);
        wiro::g_oWordDoc.reset();
    }
    // The dialog for deliverable 45 of project 12, saving the current document of `word`.
    std::shared_ptr<wiro::frmSaveAssignment> Dialog(
        const std::shared_ptr<office::SimulatedWord>& word) {
        wiro::g_oWordDoc.reset();
        auto d = std::make_shared<wiro::frmSaveAssignment>();
        d->ServerURL = server.userUrl(101);
        d->ProjectID = 12;
        d->DeliverableID = 45;
        d->Application = testsupport::AppOf(word);
        return d;
    }
    vztest::TestServer server;
};
using AssignmentDialogTexts = AssignmentDialog;
using AssignmentDialogDocuments = AssignmentDialog;

TEST_F(AssignmentDialogTexts, ServerTextsGoBackWholeWhileTypingStaysLimited) {
    const std::string comment = StatusComment(false);
    ASSERT_EQ(comment.size(), 1200u);
    const std::string author(80, 'N');
    std::string escaped;  // the comment as an attribute holds it
    for (char c : comment)
        escaped += c == '\n' ? std::string("&#10;") : std::string(1, c);
    server.script(Answer("TLXBLL.APPLICATION.GETPROJECTDELIVERABLE",
                         OneRow("ProjectName=\"P\" DeliverableID=\"45\" DeliverableName=\"D\" "
                                "StatusComment=\"" +
                                escaped + "\" OwnerID=\"101\" RoutingTypeID=\"1\"")));
    server.script(Answer("GetUser", OneRow("UserID=\"101\" Name=\"" + author + "\"")).untilReset());

    auto word = office::SimulatedWord::Create("16.0");
    const std::string file = std::string(std::getenv("HOME")) + "/Texts.docx";
    word->Documents()->Add()->SaveAs(file, office::wdFormatXMLDocument);

    auto d = Dialog(word);
    // The person types into the full boxes (refused), and enters a comment longer than its
    // box (cut to the box's 1,000 characters).
    ShowWith(*d, "focus txtNotes\nkey x\nfocus txtAuthor\nkey y\nset txtComments \"" +
                     std::string(1001, 'c') + "\"\nclick cmdSave\n");
    EXPECT_EQ(d->txtNotes->Text(), StatusComment(true));
    EXPECT_EQ(d->txtAuthor->Text(), author);

    auto recordings = RequestsOf(server, "WIRO_API.CDeliverable.UploadAndUpdate");
    ASSERT_EQ(recordings.size(), 1u);
    EXPECT_EQ(Param(recordings[0], "P18"), StatusComment(true));  // Notes, every character
    EXPECT_EQ(Param(recordings[0], "P10"), author);
    EXPECT_EQ(Param(recordings[0], "P12"), std::string(1000, 'c'));
}

// A document opened from a file that has no place for custom properties: the save is refused
// with the host's reason before anything reaches the server, and the file stays as it was.
TEST_F(AssignmentDialogDocuments, AFileThatCannotKeepTheLinkIsNotUploaded) {
    auto word = office::SimulatedWord::Create("16.0");
    const std::string file = std::string(std::getenv("HOME")) + "/Notes.rtf";
    const std::string bytes = "{\\rtf1\\ansi Notes}";
    { std::ofstream(file, std::ios::binary) << bytes; }
    word->Documents()->Open(file);

    auto d = Dialog(word);
    auto user = ShowWith(*d, "click cmdSave\nanswer OK\nclick cmdCancel\n");
    ASSERT_EQ(user->MessageBoxes().size(), 1u);
    const std::string prompt = user->MessageBoxes()[0].Prompt;
    EXPECT_EQ(prompt.rfind("ERROR\r\nNumber: 4198\r\n", 0), 0u) << prompt;
    EXPECT_NE(prompt.find("cannot keep the document's custom properties"), std::string::npos)
        << prompt;
    EXPECT_NE(prompt.find(file), std::string::npos) << prompt;
    for (const vztest::LoggedRequest& r : server.requests()) {
        EXPECT_EQ(r.target.find("UploadToTransfer.ashx"), std::string::npos) << r.target;
        EXPECT_NE(r.operation, "WIRO_API.CDeliverable.UploadAndUpdate");
    }
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
}

// A document opened through a symbolic link is saved as the file the link names (the link
// stays a link) and uploaded as that file: the bytes the save wrote reach the server and are
// recorded as the new version.
TEST_F(AssignmentDialogDocuments, ADocumentOpenedThroughALinkIsUploadedAsTheFileItNames) {
    const std::string home = std::getenv("HOME");
    std::filesystem::create_directories(home + "/real");
    std::filesystem::create_directories(home + "/docs");
    const std::string real = home + "/real/Proposal.docx";
    const std::string link = home + "/docs/Proposal.docx";
    office::SimulatedWord::Create("16.0")->Documents()->Add()->SaveAs(real,
                                                                      office::wdFormatXMLDocument);
    std::filesystem::create_symlink("../real/Proposal.docx", link);
    auto word = office::SimulatedWord::Create("16.0");
    word->Documents()->Open(link);

    auto d = Dialog(word);
    auto user = ShowWith(*d, "click cmdSave\n");
    EXPECT_TRUE(user->MessageBoxes().empty()) << user->MessageBoxes().front().Prompt;

    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(LinkProperty(real, "TLX_SYS_DeliverableID"), com::Variant(int32_t{45}));
    std::ifstream in(real, std::ios::binary);
    const std::string saved(std::istreambuf_iterator<char>(in), {});
    std::string sent;
    for (const vztest::LoggedRequest& r : server.requests())
        if (r.target.find("UploadToTransfer.ashx") != std::string::npos)
            sent = r.body;
    EXPECT_NE(sent.find("\r\n\r\n" + saved + "\r\n--"), std::string::npos);
    auto recordings = RequestsOf(server, "WIRO_API.CDeliverable.UploadAndUpdate");
    ASSERT_EQ(recordings.size(), 1u);
    EXPECT_EQ(Param(recordings[0], "P6"), "45");
    EXPECT_EQ(Param(recordings[0], "P8"), "Proposal.docx");
}

}  // namespace
