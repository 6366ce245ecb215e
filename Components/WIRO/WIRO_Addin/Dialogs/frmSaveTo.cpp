#include "Dialogs/frmSaveTo.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "Common/CCustomNames.h"
#include "Common/CMRUServers.h"
#include "Common/ClientAddinCommonFunctions.h"
#include "Common/ErrorHandling.h"
#include "Common/FileNames.h"
#include "Common/Globals.h"
#include "Common/ServerOperations.h"
#include "Common/WebService.h"
#include "Dialogs/DesignPictures.h"
#include "Dialogs/DialogText.h"
#include "Dialogs/frmFilter.h"
#include "platform/com/error.h"
#include "platform/com/variant.h"
#include "platform/stream/stream.h"
#include "platform/sys/sys.h"
#include "platform/ui/dialogs.h"
#include "platform/xml/dom.h"

namespace wiro {

namespace {

const char kNoServer[] = "http://";
const char kContacting[] = "Contacting the server...";
const char kReady[] = "Ready";
const char kFilterActive[] = "(Filter Active)";
const char kNewRelatedDocument[] = "[New Related Document]";
const char kNeedsNewerServer[] =
    "This Vantora for MS Office add-in must be used with a server where Vantora 8.0 or higher "
    "has been installed.";
const int16_t kKeyReturn = 13;

// The images of ImageList1 by their index: the design pictures, then the downloaded icon sets.
const int32_t kImageDeliverable = 1;
const int32_t kImageActivity = 2;
const int32_t kImageRelatedDocument = 3;
const int32_t kImageGateDocument = 4;
const int32_t kImageFallback = 5;

// The design pictures, installed beside the library, in the order of their indexes.
const char* const kDesignPictures[] = {
    "frmSaveTo_deliverable.gif",  "frmSaveTo_activity.gif", "frmSaveTo_relateddocument.gif",
    "frmSaveTo_gatedocument.gif", "frmSaveTo_fallback.bmp",
};

// The three pictures of an icon set: the file the server is asked for and the key prefix.
struct IconFile {
    const char* file;
    const char* prefix;
};
const IconFile kIconFiles[] = {
    {"project_wiro.gif", "project"},
    {"stage_wiro.gif", "stage"},
    {"gate_wiro.gif", "gate"},
};

// The part of a node key from `from` up to `to` (npos: to the end) as a Long. A key whose
// parts are not where they should be, or are no number, fails as the conversion does.
int32_t KeyNumber(const std::string& key, size_t from, size_t to = std::string::npos) {
    if (from > key.size() || (to != std::string::npos && to < from))
        com::Raise(com::kInvalidProcedureCall, "frmSaveTo");
    return com::CLng(com::Variant(key.substr(from, to == std::string::npos ? to : to - from)));
}

bool Contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// The element children of `parent` with that exact name, in document order.
std::vector<xml::Node> ChildElements(const xml::Node& parent, const std::string& name) {
    std::vector<xml::Node> found;
    for (const xml::Node& child : parent.ChildNodes()) {
        if (child.NodeType() == 1 && child.NodeName() == name)
            found.push_back(child);
    }
    return found;
}

// An attribute's value compared as a number with an identifier; a value that is no number
// fails with a type mismatch.
bool EqualsNumber(const com::Variant& value, int32_t id) {
    if (value.IsNull())
        return false;
    return com::CDbl(value) == static_cast<double>(id);
}

// What OK hands to the caller: the server and the identifiers. OK fills a copy and writes it
// into the dialog's properties only once every one of its steps has succeeded, so that a
// failed OK followed by Cancel leaves the caller what it set.
struct Choice {
    std::string ServerURL;
    int32_t ProjectID, DeliverableID, ActivityID, RelatedDocID, GateDocumentID;

