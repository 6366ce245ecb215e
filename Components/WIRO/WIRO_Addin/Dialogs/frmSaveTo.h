// The target chooser: the modal dialog in which the user names the server and picks the
// project item a save goes to, from a tree of the user's projects on that server.
//
// Every caller creates a new instance with std::make_shared, sets ServerURL, the identifiers
// it knows and DialogType, shows it modally, reads the properties back once the dialog has
// hidden itself, and unloads it (which writes the server history):
//
//     auto chooser = std::make_shared<wiro::frmSaveTo>();
//     chooser->ServerURL = sServer;
//     chooser->ProjectID = lProjectID;
//     chooser->DialogType = wiro::frmSaveTo::kDeliverableOrActivity;
//     chooser->Show(ui::vbModal);
//     ... read chooser->ServerURL, ProjectID, DeliverableID, ActivityID ...
//     chooser->Unload();
//
// OK writes ServerURL and the identifiers the chosen node carries, and only those, and only
// once every step of OK has succeeded (the node's identifiers read, the custom names
// refreshed): a failed OK writes nothing. Cancel and the window's Close box write nothing. The
// caller tells a cancelled chooser from a chosen target by comparing what it reads back with
// what it set (a Go that failed with error 225 leaves ServerURL empty).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/form.h"
#include "platform/ui/tree_view.h"

namespace xml {
class Document;
}

namespace wiro {

class CMRUServers;
class frmFilter;

class frmSaveTo : public ui::Form {
  public:
    // The kinds of target (DialogType).
    static constexpr int32_t kDeliverableOrActivity = 0;
    static constexpr int32_t kRelatedDocument = 1;
    static constexpr int32_t kGateDocument = 2;
    // More projects than this force the filter dialog before a tree is built.
    static constexpr int32_t kEntryLimit = 500;

    frmSaveTo();
    ~frmSaveTo() override;

    // In: the server to show first. On OK: the server whose tree the node was chosen from.
    // After a Go that failed with error 225 (the server cannot be reached): "".
    std::string ServerURL;
    // The kind of target: kDeliverableOrActivity, kRelatedDocument or kGateDocument. Not
    // changed by the dialog.
    int32_t DialogType = kDeliverableOrActivity;
    // In: the current project (preselection). On OK: the chosen node's project.
    int32_t ProjectID = 0;
    // In: the current deliverable (preselection). On OK with a deliverable or activity: the
    // chosen deliverable, or the chosen activity's deliverable.
    int32_t DeliverableID = 0;
    // In: the current activity (preselection). On OK with a deliverable or activity: the
    // chosen activity, 0 when a deliverable was chosen.
    int32_t ActivityID = 0;
    // In: the current related document (preselection). On OK with a related document: the
    // chosen one, 0 for the entry "[New Related Document]".
    int32_t RelatedDocID = 0;
    // In: the current gate document (preselection). On OK with a gate document: the chosen one.
    int32_t GateDocumentID = 0;
    // The class filter (0 = all classes) and the project name filter, as last applied; both are
    // kept at load only while FilterActive is True. No caller sets them.
    int32_t FilterClassID = 0;
    std::string FilterProjectSearchName;
    // A filter is in force, as the filter dialog last reported.
    bool FilterActive = false;
    // The last filter dialog changed the filter.
    bool FilterChanged = false;
    // The last filter dialog was cancelled.
    bool FilterCanceled = false;
    // The last filter dialog was shown because the tree holds more than kEntryLimit projects.
    bool FilterForced = false;

    ui::Label* lblServerURL;
    ui::ComboBox* cmbServerURL;  // editable; its list holds the server history
    ui::CommandButton* cmdGo;
    ui::Label* lblTree;
    ui::TreeView* TreeView1;
    // Shown in the tree's place when there is no tree to show (with a reason, or empty).
    ui::TextBox* txtTree;
    ui::ImageList* ImageList1;
    ui::CommandButton* cmdOK;
    ui::CommandButton* cmdCancel;
    ui::CommandButton* cmdHelp;
    ui::StatusBar* StatusBar1;
    ui::CommandButton* cmdFilter;

  protected:
    void Form_Load() override;
    // Runs Go until a tree has been built, so the preset server's tree comes at once.
    void Form_Activate() override;
    // Writes the server history.
    void Form_Unload(int16_t& Cancel) override;

  private:
    void cmbServerURL_LostFocus();
    void cmdFilter_Click();
    void cmbServerURL_Click();
    void cmbServerURL_GotFocus();
    void cmbServerURL_KeyPress(int16_t& KeyAscii);
    void cmdCancel_Click();
    void cmdGo_Click();
    void cmdOK_Click();
    // Requests and builds the tree of the server for the dialog type, preselects the node of
    // the current identifiers and sets the busy state, the label and the buttons. Reports its
    // own errors; never raises.
    void LoadTree(const std::string& sServerURL);
    void cmdHelp_Click();
    void TreeView1_DblClick();
    // Shows the filter dialog (after the entry-limit message when forced) and copies its
    // outcome back. Raises what the filter dialog raises.
    void ShowFilter(bool bForced);
    // Counts the projects of the server in the box; while there are more than kEntryLimit,
    // forces the filter dialog on the user. True when the tree may be built. Request errors
    // reach the caller.
    bool CheckEntryLimit();
    // Downloads the three pictures of an icon set into ImageList1. Every failure is silent: a
    // picture that is missing leaves its nodes with the fallback image.
    void LoadIconSet(const std::string& sServerURL, const std::string& sIconSetName);

    // The body of Go, raising its errors to the handlers that run it.
    void Go();
    // The tree answer of the server for the dialog type and the filter; null for a kind of
    // target that has no tree.
    std::shared_ptr<xml::Document> RequestTree(const std::string& sServerURL) const;
    // Builds the nodes of the project elements and remembers the node to preselect.
    class TreeBuilder;
    // What differs between the kinds of target, one row per DialogType; Kind() is the row of
    // this dialog's DialogType.
    struct TargetKind;
    static const TargetKind kTargetKinds[];
    const TargetKind& Kind() const;
    // The tree label: m_sTreeCaption, followed by " (Filter Active)" while a filter is in force
    // (unless the caption already says so).
    void SetTreeLabel();
    // Hides the tree and shows txtTree in its place.
    void ShowTreeText();

    // A tree of m_sLoadedServerURL has been built successfully.
    bool m_bTreeLoaded = false;
    // The server of the last Go (the normalised box text, stored before the tree is asked).
    std::string m_sLoadedServerURL;
    // The server whose tree TreeView1 holds; empty while it holds none that was built whole.
    std::string m_sTreeServerURL;
    // A Go is running (the filter dialog it forces must not start another).
    bool m_bInGo = false;
    std::unique_ptr<CMRUServers> m_oMRUServers;
    std::string m_sProductName, m_sDeliverableName, m_sDeliverablesName, m_sActivityName,
        m_sActivitiesName, m_sGateDocumentName, m_sGateDocumentsName;
    // The tree label's caption without the filter suffix.
    std::string m_sTreeCaption;
    // Icon sets whose download has been started; never emptied while the chooser lives, so a
    // set that failed is not asked for again.
    std::vector<std::string> m_colIconSets;
    // Created at its first use, kept (with the filter it remembers) until the chooser goes.
    std::shared_ptr<frmFilter> m_frmFilter;
};

}  // namespace wiro
