// The gate-document dialog "Save as Gate Document" (the gate document word is the server's
// custom name): saves the open document (in Outlook: the open mail item) as a new version of
// one gate document.
//
// ShowSaveGateDocDialog sets the six public properties, shows the dialog modally and unloads
// it once it has hidden itself. Loading reads the gate document with its project, gate, owner
// and status comment, and decides from three rules whether the upload is allowed:
//   - membership: in a project (id 1 or more), a user who is neither a team member nor the
//     owner and has no update right is refused first;
//   - ownership: a user who neither owns the gate document nor has the update right;
//   - closed project.
// Save and Save & Send are enabled only by a load that allows the upload; Save checks the
// membership rule again before it writes anything.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Common/SavedFileCopy.h"
#include "Dialogs/SaveDialogForm.h"

namespace wiro {

struct SaveErrorMessage;

class frmSaveGateDoc : public SaveDialogForm {
  public:
    frmSaveGateDoc();

    // The rest of the contract (SaveDialogForm holds the shared part): the gate document to
    // receive the new version; positive.
    int32_t GateDocumentID = 0;

    ui::Label* lblGate;
    ui::TextBox* txtGate;
    ui::Label* lblGateDocument;
    ui::TextBox* txtGateDocument;
    ui::Frame* VersionDetailsFrame;
    ui::Label* lblAuthor;
    ui::TextBox* txtAuthor;
    ui::Label* lblComments;
    ui::TextBox* txtComments;
    ui::CheckBox* chkPublish;
    ui::Label* lblAdvisory;
    ui::StatusBar* StatusBar1;

  protected:
    void Form_Load() override;

  private:
    void EnableControls(bool bEnable);
    void cmdSaveAndSend_Click();
    void cmdCancel_Click();
    void cmdChange_Click();
    void cmdSave_Click();
    void cmdHelp_Click();
    // Loads the gate document named by the server URL and gate document id, and applies the
    // three rules. Reports its own errors.
    void LoadGateDocumentDetails();
    // The body of the load; answers whether the upload is allowed.
    bool LoadAndDecide();
    // Reads the latest version and its date for the mail.
    void GetLatestVersionInfo();

    // Neither a team member nor the owner, and no update right.
    bool IsOutsider() const;
    std::string MembershipMessage() const;
    // The save of both buttons; answers whether the server recorded it (the dialog has then
    // hidden itself). `recheckMembership`: Save tests the membership rule again. Save & Send
    // passes `mailCopy`, which takes the copy of the bytes sent.
    bool SaveDocument(bool recheckMembership, std::shared_ptr<SavedFileCopy>* mailCopy = nullptr);
    std::vector<SaveErrorMessage> SaveErrors() const;

    // The current target and what the dialog was opened with.
    std::string m_sServerURL;
    int32_t m_lProjectID = 0;
    int32_t m_lGateDocumentID = 0;
    bool m_bAutoPublish = false;
    std::shared_ptr<office::Application> m_oApp;
    std::shared_ptr<office::Inspector> m_oInspector;

    std::string m_sProductWord;
    std::string m_sGateDocumentWord;
    std::string m_sItemWord;
    bool m_bClientEvents = false;
    bool m_bOutlookIsMailClient = false;

    // The rules' values, as the last load left them.
    int32_t m_lUserID = 0;
    bool m_bTeamMember = false;
    bool m_bCanUpdate = false;
    int32_t m_lOwnerID = 0;
    std::string m_sOwnerName;
    bool m_bOwner = false;
    bool m_bClosed = false;
    std::string m_sProjectName;
    // Sent back unchanged with every new version.
    std::string m_sStatusComment;
    std::string m_sLatestVersion, m_sLatestVersionDate;
};

}  // namespace wiro