    static Choice Of(const frmSaveTo& f) {
        return {f.ServerURL,  f.ProjectID,    f.DeliverableID,
                f.ActivityID, f.RelatedDocID, f.GateDocumentID};
    }
    void WriteTo(frmSaveTo& f) const {
        f.ServerURL = ServerURL;
        f.ProjectID = ProjectID;
        f.DeliverableID = DeliverableID;
        f.ActivityID = ActivityID;
        f.RelatedDocID = RelatedDocID;
        f.GateDocumentID = GateDocumentID;
    }
};

}  // namespace

// One row per kind of target: every way the kinds differ is a column. A DialogType no row
// names changes nothing of the designed form, asks for no tree and accepts OK as it is.
struct frmSaveTo::TargetKind {
    // The form's help context (0: the designed one) and the Help button's topic (0: none).
    int32_t formHelpContext;
    int32_t helpButtonContext;
    // The caption and the tree label, in the product's words.
    void (*SetCaptions)(frmSaveTo& form);
    // The tree the server answers for this kind, with the filter.
    ops::Document (*RequestTree)(const std::string& ServerURL, int32_t FilterClassID,
                                 const std::string& FilterProjectSearchName);
    void (TreeBuilder::*AddProject)(const xml::Node& project, const std::string& iconSet);
    // What txtTree says when the server has no project for this kind.
    const char* emptyTreeText;
    // A preselected node takes the focus once the tree is built.
    bool focusPreselected;
    // What a node key of a choosable leaf holds (either of them).
    const char* keyMarkers[2];
    // What OK says, and with which icon, when no choosable node is selected.
    std::string (*MustSelect)(const frmSaveTo& form);
    int32_t mustSelectIcon;
    // Takes the identifiers the chosen node's key carries into the choice.
    void (*TakeChoice)(Choice& choice, const std::string& key);

