// The menu and ribbon manager of an add-in library: one object per library (g_oAddInMenus),
// created by a start-up connection.
//
// It builds the caption texts from the custom names (SetUICaptions), adds the add-in's entries
// to the classic File and Help menus of hosts of version 11 or lower (CreateMenus) and removes
// them (DeleteMenus), builds the customUI XML of the ribbon and backstage (GetOfficeRibbonXML,
// GetOutlookRibbonXML), and runs the commands behind both: the three save commands, help and
// about. Every command catches its own errors and reports them through HandleError, so nothing
// reaches the host.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/office/host.h"

namespace wiro {

class frmBusy;

// The seventeen texts SetUICaptions builds from the custom names. "&" is kept single here;
// each place that shows a caption doubles it where an access key could form.
struct UICaptions {
    std::string m_sSaveToCaption;
    std::string m_sSaveBackCaption;
    std::string m_sSaveAsDelivActCaption;
    std::string m_sSaveAsDelivActTaskCaption;
    std::string m_sSaveAsGateDocCaption;
    std::string m_sSaveAsGateDocTaskCaption;
    std::string m_sSaveBackTitle;
    std::string m_sDelivActDescription;
    std::string m_sGateDocDescription;
    std::string m_sRelatedDescription;
    std::string m_sTabCaption;
    std::string m_sHelpMenuCaption;
    std::string m_sHelpGroupCaption;
    std::string m_sHelpButtonCaption;
    std::string m_sHelpSupertip;
    std::string m_sAboutButtonCaption;
    std::string m_sAboutSupertip;
};

class CAddInMenus : public std::enable_shared_from_this<CAddInMenus> {
  public:
    // Sets g_sCustomUINamespace to the customUI schema of 2006/01 when it is still empty.
    CAddInMenus();
    ~CAddInMenus();
    CAddInMenus(const CAddInMenus&) = delete;
    CAddInMenus& operator=(const CAddInMenus&) = delete;

    // The ribbon's UI object, stored by the connection class's onLoad callback.
    std::shared_ptr<office::RibbonUI> rbnRibbonUI() const { return m_rbnRibbonUI; }
    void set_rbnRibbonUI(std::shared_ptr<office::RibbonUI> ribbon) {
        m_rbnRibbonUI = std::move(ribbon);
    }

    // The command-bar buttons whose Click events this object handles. Setting one hooks its
    // Click event (and lets go of the one set before); CreateMenus sets them.
    std::shared_ptr<office::CommandBarButton> cbrSaveAsRelatedDoc() const;
    void set_cbrSaveAsRelatedDoc(std::shared_ptr<office::CommandBarButton> button);
    std::shared_ptr<office::CommandBarButton> cbrSaveAsGateDoc() const;
    void set_cbrSaveAsGateDoc(std::shared_ptr<office::CommandBarButton> button);
    std::shared_ptr<office::CommandBarButton> cbrHelpTopics() const;
    void set_cbrHelpTopics(std::shared_ptr<office::CommandBarButton> button);
    std::shared_ptr<office::CommandBarButton> cbrHelpAbout() const;
    void set_cbrHelpAbout(std::shared_ptr<office::CommandBarButton> button);
    std::shared_ptr<office::CommandBarButton> cbrSaveAsAssignment() const;
    void set_cbrSaveAsAssignment(std::shared_ptr<office::CommandBarButton> button);

    // The host application, handed over by the connection class right after creation.
    void set_Application(std::shared_ptr<office::Application> app) {
        m_oApplication = std::move(app);
    }

    // Adds the save-to pop-up to the bar's File menu (after Save As) and the help and about
    // buttons to its Help menu, removing any left from an earlier build first. Traps nothing:
    // a missing File or Help menu or a refused Add reaches the caller, and entries added
    // before the failure stay.
    void CreateMenus(const std::shared_ptr<office::CommandBar>& oCommandBar);
    // Removes the entries CreateMenus made. Never fails: each step that fails is skipped.
    void DeleteMenus(const std::shared_ptr<office::CommandBar>& oCommandBar) noexcept;
    // Builds the seventeen captions from the custom names (g_oCustomNames). Errors reach the
    // caller.
    void SetUICaptions();

