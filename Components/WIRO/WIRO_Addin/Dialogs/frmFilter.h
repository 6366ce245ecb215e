// The filter dialog "Filter": narrows the target chooser's project tree to a project class
// (from the server's class list) and a search text for project names.
//
// The chooser creates one instance at its first use and keeps it; before every showing it sets
// ServerURL and Forced, shows the dialog modally and reads the outcome back: Canceled, Changed,
// Active, ProjectSearchName and ClassID. Every button closes the dialog by unloading it; the
// state last applied (or cleared) survives in the object for the next showing.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/form.h"

namespace wiro {

class frmFilter : public ui::Form {
  public:
    frmFilter();

    // Server base URL for the class list; set by the chooser before every showing.
    std::string ServerURL;
    // The project name search text, as typed (not trimmed).
    std::string ProjectSearchName;
    // The chosen class id; 0 = all classes.
    int32_t ClassID = 0;
    // A filter is in force: a search text that is not empty or a class id that is not 0.
    bool Active = false;
    // The filter differs from the one last applied in this dialog (False after Cancel).
    bool Changed = false;
    // Opened because the tree holds too many entries; set by the chooser, not read here.
    bool Forced = false;
    // Closed with Cancel or Esc.
    bool Canceled = false;

    ui::Label* lblSearchForProject;
    ui::TextBox* SearchString;
    ui::Label* lblClass;
    ui::ComboBox* ClassList;
    ui::CommandButton* btnApplyFilter;
    ui::CommandButton* btnClearFilter;
    ui::CommandButton* btnCancel;

  protected:
    // Fills the class list from the server ("[All]" first) and shows the last applied state.
    // Errors (the request, a row without a column, a class id that is no number) reach the
    // code that showed the dialog.
    void Form_Load() override;
    // Esc cancels from any control.
    void Form_KeyPress(int16_t& KeyAscii) override;

  private:
    void btnApplyFilter_Click();
    void btnClearFilter_Click();
    // Keeps the filter the form shows, remembers it and closes the form (not canceled).
    void CloseWithFilter();
    void UpdateFilterState();
    void SaveFilterState();
    void btnCancel_Click();
    // Selects the class list entry the last Apply or Clear left selected.
    void SelectLastEntry();

    // The state last applied or cleared.
    std::string m_sLastSearchName;
    int32_t m_lLastClassID = 0;
    int32_t m_lLastListIndex = 0;
};

}  // namespace wiro