    bool Choosable(const std::string& key) const {
        for (const char* marker : keyMarkers)
            if (marker && Contains(key, marker))
                return true;
        return false;
    }
};

frmSaveTo::frmSaveTo() : ui::Form("frmSaveTo") {
    Caption = "Save to <PENDeliverable> or <PENActivity>";
    HelpContextID = 3;

    lblServerURL = Add<ui::Label>("lblServerURL");
    lblServerURL->Caption = "<PENVantora> Server URL";
    cmbServerURL = Add<ui::ComboBox>("cmbServerURL");
    cmbServerURL->Style = ui::ComboBox::vbComboDropdown;
    cmdGo = Add<ui::CommandButton>("cmdGo");
    cmdGo->Caption = "Go";
    lblTree = Add<ui::Label>("lblTree");
    lblTree->Caption = "My <PENDeliverables> and <PENActivities>";
    ImageList1 = Add<ui::ImageList>("ImageList1");
    ImageList1->ImageWidth = 17;
    ImageList1->ImageHeight = 17;
    for (const char* name : kDesignPictures)
        ImageList1->Add(0, "", DesignPicture(name));
    TreeView1 = Add<ui::TreeView>("TreeView1");
    TreeView1->ImageList = ImageList1;
    txtTree = Add<ui::TextBox>("txtTree");
    txtTree->MultiLine = true;
    txtTree->SetEnabled(false);
    cmdOK = Add<ui::CommandButton>("cmdOK");
    cmdOK->Caption = "OK";
    cmdOK->SetDefault(true);
    cmdOK->SetEnabled(false);
    cmdCancel = Add<ui::CommandButton>("cmdCancel");
    cmdCancel->Caption = "Cancel";
    cmdCancel->SetCancel(true);
    cmdHelp = Add<ui::CommandButton>("cmdHelp");
    cmdHelp->Caption = "Help";
    StatusBar1 = Add<ui::StatusBar>("StatusBar1");
    StatusBar1->Style = ui::StatusBar::sbrSimple;
    StatusBar1->SimpleText = kReady;
    cmdFilter = Add<ui::CommandButton>("cmdFilter");
    cmdFilter->Caption = "Filter";

    txtTree->SetTabIndex(0);
    cmbServerURL->SetTabIndex(1);
    cmdGo->SetTabIndex(2);
    TreeView1->SetTabIndex(3);
    cmdOK->SetTabIndex(4);
    cmdCancel->SetTabIndex(5);
    cmdHelp->SetTabIndex(6);
    StatusBar1->SetTabIndex(7);
    lblTree->SetTabIndex(8);
    lblServerURL->SetTabIndex(9);
    cmdFilter->SetTabIndex(10);

    cmbServerURL->LostFocus = [this] { cmbServerURL_LostFocus(); };
    cmbServerURL->GotFocus = [this] { cmbServerURL_GotFocus(); };
    cmbServerURL->Click = [this] { cmbServerURL_Click(); };
    cmbServerURL->KeyPress = [this](int16_t& KeyAscii) { cmbServerURL_KeyPress(KeyAscii); };
    cmdFilter->Click = [this] { cmdFilter_Click(); };
    cmdCancel->Click = [this] { cmdCancel_Click(); };
    cmdGo->Click = [this] { cmdGo_Click(); };
    cmdOK->Click = [this] { cmdOK_Click(); };
    cmdHelp->Click = [this] { cmdHelp_Click(); };
    TreeView1->DblClick = [this] { TreeView1_DblClick(); };
}

frmSaveTo::~frmSaveTo() = default;

// ---- The server box ----

void frmSaveTo::cmbServerURL_LostFocus() {
    try {
        cmdOK->SetDefault(true);
    } catch (...) {
        HandleError();
    }
}

void frmSaveTo::cmbServerURL_GotFocus() {
    try {
        // Enter in the box goes to Go, not to OK.
        cmdOK->SetDefault(false);
    } catch (...) {
        HandleError();
    }
}

void frmSaveTo::cmbServerURL_Click() {
    // Picking a server from the list goes to it at once.
    cmdGo_Click();
}

void frmSaveTo::cmbServerURL_KeyPress(int16_t& KeyAscii) {
    if (KeyAscii == kKeyReturn)
        cmdGo_Click();
}

// ---- Loading and unloading ----

void frmSaveTo::Form_Load() {
    if (!FilterActive) {
        FilterProjectSearchName = "";
        FilterClassID = 0;
    }
    SetFormFonts(*this);
    m_bTreeLoaded = false;

    m_oMRUServers = std::make_unique<CMRUServers>();
    std::vector<std::string> history = m_oMRUServers->GetURLs();
    for (const std::string& url : history) {
        if (!url.empty())
            cmbServerURL->AddItem(url);
    }

    m_sLoadedServerURL = ServerURL;
    if (!ServerURL.empty()) {
        cmbServerURL->SetText(ServerURL);
    } else if (!history.empty() && !history.front().empty()) {
        cmbServerURL->SetText(history.front());
    } else {
        cmbServerURL->SetText(kNoServer);
    }

    if (!g_oCustomNames)
        com::Raise(com::kObjectVariableNotSet, "frmSaveTo");
    const CCustomNames& names = *g_oCustomNames;
    m_sProductName = names.GetCustomName("Vantora");
    m_sDeliverableName = names.GetCustomName("Deliverable");
    m_sDeliverablesName = names.GetCustomName("Deliverables");
    m_sActivityName = names.GetCustomName("Activity");
    m_sActivitiesName = names.GetCustomName("Activities");
    m_sGateDocumentName = names.GetCustomName("Gate Document");
    m_sGateDocumentsName = names.GetCustomName("Gate Documents");

    const TargetKind& kind = Kind();
    if (kind.formHelpContext != 0)
        HelpContextID = kind.formHelpContext;
    if (kind.SetCaptions)
        kind.SetCaptions(*this);

    m_sTreeCaption = lblTree->Caption;
    SetTreeLabel();

    lblServerURL->Caption =
        DoubleAmpersands(ReplaceAll(lblServerURL->Caption, "<PENVantora>", m_sProductName));
}

void frmSaveTo::Form_Activate() {
    // The filter dialog that a Go forces on the user activates the chooser again when it
    // closes: that Go is still running and must not start another one.
    if (!m_bTreeLoaded && !m_bInGo)
        cmdGo_Click();
}

void frmSaveTo::Form_Unload(int16_t& Cancel) {
    (void)Cancel;
    try {
        if (m_oMRUServers)
            m_oMRUServers->SaveURLs();
    } catch (...) {
        HandleError();
    }
}

// ---- Go, OK, Cancel, Filter, Help ----

void frmSaveTo::cmdGo_Click() {
    try {
        Go();
    } catch (const com::Error& e) {
        if (e.Number() == kWebServiceError)
            ServerURL = "";
        HandleError(e);
    } catch (...) {
        HandleError();
    }
}

void frmSaveTo::Go() {
    struct Running {
        bool& flag;
        bool was;
        explicit Running(bool& f) : flag(f), was(f) { flag = true; }
        ~Running() { flag = was; }
    } running{m_bInGo};

    ShowTreeText();
    cmdFilter->SetEnabled(false);

    // An empty box or one that holds no more than "http://" names no server yet: nothing to
    // ask and nothing to report.
    if (cmbServerURL->Text().size() <= std::string(kNoServer).size())
        return;

    cmbServerURL->SetText(m_oMRUServers->VerifyURL(cmbServerURL->Text()));
    m_sLoadedServerURL = cmbServerURL->Text();
    // The tree still held (hidden) may belong to the server gone to before: OK must not pick
    // from it under this server's address until this server's tree has been built.
    if (m_sTreeServerURL != m_sLoadedServerURL)
        cmdOK->SetEnabled(false);

    if (CheckEntryLimit())
        LoadTree(cmbServerURL->Text());

    m_oMRUServers->AddURL(Trim(cmbServerURL->Text()));
}

void frmSaveTo::cmdOK_Click() {
    try {
        if (cmbServerURL->Text() != m_sLoadedServerURL) {
            cmdOK->SetEnabled(false);
            cmdGo_Click();
            return;
        }

        ui::Node* node = TreeView1->SelectedItem();
        const std::string key = node ? node->Key() : "";
        const TargetKind& kind = Kind();
        Choice chosen = Choice::Of(*this);
        if (kind.TakeChoice) {
            if (!node || !kind.Choosable(key)) {
                ui::MsgBox(kind.MustSelect(*this), kind.mustSelectIcon | ui::vbOKOnly, AppTitle());
                return;
            }
            chosen.ServerURL = m_sLoadedServerURL;
            kind.TakeChoice(chosen, key);
        }

        // The product's words of the server just chosen, for the dialogs that follow.
        if (g_oCustomNames && !g_oCustomNames->IsRefreshed())
            g_oCustomNames->Refresh(chosen.ServerURL, "wiro.asp");
        chosen.WriteTo(*this);
        Hide();
    } catch (...) {
        HandleError();
    }
}

void frmSaveTo::cmdCancel_Click() {
    try {
        Hide();
    } catch (...) {
        HandleError();
    }
}

void frmSaveTo::cmdFilter_Click() {
    try {
        if (cmbServerURL->Text() != m_sLoadedServerURL) {
            // Another server was typed: go there instead of filtering the old one's tree.
            cmdOK->SetEnabled(false);
            cmdGo_Click();
            return;
        }
        ShowFilter(false);
        if (CheckEntryLimit() && !FilterCanceled && FilterChanged)
            LoadTree(cmbServerURL->Text());
    } catch (...) {
        HandleError();
    }
}

void frmSaveTo::ShowFilter(bool bForced) {
    FilterForced = bForced;
    if (!m_frmFilter) {
        m_frmFilter = std::make_shared<frmFilter>();
        m_frmFilter->ProjectSearchName = FilterProjectSearchName;
        m_frmFilter->ClassID = FilterClassID;
    }
    m_frmFilter->ServerURL = cmbServerURL->Text();
    m_frmFilter->Forced = FilterForced;

    if (bForced) {
        std::string limit = std::to_string(kEntryLimit);
        ui::MsgBox("There are more than " + limit + " entries in the selection tree.  " +
                       "Please use filtering to reduce the number of entries to fewer than " +
                       limit,
                   ui::vbOKOnly, AppTitle());
    }
    m_frmFilter->Show(ui::vbModal);

    FilterChanged = m_frmFilter->Changed;
    FilterActive = m_frmFilter->Active;
    FilterProjectSearchName = m_frmFilter->ProjectSearchName;
    FilterClassID = m_frmFilter->ClassID;
    FilterCanceled = m_frmFilter->Canceled;
    cmbServerURL->SetText(m_frmFilter->ServerURL);
}

void frmSaveTo::cmdHelp_Click() {
    try {
        const int32_t context = Kind().helpButtonContext;
        if (context != 0) {
            ui::HtmlHelp(HelpFile.empty() ? ui::DefaultHelpFile() : HelpFile, ui::HH_HELP_CONTEXT,
                         context);
        }
    } catch (...) {
        HandleError();
    }
}

void frmSaveTo::TreeView1_DblClick() {
    // A double click chooses a leaf that OK would accept; on any other node it only opens or
    // closes it, as the tree does by itself.
    try {
        ui::Node* node = TreeView1->SelectedItem();
        if (!node || node->Children() > 0)
            return;
        const std::string& key = node->Key();
        if (Kind().TakeChoice && Kind().Choosable(key))
            cmdOK_Click();
    } catch (...) {
    }
}

// ---- The tree ----

void frmSaveTo::SetTreeLabel() {
    lblTree->Caption = FilterActive && !Contains(m_sTreeCaption, kFilterActive)
                           ? m_sTreeCaption + " " + kFilterActive
                           : m_sTreeCaption;
}

void frmSaveTo::ShowTreeText() {
    TreeView1->SetVisible(false);
    txtTree->SetVisible(true);
}

ops::Document frmSaveTo::RequestTree(const std::string& sServerURL) const {
    const TargetKind& kind = Kind();
    return kind.RequestTree ? kind.RequestTree(sServerURL, FilterClassID, FilterProjectSearchName)
                            : nullptr;
}

bool frmSaveTo::CheckEntryLimit() {
    ops::Document tree = RequestTree(cmbServerURL->Text());
    while (tree) {
        if (tree->SelectNodes("//project").Length() <= kEntryLimit)
            return true;

        ShowFilter(true);
        if (FilterCanceled && FilterForced) {
            if (TreeView1->Count() > 0)
                TreeView1->Clear();
            cmdOK->SetEnabled(false);
            cmdGo->SetEnabled(false);
            return false;
        }
        if (!FilterChanged)
            return false;
        tree = RequestTree(cmbServerURL->Text());
    }
    return false;
}

// Adds the nodes of one answer to the tree, remembering the node to preselect.
class frmSaveTo::TreeBuilder {
  public:
    explicit TreeBuilder(frmSaveTo& form) : f_(form), tree_(*form.TreeView1) {}