    // The three save commands; `sName` is the event name they are traced under. Never raise.
    void SaveGateDocClickHelper(const std::string& sName) noexcept;
    void SaveAssignmentClickHelper(const std::string& sName) noexcept;
    void SaveRelatedDocClickHelper(const std::string& sName) noexcept;
    // Runs the command of a ribbon control id ("DelivAct", "Related", "GateDoc",
    // "VantoraOfficeHelp", "AboutVantoraOffice", compared exactly); any other id does nothing.
    void RibbonHandler2(const std::string& Ctrl) noexcept;

    // Asks the ribbon to draw the add-in's controls anew. Never fails.
    void InvalidateControls() noexcept;
    // The customUI XML for Excel, Word and PowerPoint, and for Outlook's mail inspectors; the
    // empty text after an error, which is reported.
    std::string GetOfficeRibbonXML() noexcept;
    std::string GetOutlookRibbonXML() noexcept;

    // The captions as SetUICaptions last built them (all empty before its first run).
    const UICaptions& Captions() const { return m_captions; }

    // The current target: what the last command read from the document and the chooser.
    struct Target {
        std::string m_sServerURL;
        int32_t m_lProjectID = 0;
        int32_t m_lDeliverableID = 0;
        int32_t m_lActivityID = 0;
        int32_t m_lRelatedDocID = 0;
        int32_t m_lGateDocID = 0;
    };
    const Target& CurrentTarget() const { return m_target; }

  private:
    class ButtonEvents;
    struct HookedButton {
        std::shared_ptr<office::CommandBarButton> button;
        std::shared_ptr<ButtonEvents> events;
        int32_t cookie = 0;
    };
    void Hook(HookedButton& slot, std::shared_ptr<office::CommandBarButton> button,
              void (CAddInMenus::*handler)());
    static void Unhook(HookedButton& slot);

    // The save commands' shared steps.
    void PreloadBusyForm();
    void ReadDocumentProperties();
    enum class SaveKind { Assignment, RelatedDoc, GateDoc };
    void RunSaveCommand(SaveKind kind, const std::string& sName) noexcept;
    bool NamesItem(SaveKind kind) const;
    // Shows the target chooser primed with the current target and reads its choice back.
    void ChooseTarget(SaveKind kind);

    void cbrSaveAsGateDoc_Click();
    void rbnSaveAsGateDoc_Click();
    void cbrSaveAsAssignment_Click();
    void rbnSaveAsAssignment_Click();
    void cbrSaveAsRelatedDoc_Click();
    void rbnSaveAsRelatedDoc_Click();
    void cbrHelpTopics_Click();
    void rbnHelpTopics_Click();
    void cbrHelpAbout_Click();
    void rbnHelpAbout_Click();
    void ShowHelpTopics(const std::string& sEventName) noexcept;
    void ShowAbout(const std::string& sEventName) noexcept;

    std::string BuildRibbonXML(bool bOutlook) noexcept;

    std::shared_ptr<office::RibbonUI> m_rbnRibbonUI;
    HookedButton m_cbrSaveAsRelatedDoc, m_cbrSaveAsGateDoc, m_cbrHelpTopics, m_cbrHelpAbout,
        m_cbrSaveAsAssignment;
    std::shared_ptr<office::Application> m_oApplication;
    Target m_target;
    UICaptions m_captions;
};

// The library's one menu and ribbon manager; created by a start-up connection and released by
// the disconnection. The launchers renew its captions before each save dialog opens.
extern std::shared_ptr<CAddInMenus> g_oAddInMenus;

// The first control of the collection (from index 1) whose Tag equals `sTag` exactly, or null.
// Errors of the collection reach the caller.
std::shared_ptr<office::CommandBarControl> FindControlByTag(
    const std::shared_ptr<office::CommandBarControls>& oControls, const std::string& sTag);

}  // namespace wiro
