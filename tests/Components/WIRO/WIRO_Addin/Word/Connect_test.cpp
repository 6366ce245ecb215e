// Word's connection class keeps g_oWordDoc, the document the add-in works on, current from
// Word's window and document events.
#include "Word/Connect.h"

#include <gtest/gtest.h>

#include "Common/DocumentProperties.h"
#include "Common/HostAccess.h"
#include "platform/office/simulated.h"
#include "platform/ui/user.h"
#include "tests/support/installed_addins.h"

namespace {

class WordDocument : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { vztest::InstalledAddins::Get().RegisterAll(); }
    void Start(const std::string& version, const std::string& answers = "") {
        user_ = std::make_shared<ui::ScriptedUser>(answers);
        ui::SetUser(user_);
        word_ = office::SimulatedWord::Create(version);
        connect_ = std::make_shared<wiro::Connect>();
        connect_->OnConnection(com::AsUnknown(word_), office::AddInConnection::ext_cm_Startup,
                               office::MakeAddIn("VantoraVEZivireWord.Connect", "{0}"), {});
    }
    void TearDown() override {
        if (connect_)
            connect_->OnDisconnection(0, {});
        EXPECT_EQ(wiro::g_oWordDoc, nullptr);  // the disconnection lets go of it
        EXPECT_EQ(user_->Failure(), "");
        EXPECT_TRUE(word_->EscapedErrors().empty());
        ui::SetUser(nullptr);
    }
    std::shared_ptr<office::WordDocument> Current() { return wiro::g_oWordDoc; }

    std::shared_ptr<ui::ScriptedUser> user_;
    std::shared_ptr<office::SimulatedWord> word_;
    std::shared_ptr<wiro::Connect> connect_;
};

TEST_F(WordDocument, FollowsWindowActivationNewMailsAndClosing) {
    Start("16.0");
    auto report = word_->Documents()->Add();
    auto budget = word_->Documents()->Add();
    EXPECT_EQ(Current(), nullptr);  // a new document that is no mail changes nothing
    word_->ActivateWindow(report);
    EXPECT_EQ(Current(), report);
    word_->ActivateWindow(budget);
    EXPECT_EQ(Current(), budget);
    report->Close();  // whichever document closes, the kept one is let go
    EXPECT_EQ(Current(), nullptr);
    word_->ActivateWindow(budget);
    EXPECT_EQ(Current(), budget);
    auto mail = word_->NewMailDocument();
    EXPECT_EQ(Current(), mail);
    EXPECT_TRUE(user_->MessageBoxes().empty());
}

TEST_F(WordDocument, WordsNoDocumentErrorClearsItAndOtherErrorsAreReported) {
    Start("16.0", "answer OK\n");
    auto doc = word_->Documents()->Add();
    word_->ActivateWindow(doc);
    ASSERT_EQ(Current(), doc);
    word_->Faults().FailNext("Application.ActiveDocument", 4248);
    word_->ActivateWindow(doc);
    EXPECT_EQ(Current(), nullptr);
    EXPECT_TRUE(user_->MessageBoxes().empty());
    word_->ActivateWindow(doc);
    word_->Faults().FailNext("Application.ActiveDocument", 5);
    word_->ActivateWindow(doc);
    EXPECT_EQ(Current(), doc);  // left as it was
    ASSERT_EQ(user_->MessageBoxes().size(), 1u);
    EXPECT_EQ(user_->MessageBoxes()[0].Prompt.rfind("ERROR\r\nNumber: 5\r\n", 0), 0u);
}

// Word 2000 raises no window activation when the user switches documents: the document-change
// event keeps the document there, and only there.
TEST_F(WordDocument, TheDocumentChangeEventCountsOnlyOnWord2000) {
    for (const char* version : {"9.0", "11.0"}) {
        SCOPED_TRACE(version);
        Start(version);
        auto first = word_->Documents()->Add();
        auto second = word_->Documents()->Add();
        word_->ActivateWindow(second);
        second->Close();  // clears it; Word then raises DocumentChange for the first document
        EXPECT_EQ(Current(), std::string(version) == "9.0" ? first : nullptr);
        connect_->OnDisconnection(0, {});
        connect_.reset();
    }
}

}  // namespace