    void AddProject(const std::string& sServerURL, const xml::Node& project) {
        std::string iconSet = com::CStr(project.GetAttribute("IconSet"));
        if (std::find(f_.m_colIconSets.begin(), f_.m_colIconSets.end(), iconSet) ==
            f_.m_colIconSets.end()) {
            f_.m_colIconSets.push_back(iconSet);
            f_.LoadIconSet(sServerURL, iconSet);
        }

        if (auto add = f_.Kind().AddProject)
            (this->*add)(project, iconSet);
    }

    ui::Node* Preselected() const { return preselected_; }

    // The nodes of one project for each kind of target.
    void AddProjectStages(const xml::Node& project, const std::string& iconSet) {
        std::string projectKey = "p" + com::CStr(project.GetAttribute("pid"));
        AddIconNode(nullptr, projectKey, project, "project" + iconSet);
        for (const xml::Node& stage : ChildElements(project, "stage")) {
            std::string stageKey = projectKey + "s" + com::CStr(stage.GetAttribute("phaseid"));
            AddIconNode(&projectKey, stageKey, stage, "stage" + iconSet);
            for (const xml::Node& deliverable : ChildElements(stage, "deliverable")) {
                com::Variant id = deliverable.GetAttribute("deliverableid");
                std::string deliverableKey = stageKey + "d" + com::CStr(id);
                ui::Node& node = AddNode(stageKey, deliverableKey, deliverable, kImageDeliverable);
                if (EqualsNumber(id, f_.DeliverableID))
                    Preselect(node, true);
                for (const xml::Node& activity : ChildElements(deliverable, "activity")) {
                    com::Variant activityId = activity.GetAttribute("activityid");
                    ui::Node& leaf =
                        AddNode(deliverableKey, deliverableKey + "a" + com::CStr(activityId),
                                activity, kImageActivity);
                    if (EqualsNumber(activityId, f_.ActivityID))
                        Preselect(leaf, true);
                }
            }
        }
    }

