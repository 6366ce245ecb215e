// What the three save dialogs tell once the server has recorded the version and something after
// the record fails: the notification mail of Save & Send, or the new related document's id.
// Driven by a scripted user against the test server and the simulated hosts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "Common/HostAccess.h"
#include "Dialogs/frmSaveAssignment.h"
#include "Dialogs/frmSaveGateDoc.h"
#include "Dialogs/frmSaveRelatedDoc.h"
#include "platform/office/simulated.h"
#include "platform/ui/event_loop.h"
#include "tests/Components/WIRO/WIRO_Addin/Common/OfficeHost_support.h"
#include "tests/Components/WIRO/WIRO_Addin/Dialogs/SaveDialogHarness.h"

namespace {

using namespace savedialogtest;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new SaveDialogEnvironment);

class AfterTheRecordTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetMailProgram(kOutlookMailto);
        ui::EventLoop::Instance().SetClock(clock_);
        office::RegisterOutlook(outlook_);
    }
    void TearDown() override {
        office::UnregisterOutlook();
        ui::EventLoop::Instance().SetClock(nullptr);
        wiro::g_oWordDoc.reset();
    }

    std::shared_ptr<ui::ManualClock> clock_ = std::make_shared<ui::ManualClock>();
    std::shared_ptr<office::SimulatedOutlook> outlook_ = office::SimulatedOutlook::Create();
    vztest::TestServer server_;
};

// Save & Send in each dialog, failing after the record with each server error number the
// dialog explains by a refusal of its own ("cannot be uploaded", "has not been saved"). The
// user reads the error as it came, the server's reason, and that the version is saved and no
// mail went: nothing invites a second save. One version is recorded and the dialog is closed.
TEST_F(AfterTheRecordTest, EveryErrorAfterTheRecordSaysTheVersionIsSaved) {
    enum class Dialog { Assignment, RelatedDoc, GateDoc };
    struct Case {
        const char* name;
        Dialog dialog;
        int32_t projectID;
        int32_t itemID;      // deliverable, related document (0: a new one) or gate document
        int32_t activityID;  // the assignment dialog's activity, else 0
        // What fails after the record with `number`: a request of the mail (answered with HTTP
        // 500 and the server's error), or "Save", the host's save of a new related document
        // with its new id.
        const char* failing;
        uint32_t number;
        // The description the user reads; "" for the server's reason and no mail.
        const char* description;
    };
    const char* const kTeam = "TLXBLL.APPLICATION.GETPROJECTTEAMMEMBERS";
    const char* const kNoMail =
        "Scripted failure The new version is saved on the server; no mail was sent to the "
        "project team.";
    const Case cases[] = {
        {"deliverable, not the owner", Dialog::Assignment, 12, 45, 0, kTeam, 0x8004C6A3, ""},
        {"deliverable, project closed", Dialog::Assignment, 12, 45, 0, kTeam, 0x8004C6A4, ""},
        {"deliverable, stage locked, at its latest version", Dialog::Assignment, 12, 45, 0,
         "TLXBLL.APPLICATION.GETPROJECTDELIVERABLE", 0x8004C6A5, ""},
        {"activity, being routed, at its latest version", Dialog::Assignment, 12, 45, 67,
         "ACTIVITY_API.CACTIVITY.GETMULTIVERSIONDETAILSASXML", 0x8004C6A6, ""},
        {"activity, routed and approved", Dialog::Assignment, 12, 45, 67, kTeam, 0x8004C6A7, ""},
        {"activity, re-authentication", Dialog::Assignment, 12, 45, 67, kTeam, 0x8004C6A9, ""},
        {"related document, project closed", Dialog::RelatedDoc, 12, 89, 0, kTeam, 0x8004073C, ""},
        {"related document, project closed, at its date", Dialog::RelatedDoc, 12, 89, 0,
         "TLXBLL.APPLICATION.GETPROJECTRELATEDFILE", 0x8004073C, ""},
        {"new related document that cannot take its id", Dialog::RelatedDoc, 12, 0, 0, "Save",
         0x8004073C,
         "The new version is saved on the server as a new related document; the document could "
         "not be saved again with its link to it."},
        {"gate document, not the owner", Dialog::GateDoc, 12, 77, 0, kTeam, 0x8004C6A3, ""},
        {"gate document, project closed, at its latest version", Dialog::GateDoc, 12, 77, 0,
         "TLXBLL.APPLICATION.GETPROJECTGATEDOCUMENT", 0x8004C6A4, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_.reset();
        const int32_t number = static_cast<int32_t>(c.number);
        const bool hostSave = std::string(c.failing) == "Save";

        auto word = office::SimulatedWord::Create();
        word->Documents()->Add();
        wiro::g_oWordDoc.reset();
        // Armed by the save that is uploaded, so that the dialog's load and the recording call
        // go as usual and the failure comes after the record.
        word->AfterEverySave([&, armed = false](const std::string&) mutable {
            if (std::exchange(armed, true))
                return;
            if (hostSave)
                word->Faults().FailNext("Save", number);
            else
                server_.script(Answer(c.failing, ErrorAnswer(number)).status(500));
        });

        std::shared_ptr<wiro::SaveDialogForm> dialog;
        if (c.dialog == Dialog::Assignment) {
            auto d = std::make_shared<wiro::frmSaveAssignment>();
            d->DeliverableID = c.itemID;
            d->ActivityID = c.activityID;
            dialog = d;
        } else if (c.dialog == Dialog::RelatedDoc) {
            auto d = std::make_shared<wiro::frmSaveRelatedDoc>();
            d->RelatedDocID = c.itemID;
            dialog = d;
        } else {
            auto d = std::make_shared<wiro::frmSaveGateDoc>();
            d->GateDocumentID = c.itemID;
            dialog = d;
        }
        dialog->ServerURL = server_.userUrl(101);
        dialog->ProjectID = c.projectID;
        dialog->AutomaticallySetPublishCheckbox = true;
        dialog->Application = testsupport::AppOf(word);

        const size_t mailsBefore = outlook_->DisplayedMails().size();
        // The related document's mail, which a failed id does not stop, waits for its window
        // to close.
        auto user = ShowWith(*dialog, std::string("click cmdSaveAndSend\nanswer OK\n") +
                                          (hostSave ? "click cmdClose\n" : ""));
        ExpectBox(*user,
                  "ERROR\r\nNumber: " + std::to_string(number) + "\r\nDescription: " +
                      (*c.description ? c.description : kNoMail) + "\r\nSource: *",
                  ui::vbCritical, wiro::AppTitle());
        EXPECT_FALSE(dialog->Visible());
        EXPECT_EQ(server_.versions().size(), 1u);
        EXPECT_EQ(outlook_->DisplayedMails().size(), mailsBefore + (hostSave ? 1 : 0));
    }
}

}  // namespace
