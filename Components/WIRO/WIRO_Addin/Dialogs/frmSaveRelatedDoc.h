// The related-document dialog "Save as Project Related Document": saves the open document (in
// Outlook: the open mail item) to a project as a new related document, or as a new version of
// an existing one.
//
// ShowSaveRelatedDocDialog sets the six public properties, shows the dialog modally and
// unloads it once it has hidden itself. A related document id below 1 means a new related
// document of the project: the server creates it on the first save and answers its id, which
// the dialog writes into the document's link properties before saving the document again.
//
// Loading checks the user's right ("RU" in the role list refuses), reads the project (new) or
// the related document (existing), refuses a closed project and offers the project's
// categories. Save and Save & Send are enabled only by a load that allows the upload.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Common/SavedFileCopy.h"
#include "Dialogs/SaveDialogForm.h"

namespace wiro {

struct SaveErrorMessage;

class frmSaveRelatedDoc : public SaveDialogForm {
  public:
    frmSaveRelatedDoc();

    // The rest of the contract (SaveDialogForm holds the shared part; its Publish setting
    // applies to a new related document only): below 1, a new related document of ProjectID.
    int32_t RelatedDocID = 0;

    ui::Frame* DocumentDetailsFrame;
    ui::Label* lblName;
    ui::TextBox* txtName;
    ui::Label* lblAuthor;
    ui::TextBox* txtAuthor;
    ui::Label* lblGroup;
    ui::ComboBox* cboGroup;
    ui::CheckBox* chkPublish;
    ui::Label* lblDescription;
    ui::TextBox* txtDescription;
    ui::Label* lblAdvisory;
    ui::StatusBar* StatusBar1;

  protected:
    void Form_Load() override;

  private:
    void cmdChange_Click();
    void cmdHelp_Click();
    void EnableControls(bool bEnable);
    void cmdSave_Click();
    void cmdSaveAndSend_Click();
    void cmdCancel_Click();
    // Loads the target named by the server URL, project id and related document id, and
    // decides whether the upload is allowed. Reports its own errors.
    void LoadRelatedDocDetails();
    // Opens the target chooser; reloads when it names another server, project or document.
    void ChooseSaveTarget();
    // The related document's date for the mail, as "MMM dd, YYYY".
    void GetRelatedDocDate();

    // The two kinds of load after the rights check; each answers whether the upload is
    // allowed and raises what the server or the host raises.
    bool LoadNewRelatedDoc();
    bool LoadExistingRelatedDoc();
    // Reads the project's categories into cboGroup, in the server's order.
    void FillCategories();
    // The first entry equal to `category` ignoring letter case (the platform's one folding, so
    // that "ÉTUDES" finds "Études" as "PLANS" finds "Plans"), or -1.
    int32_t FindCategory(const std::string& category) const;
    // The body of the mail item of Outlook's active inspector.
    std::string CurrentMailBody() const;
    // The save of both buttons: answers whether the server recorded it (the dialog has then
    // hidden itself). Save & Send passes `mailCopy`, which takes the copy of the bytes sent.
    bool SaveDocument(std::shared_ptr<SavedFileCopy>* mailCopy = nullptr);
    std::vector<SaveErrorMessage> SaveErrors() const;
    // The closed-project message, with the product word.
    std::string ClosedProjectMessage() const;

    // The current target and what the dialog was opened with.
    std::string m_sServerURL;
    int32_t m_lRelatedDocID = 0;
    int32_t m_lProjectID = 0;
    bool m_bAutoPublish = false;
    std::shared_ptr<office::Application> m_oApp;
    std::shared_ptr<office::Inspector> m_oInspector;

    std::string m_sProductWord;
    bool m_bClientEvents = false;
    bool m_bOutlookIsMailClient = false;

    // The values sent: loaded from the server for an existing related document, taken from
    // the boxes at save time.
    std::string m_sName, m_sAuthor, m_sCategory, m_sDescription, m_sPublished;
    std::string m_sDate;
};

}  // namespace wiro