    void AddProjectRelatedFiles(const xml::Node& project, const std::string& iconSet) {
        int32_t projectID = CLngSafe(project.GetAttribute("pid"));
        std::string projectKey = "p" + std::to_string(projectID);
        AddIconNode(nullptr, projectKey, project, "project" + iconSet);
        std::vector<xml::Node> files = ChildElements(project, "relatedfile");
        ui::Node& entry = tree_.Add(projectKey, ui::tvwChild, projectKey + "rd0",
                                    kNewRelatedDocument, kImageRelatedDocument);
        if (f_.RelatedDocID == 0 && f_.ProjectID == projectID)
            Preselect(entry, false);
        for (const xml::Node& file : files) {
            int32_t id = CLngSafe(file.GetAttribute("id"));
            ui::Node& node = AddNode(projectKey, projectKey + "rd" + std::to_string(id), file,
                                     kImageRelatedDocument);
            if (f_.RelatedDocID == id)
                Preselect(node, false);
        }
    }

    void AddProjectGates(const xml::Node& project, const std::string& iconSet) {
        std::string projectKey = "p" + com::CStr(project.GetAttribute("pid"));
        AddIconNode(nullptr, projectKey, project, "project" + iconSet);
        for (const xml::Node& gate : ChildElements(project, "gate")) {
            std::string gateKey = projectKey + "g" + com::CStr(gate.GetAttribute("phaseid"));
            AddIconNode(&projectKey, gateKey, gate, "gate" + iconSet);
            for (const xml::Node& document : ChildElements(gate, "gateDocument")) {
                com::Variant id = document.GetAttribute("gateDocumentID");
                ui::Node& node =
                    AddNode(gateKey, gateKey + "gd" + com::CStr(id), document, kImageGateDocument);
                if (EqualsNumber(id, f_.GateDocumentID))
                    Preselect(node, true);
            }
        }
    }

