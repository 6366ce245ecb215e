// The dialog "Save as Deliverable or Activity": saves the open document (in Outlook: the open
// mail item) as a new version of one deliverable or one activity of a project.
//
// The opening routine creates it with std::make_shared, sets the public properties, shows it
// modally and unloads it once it has hidden itself. The dialog copies the properties when it
// loads and never writes them back. Loading asks the server for the target and its permission
// data and allows the upload only when the rules pass; Change picks another target through the
// target chooser; Save uploads the document and records the version; Save & Send also opens a
// mail to the project team. An activity id of 1 or more makes the target an activity.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Dialogs/SaveDialogForm.h"
#include "Dialogs/SaveDialogSteps.h"

namespace wiro {

struct AssignmentFacts;

class frmSaveAssignment : public SaveDialogForm {
  public:
    frmSaveAssignment();

    // ---- The rest of the contract (SaveDialogForm holds the shared part; when its ServerURL
    // is empty the dialog loads no target) ----
    // The deliverable to receive the version (for an activity: its deliverable, or 0).
    int32_t DeliverableID = 0;
    // The activity to receive the version; 1 or more makes the target an activity.
    int32_t ActivityID = 0;

    // ---- Controls ----
    ui::Label* lblAdvisory;
    ui::Label* lblDeliverable;
    ui::TextBox* txtDeliverable;
    ui::Label* lblActivity;
    ui::TextBox* txtActivity;
    ui::Frame* VersionDetailsFrame;
    ui::Label* lblAuthor;
    ui::TextBox* txtAuthor;
    ui::Label* lblComments;
    ui::TextBox* txtComments;
    ui::CheckBox* chkPublish;
    ui::Frame* AssignmentDetailsFrame;
    ui::CheckBox* chkComplete;
    ui::Label* lblNotes;
    ui::TextBox* txtNotes;
    ui::StatusBar* StatusBar1;

  protected:
    // Custom words, flags, the target's load, the busy form's unloading and Excel's
    // Interactive. An error is reported and hides the dialog.
    void Form_Load() override;

  private:
    void cmdCancel_Click();
    void cmdChange_Click();
    // Disables (false) or enables (true) the inputs and the Close box around a save. Enabling
    // gives "Mark as" back the state the last load left it in.
    void EnableControls(bool bEnable);
    void cmdSave_Click();
    void cmdSaveAndSend_Click();
    void cmdHelp_Click();
    // Loads the current target, applies the permission rules and shows the outcome. Reports its
    // own errors; leaves both save buttons disabled unless the upload is allowed.
    void LoadAssignmentDetails();
    void txtAuthor_KeyDown(int16_t& KeyCode, int16_t Shift);
    void txtComments_GotFocus();
    void txtComments_KeyDown(int16_t& KeyCode, int16_t Shift);
    void txtComments_LostFocus();
    void txtNotes_GotFocus();
    void txtNotes_LostFocus();
    void txtNotes_KeyDown(int16_t& KeyCode, int16_t Shift);
    // Fills the latest version and its date for the mail. Raises what the request raises, and
    // an error when the answer lacks the version or its date.
    void GetLatestVersionInfo();

    // The steps of a load.
    void ApplyLayout(bool bActivity);
    bool ReadActivity(AssignmentFacts& facts, int32_t& parentDeliverableID);
    void ReadDeliverable(AssignmentFacts& facts);
    bool ManagesProject(int32_t userID);
    // Save and Save & Send: true when the version was recorded (the dialog has hidden). Save &
    // Send passes `mailCopy`, which takes the copy of the bytes sent.
    bool Save(std::shared_ptr<SavedFileCopy>* mailCopy);

    // The current target.
    std::string m_sServerURL;
    int32_t m_lProjectID = 0;
    int32_t m_lDeliverableID = 0;
    int32_t m_lActivityID = 0;
    std::shared_ptr<office::Application> m_oApp;
    std::shared_ptr<office::Inspector> m_oInspector;
    bool m_bAutoPublish = false;
    // The server's words.
    std::string m_sProductWord, m_sDeliverableWord, m_sActivityWord, m_sStageWord, m_sCompletedWord,
        m_sItemWord;
    bool m_bClientEvents = false;
    bool m_bMailProgram = false;
    // The last load.
    int32_t m_lOwnerID = 0;
    int32_t m_lStatusCode = 0;
    std::string m_sNotes;
    std::string m_sDeliverableName, m_sActivityName;
    // Whether the last allowed load left "Mark as" open to the user.
    bool m_bCompleteUnlocked = true;
    // For the notification mail.
    std::string m_sLatestVersion, m_sLatestVersionDate;
};

}  // namespace wiro
