/*
 * Runs the project filter dialog: the constructor builds and wires the controls, Form_Load
 * rebuilds the class list from the server on each showing and reselects the last applied entry,
 * and the buttons set the public outcome fields before unloading. Apply and Clear both pass
 * through CloseWithFilter, which must compare the new filter with the remembered one before
 * storing it; Cancel only computes Active and clears Changed. The remembered search text, class id
 * and list index live in private members and survive from one showing to the next.
 */
#include "Dialogs/frmFilter.h"

#include "Common/ErrorHandling.h"
#include "Common/ServerOperations.h"
#include "platform/com/variant.h"
#include "platform/xml/dom.h"

namespace wiro {

namespace {

const char kAllClasses[] = "[All]";
const int16_t kKeyEscape = 27;

}  // namespace

frmFilter::frmFilter() : ui::Form("frmFilter") {
    Caption = "Filter";
    // KeyPreview sends keys to Form_KeyPress before the focused control gets them, so Esc cancels
    // from any control.
    KeyPreview = true;

    lblSearchForProject = Add<ui::Label>("lblSearchForProject");
    lblSearchForProject->Caption = "Search For Project";
    SearchString = Add<ui::TextBox>("SearchString");
    lblClass = Add<ui::Label>("lblClass");
    lblClass->Caption = "Class";
    ClassList = Add<ui::ComboBox>("ClassList");
    ClassList->Style = ui::ComboBox::vbComboDropdownList;
    btnApplyFilter = Add<ui::CommandButton>("btnApplyFilter");
    btnApplyFilter->Caption = "Apply Filter";
    btnApplyFilter->SetDefault(true);
    btnClearFilter = Add<ui::CommandButton>("btnClearFilter");
    btnClearFilter->Caption = "Clear Filter";
    btnCancel = Add<ui::CommandButton>("btnCancel");
    btnCancel->Caption = "Cancel";

    lblSearchForProject->SetTabIndex(0);
    ClassList->SetTabIndex(1);
    SearchString->SetTabIndex(2);
    btnApplyFilter->SetTabIndex(3);
    btnClearFilter->SetTabIndex(4);
    btnCancel->SetTabIndex(5);
    lblClass->SetTabIndex(6);

    btnApplyFilter->Click = [this] { btnApplyFilter_Click(); };
    btnClearFilter->Click = [this] { btnClearFilter_Click(); };
    btnCancel->Click = [this] { btnCancel_Click(); };
}

void frmFilter::Form_Load() {
    // Every button unloads the form, so each showing loads it again; clearing first keeps the list
    // from collecting duplicate entries.
    ClassList->Clear();
    // "[All]" sits at index 0 with item data 0, which is the ClassID meaning all classes.
    ClassList->AddItem(kAllClasses, 0);
    ClassList->SetItemData(0, 0);
    ClassList->SetListIndex(0);
    ClassList->SetEnabled(true);
    SearchString->SetEnabled(true);

    ops::Document classes = ops::GetClasses(ServerURL);
    for (const xml::Node& row : classes->SelectNodes("//z:row")) {
        // A row without either attribute, or with a class id that is no number, fails here.
        ClassList->AddItem(com::CStr(row.GetAttribute("DisplayName")));
        ClassList->SetItemData(ClassList->NewIndex(), com::CLng(row.GetAttribute("ClassID")));
    }

    // After a Cancel, ProjectSearchName still holds the last applied text, so the text typed
    // before the Cancel is not shown again.
    SearchString->SetText(ProjectSearchName);
    SelectLastEntry();
}

void frmFilter::SelectLastEntry() {
    // The remembered position, while the list is long enough for it. The class list of another
    // server may be shorter: then the entry of the class last applied, else "[All]".
    int32_t index = m_lLastListIndex;
    // Example: index 5 is remembered but the new server's list has 3 entries; the remembered class
    // id is searched for, and when it is absent, index 0 ("[All]") is used.
    if (index < 0 || index >= ClassList->ListCount()) {
        index = 0;
        for (int32_t i = 0; i < ClassList->ListCount(); ++i) {
            if (ClassList->ItemData(i) == m_lLastClassID) {
                index = i;
                break;
            }
        }
    }
    ClassList->SetListIndex(index);
}

void frmFilter::btnApplyFilter_Click() {
    try {
        ProjectSearchName = SearchString->Text();
        ClassID = ClassList->ItemData(ClassList->ListIndex());
        CloseWithFilter();
    } catch (...) {
        HandleError();
    }
}

void frmFilter::btnClearFilter_Click() {
    try {
        ProjectSearchName = "";
        ClassID = 0;
        SearchString->SetText("");
        ClassList->SetListIndex(0);
        CloseWithFilter();
    } catch (...) {
        HandleError();
    }
}

void frmFilter::CloseWithFilter() {
    // Update must run before Save: it compares against the remembered state, which Save then
    // overwrites.
    UpdateFilterState();
    SaveFilterState();
    Canceled = false;
    Unload();
}

void frmFilter::UpdateFilterState() {
    Active = !ProjectSearchName.empty() || ClassID != 0;
    Changed = ProjectSearchName != m_sLastSearchName || ClassID != m_lLastClassID;
}

void frmFilter::SaveFilterState() {
    m_sLastSearchName = ProjectSearchName;
    m_lLastClassID = ClassID;
    m_lLastListIndex = ClassList->ListIndex();
}

void frmFilter::btnCancel_Click() {
    try {
        // ProjectSearchName and ClassID still hold the last applied filter here, so Active keeps
        // describing that filter.
        UpdateFilterState();
        Canceled = true;
        Changed = false;
        Unload();
    } catch (...) {
        HandleError();
    }
}

void frmFilter::Form_KeyPress(int16_t& KeyAscii) {
    if (KeyAscii == kKeyEscape)
        btnCancel_Click();
}

}  // namespace wiro