  private:
    // A project, stage or gate: shown with its icon set's picture, else the fallback picture.
    // Any other failure leaves the item without a node (its children then fail to find it).
    void AddIconNode(const std::string* parentKey, const std::string& key, const xml::Node& element,
                     const std::string& imageKey) {
        try {
            try {
                Add(parentKey, key, element, imageKey);
            } catch (const com::Error& e) {
                if (e.Number() != ui::kElementNotFound)
                    throw;
                Add(parentKey, key, element, kImageFallback);
            }
        } catch (const com::Error&) {
        }
    }

    void Add(const std::string* parentKey, const std::string& key, const xml::Node& element,
             const com::Variant& image) {
        std::string text = com::CStr(element.GetAttribute("name"));
        if (parentKey)
            tree_.Add(*parentKey, ui::tvwChild, key, text, image);
        else
            tree_.Add(key, text, image);
    }

    ui::Node& AddNode(const std::string& parentKey, const std::string& key,
                      const xml::Node& element, int32_t image) {
        return tree_.Add(parentKey, ui::tvwChild, key, com::CStr(element.GetAttribute("name")),
                         image);
    }

    void Preselect(ui::Node& node, bool focus) {
        node.EnsureVisible();
        node.SetSelected(true);
        preselected_ = &node;
        if (focus)
            tree_.SetFocus();
    }

    frmSaveTo& f_;
    ui::TreeView& tree_;
    ui::Node* preselected_ = nullptr;
};

// ---- The kinds of target ----

const frmSaveTo::TargetKind frmSaveTo::kTargetKinds[] = {
    // kDeliverableOrActivity
    {.formHelpContext = 1,
     .helpButtonContext = 3,
     .SetCaptions =
         [](frmSaveTo& f) {
             f.Caption = ReplaceAll(ReplaceAll(f.Caption, "<PENDeliverable>", f.m_sDeliverableName),
                                    "<PENActivity>", f.m_sActivityName);
             f.lblTree->Caption = DoubleAmpersands(ReplaceAll(
                 ReplaceAll(f.lblTree->Caption, "<PENDeliverables>", f.m_sDeliverablesName),
                 "<PENActivities>", f.m_sActivitiesName));
         },
     .RequestTree = ops::GetMyAssignmentsAsTree,
     .AddProject = &TreeBuilder::AddProjectStages,
     .emptyTreeText = "There are no assignments.",
     .focusPreselected = false,
     .keyMarkers = {"a", "d"},
     .MustSelect =
         [](const frmSaveTo& f) {
             return "You must select a " + f.m_sDeliverableName + " or " + f.m_sActivityName +
                    " that you own.";
         },
     .mustSelectIcon = ui::vbCritical,
     .TakeChoice =
         [](Choice& c, const std::string& key) {
             const bool activity = Contains(key, "a");
             c.ProjectID = KeyNumber(key, 1, key.find('s'));
             std::string deliverable = key;
             if (activity) {
                 size_t a = key.find('a');
                 c.ActivityID = KeyNumber(key, a + 1);
                 deliverable = key.substr(0, a);
             } else {
                 c.ActivityID = 0;
             }
             size_t d = deliverable.find('d');
             if (d == std::string::npos)
                 com::Raise(com::kInvalidProcedureCall, "frmSaveTo");
             c.DeliverableID = KeyNumber(deliverable, d + 1);
         }},
    // kRelatedDocument
    {.formHelpContext = 2,
     .helpButtonContext = 4,
     .SetCaptions =
         [](frmSaveTo& f) {
             f.Caption = "Save to Related Document";
             f.lblTree->Caption = "My Projects";
         },
     .RequestTree = ops::GetMyProjectsRelatedFiles,
     .AddProject = &TreeBuilder::AddProjectRelatedFiles,
     .emptyTreeText = "There are no projects.",
     .focusPreselected = true,
     .keyMarkers = {"rd", nullptr},
     .MustSelect = [](const frmSaveTo&) -> std::string {
         return "You must select a new or existing related document entry from the list.";
     },
     .mustSelectIcon = ui::vbCritical,
     .TakeChoice =
         [](Choice& c, const std::string& key) {
             size_t rd = key.find("rd");
             c.RelatedDocID = KeyNumber(key, rd + 2);
             c.ProjectID = KeyNumber(key, 1, rd);
         }},
    // kGateDocument
    {.formHelpContext = 3,
     .helpButtonContext = 7,
     .SetCaptions =
         [](frmSaveTo& f) {
             f.Caption =
                 ReplaceAll("Save to Gate Document", "Gate Document", f.m_sGateDocumentName);
             f.lblTree->Caption = DoubleAmpersands(
                 ReplaceAll("My Gate Documents", "Gate Documents", f.m_sGateDocumentsName));
         },
     .RequestTree = ops::GetMyGateDocumentsAsTree,
     .AddProject = &TreeBuilder::AddProjectGates,
     .emptyTreeText = "There are no assignments.",
     .focusPreselected = false,
     .keyMarkers = {"gd", nullptr},
     .MustSelect =
         [](const frmSaveTo& f) {
             return "You must select a " + f.m_sGateDocumentName + " from the list.";
         },
     .mustSelectIcon = 0,
     .TakeChoice =
         [](Choice& c, const std::string& key) {
             c.GateDocumentID = KeyNumber(key, key.find("gd") + 2);
             c.ProjectID = KeyNumber(key, 1, key.find('g'));
         }},
};

const frmSaveTo::TargetKind& frmSaveTo::Kind() const {
    static const TargetKind kNone{.formHelpContext = 0,
                                  .helpButtonContext = 0,
                                  .SetCaptions = nullptr,
                                  .RequestTree = nullptr,
                                  .AddProject = nullptr,
                                  .emptyTreeText = "There are no assignments.",
                                  .focusPreselected = false,
                                  .keyMarkers = {nullptr, nullptr},
                                  .MustSelect = nullptr,
                                  .mustSelectIcon = 0,
                                  .TakeChoice = nullptr};
    if (DialogType < 0 || DialogType >= static_cast<int32_t>(std::size(kTargetKinds)))
        return kNone;
    return kTargetKinds[DialogType];
}

void frmSaveTo::LoadTree(const std::string& sServerURL) {
    StatusBar1->SimpleText = kContacting;
    MousePointer = ui::vbHourglass;
    cmdGo->SetEnabled(false);
    Refresh();

    try {
        TreeView1->Clear();
        m_sTreeServerURL.clear();
        ops::Document tree = RequestTree(sServerURL);
        xml::NodeList projects = tree ? tree->SelectNodes("//project") : xml::NodeList();
        if (projects.Length() == 0) {
            ShowTreeText();
            txtTree->SetText(Kind().emptyTreeText);
        } else {
            TreeView1->SetVisible(true);
            txtTree->SetVisible(false);
            TreeBuilder builder(*this);
            for (const xml::Node& project : projects)
                builder.AddProject(sServerURL, project);
            if (Kind().focusPreselected && builder.Preselected())
                TreeView1->SetFocus();
            cmdOK->SetEnabled(true);
            cmdFilter->SetEnabled(true);
            m_bTreeLoaded = true;
            m_sTreeServerURL = sServerURL;
        }
        SetTreeLabel();
    } catch (...) {
        ShowTreeText();
        cmdOK->SetEnabled(false);
        try {
            throw;
        } catch (const com::Error& e) {
            if (e.Number() == com::kInvalidUseOfNull) {
                // A project without its icon set: the server predates the tree's icons.
                cmdFilter->SetEnabled(false);
                ui::MsgBox(kNeedsNewerServer, ui::vbCritical | ui::vbOKOnly, AppTitle());
            } else {
                HandleError(e);
            }
        } catch (...) {
            HandleError();
        }
    }

    StatusBar1->SimpleText = kReady;
    MousePointer = ui::vbDefault;
    cmdGo->SetEnabled(true);
}

void frmSaveTo::LoadIconSet(const std::string& sServerURL, const std::string& sIconSetName) {
    // Every step may fail on its own; a picture that does not arrive simply leaves its nodes
    // with the fallback picture.
    auto ignoring = [](auto&& step) {
        try {
            step();
        } catch (...) {
        }
    };
    for (const IconFile& icon : kIconFiles) {
        std::string fileName = CreateGUIDString() + ".gif";
        std::string folder = GetLongTempFolder();
        std::string path = folder + fileName;
        bool saved = false;
        ignoring([&] {
            std::shared_ptr<stream::Stream> bytes =
                ops::GetSetIconForWIRO(sServerURL, sIconSetName, icon.file);
            if (folder.empty())
                return;  // no private folder to put the picture in
            // The picture lies in the user's private folder, readable by the user alone.
            int fd = sys::CreatePrivateFile(path);
            if (fd < 0)
                return;
            ::close(fd);
            saved = true;
            bytes->SaveToFile(path, stream::adSaveCreateOverWrite);
            bytes->Close();
        });
        if (!saved)
            continue;
        // The server's icons are GIF pictures; nothing else it sends reaches a decoder.
        ignoring([&] {
            ImageList1->Add(0, icon.prefix + sIconSetName,
                            ui::LoadPicture(path, ui::PictureFormats::GifOnly));
        });
        std::remove(path.c_str());
    }
}

}  // namespace wiro
