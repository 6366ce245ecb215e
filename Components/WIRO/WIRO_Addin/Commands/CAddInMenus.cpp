/*
 * Manages the add-in's entries in the classic command-bar menus, builds the caption texts, and
 * sends ribbon control ids to their commands. SetUICaptions fills m_captions from the custom
 * names. CreateMenus first calls DeleteMenus so that a rebuild does not duplicate entries. It then
 * adds a tagged pop-up to the File menu and two tagged buttons to the Help menu. Each added button
 * goes into a HookedButton slot through its setter, which unhooks the previous button and advises
 * a ButtonEvents sink that calls back through a weak reference. DeleteMenus finds the entries
 * again by their tags.
 */
#include "Commands/CAddInMenus.h"

#include <utility>

#include "Common/CCustomNames.h"
#include "Common/CTraceLog.h"
#include "Common/ClientAddinCommonFunctions.h"
#include "Common/ErrorHandling.h"
#include "Common/Globals.h"
#include "Common/HostAccess.h"
#include "platform/com/error.h"

namespace wiro {

// Held by shared_ptr, which Hook's weak_from_this needs in order to give the click sinks an owner
// they can lock.
std::shared_ptr<CAddInMenus> g_oAddInMenus;

namespace {

// Compared with control Id values: the first finds the Help menu in FindMainMenus, and the other
// two are the anchors PositionAfter places new entries after.
constexpr int32_t kHelpMenuId = 30010;
constexpr int32_t kSaveAsCommandId = 748;
constexpr int32_t kHostHelpCommandId = 984;

// DeleteMenus finds the added entries again only by these exact tags, so changing one leaves
// entries made under the old tag in place.
constexpr const char* kSaveToTag = "TLXSaveToVantora";
constexpr const char* kHelpTag = "TLXMSOHelp";
constexpr const char* kAboutTag = "TLXAboutMSO";

// A menu caption shows "&" as an access-key marker; doubling it shows the character itself.
std::string MenuCaption(const std::string& caption) {
    return Replace(caption, "&", "&&");
}

// The File and Help menus of a menu bar; when an id occurs twice, the later control counts.
struct MainMenus {
    // A member stays null when the bar has no matching control, and ControlsOf turns that null
    // into an error.
    std::shared_ptr<office::CommandBarPopup> file, help;
};
MainMenus FindMainMenus(const std::shared_ptr<office::CommandBar>& bar) {
    MainMenus menus;
    std::shared_ptr<office::CommandBarControls> controls = bar->Controls();
    // Command-bar collections are 1-based, so the loop runs from 1 to Count inclusive.
    for (int32_t i = 1, n = controls->Count(); i <= n; ++i) {
        std::shared_ptr<office::CommandBarControl> control = controls->Item(i);
        int32_t id = control->Id();
        if (id == kFileMenuControlId)
            menus.file = com::Query<office::CommandBarPopup>(com::AsUnknown(control));
        else if (id == kHelpMenuId)
            menus.help = com::Query<office::CommandBarPopup>(com::AsUnknown(control));
    }
    return menus;
}

// The controls of a menu; a missing menu is the object-not-set error, as using it would be.
std::shared_ptr<office::CommandBarControls> ControlsOf(
    const std::shared_ptr<office::CommandBarPopup>& menu) {
    if (!menu)
        com::Raise(com::kObjectVariableNotSet, "CAddInMenus");
    return menu->Controls();
}

// The position right after the last control with `id` in `controls`; `fallback` without one.
int32_t PositionAfter(const std::shared_ptr<office::CommandBarControls>& controls, int32_t id,
                      int32_t fallback) {
    // Zero never comes out of a match, because Index starts at 1 and one is added, so it means
    // "not found". Example: matches at indexes 4 and 7 give 8; no match gives `fallback`.
    int32_t position = 0;
    for (int32_t i = 1, n = controls->Count(); i <= n; ++i) {
        std::shared_ptr<office::CommandBarControl> control = controls->Item(i);
        if (control->Id() == id)
            position = control->Index() + 1;
    }
    return position == 0 ? fallback : position;
}

std::shared_ptr<office::CommandBarButton> AsButton(
    const std::shared_ptr<office::CommandBarControl>& control) {
    // Raises instead of returning null, so callers can dereference the result without a check.
    auto button = com::Query<office::CommandBarButton>(com::AsUnknown(control));
    if (!button)
        com::Raise(com::kTypeMismatch, "CAddInMenus");
    return button;
}

void ShowEntry(office::CommandBarControl& control, const std::string& caption,
               const std::string& tag) {
    control.SetEnabled(true);
    control.SetVisible(true);
    control.SetCaption(caption);
    control.SetTag(tag);
}

void ShowButton(office::CommandBarButton& button, const std::string& caption,
                const std::string& tag) {
    button.SetEnabled(true);
    button.SetVisible(true);
    button.SetStyle(office::msoButtonIcon);
    button.SetCaption(caption);
    button.SetTag(tag);
}

// Hides, disables and deletes the control tagged `tag` in a menu, when there is one. Each
// step that fails is passed over.
void RemoveTagged(const std::shared_ptr<office::CommandBarPopup>& menu, const std::string& tag) {
    std::shared_ptr<office::CommandBarControl> control;
    // A failed lookup, including the error ControlsOf raises for a null menu, leaves `control`
    // null and ends the removal quietly.
    com::IgnoreErrors([&] { control = FindControlByTag(ControlsOf(menu), tag); });
    if (!control)
        return;
    // Hiding and disabling come before Delete, so the entry is out of sight and inactive even if
    // Delete fails.
    com::IgnoreErrors([&] { control->SetVisible(false); });
    com::IgnoreErrors([&] { control->SetEnabled(false); });
    com::IgnoreErrors([&] { control->Delete(); });
}

}  // namespace

// Receives the Click event of one command-bar button and runs the manager's handler. The host
// holds it weakly; the manager keeps it while the button is hooked.
class CAddInMenus::ButtonEvents : public office::CommandBarButtonEvents {
  public:
    ButtonEvents(std::weak_ptr<CAddInMenus> owner, void (CAddInMenus::*handler)())
        : owner_(std::move(owner)), handler_(handler) {}
    // A click that arrives after the manager is gone finds the weak owner expired and does
    // nothing. The cancel flag is never changed.
    void Click(const std::shared_ptr<office::CommandBarButton>&, bool&) override {
        if (std::shared_ptr<CAddInMenus> owner = owner_.lock())
            ((*owner).*handler_)();
    }

  private:
    std::weak_ptr<CAddInMenus> owner_;
    void (CAddInMenus::*handler_)();
};

CAddInMenus::CAddInMenus() {
    // Fills the namespace only when nothing has set it yet. Append in RibbonXml.cpp creates every
    // customUI node in this namespace.
    if (g_sCustomUINamespace.empty())
        g_sCustomUINamespace = kCustomUI2006;
}

CAddInMenus::~CAddInMenus() {
    // Unhooks all five slots so that no sink stays advised on a host button once the manager is
    // gone.
    for (HookedButton* slot : {&m_cbrSaveAsRelatedDoc, &m_cbrSaveAsGateDoc, &m_cbrHelpTopics,
                               &m_cbrHelpAbout, &m_cbrSaveAsAssignment})
        Unhook(*slot);
}

void CAddInMenus::Hook(HookedButton& slot, std::shared_ptr<office::CommandBarButton> button,
                       void (CAddInMenus::*handler)()) {
    // Releases the previous button first, so a slot is advised on at most one button. Passing null
    // therefore just clears the slot.
    Unhook(slot);
    if (!button)
        return;
    // If the manager is not owned by a shared_ptr, weak_from_this is empty and every click is
    // ignored.
    auto events = std::make_shared<ButtonEvents>(weak_from_this(), handler);
    // The slot is filled only after Advise returns, so if Advise raises, the slot stays empty and
    // the sink is dropped.
    slot.cookie = button->Advise(events);
    slot.events = std::move(events);
    slot.button = std::move(button);
}

void CAddInMenus::Unhook(HookedButton& slot) {
    if (slot.button)
        com::IgnoreErrors([&] { slot.button->Unadvise(slot.cookie); });
    // The slot is reset even when Unadvise failed.
    slot = HookedButton{};
}

std::shared_ptr<office::CommandBarButton> CAddInMenus::cbrSaveAsRelatedDoc() const {
    return m_cbrSaveAsRelatedDoc.button;
}
void CAddInMenus::set_cbrSaveAsRelatedDoc(std::shared_ptr<office::CommandBarButton> button) {
    Hook(m_cbrSaveAsRelatedDoc, std::move(button), &CAddInMenus::cbrSaveAsRelatedDoc_Click);
}
std::shared_ptr<office::CommandBarButton> CAddInMenus::cbrSaveAsGateDoc() const {
    return m_cbrSaveAsGateDoc.button;
}
void CAddInMenus::set_cbrSaveAsGateDoc(std::shared_ptr<office::CommandBarButton> button) {
    Hook(m_cbrSaveAsGateDoc, std::move(button), &CAddInMenus::cbrSaveAsGateDoc_Click);
}
std::shared_ptr<office::CommandBarButton> CAddInMenus::cbrHelpTopics() const {
    return m_cbrHelpTopics.button;
}
void CAddInMenus::set_cbrHelpTopics(std::shared_ptr<office::CommandBarButton> button) {
    Hook(m_cbrHelpTopics, std::move(button), &CAddInMenus::cbrHelpTopics_Click);
}
std::shared_ptr<office::CommandBarButton> CAddInMenus::cbrHelpAbout() const {
    return m_cbrHelpAbout.button;
}
void CAddInMenus::set_cbrHelpAbout(std::shared_ptr<office::CommandBarButton> button) {
    Hook(m_cbrHelpAbout, std::move(button), &CAddInMenus::cbrHelpAbout_Click);
}
std::shared_ptr<office::CommandBarButton> CAddInMenus::cbrSaveAsAssignment() const {
    return m_cbrSaveAsAssignment.button;
}
void CAddInMenus::set_cbrSaveAsAssignment(std::shared_ptr<office::CommandBarButton> button) {
    Hook(m_cbrSaveAsAssignment, std::move(button), &CAddInMenus::cbrSaveAsAssignment_Click);
}

void CAddInMenus::SetUICaptions() {
    TraceEventStart("CAddInMenus.SetUICaptions");
    std::shared_ptr<CNamesDictionary> names =
        g_oCustomNames ? g_oCustomNames->GetAllCustomNames() : nullptr;
    // Raises when g_oCustomNames is null or returns no dictionary.
    if (!names)
        com::Raise(com::kObjectVariableNotSet, "CAddInMenus");
    // The default text with each default word replaced by its custom name, in order.
    auto build = [&](std::string text, std::initializer_list<const char*> keys) {
        // Keys are replaced one after another, each in the text the previous key produced.
        for (const char* key : keys)
            text = Replace(text, key, names->Item(key));
        return text;
    };
    UICaptions c;
    c.m_sSaveToCaption = build("Save to Vantora", {"Vantora"});
    c.m_sSaveBackCaption = build("Save your document back to Vantora.", {"Vantora"});
    // Built in two halves so that "Deliverable" is replaced only in the first half and "Activity"
    // only in the second; the halves are then joined.
    c.m_sSaveAsDelivActCaption =
        build("Save as Deliverable ", {"Deliverable"}) + build("or Activity...", {"Activity"});
    c.m_sSaveAsDelivActTaskCaption = build("Save as a Deliverable or Activity", {"Deliverable"});
    c.m_sSaveAsGateDocCaption = build("Save as Gate Document...", {"Gate Document"});
    c.m_sSaveAsGateDocTaskCaption = build("Save as Gate Document", {"Gate Document"});
    c.m_sSaveBackTitle = build("Save your document back to Vantora.", {"Vantora"});
    c.m_sDelivActDescription = build("Save to Vantora as a Deliverable or Activity.",
                                     {"Vantora", "Deliverable", "Activity"});
    c.m_sGateDocDescription =
        build("Save to Vantora as a Gate Document.", {"Gate Document", "Vantora"});
    c.m_sRelatedDescription = build("Save to Vantora as a related document.", {"Vantora"});
    c.m_sTabCaption = build("Vantora", {"Vantora"});
    c.m_sHelpMenuCaption = build("Vantora Help", {"Vantora"});
    c.m_sHelpGroupCaption = build("Help", {"Vantora"});
    c.m_sHelpButtonCaption = build("Vantora for MS Office Help", {"Vantora"});
    c.m_sHelpSupertip = build("Get help for Vantora for MS Office.", {"Vantora"});
    c.m_sAboutButtonCaption = build("About Vantora for MS Office", {"Vantora"});
    c.m_sAboutSupertip =
        build("Get version information about the Vantora for MS Office add-in.", {"Vantora"});
    // Assigned only after all seventeen captions are built, so an error partway through keeps the
    // previous set whole.
    m_captions = std::move(c);
    TraceEventEnd("CAddInMenus.SetUICaptions");
}

void CAddInMenus::CreateMenus(const std::shared_ptr<office::CommandBar>& oCommandBar) {
    TraceEventStart("CAddInMenus.CreateMenus");
    TraceVariable("oCommandBar.Name", com::Variant(oCommandBar->Name()));
    // Removes the entries of an earlier build so that a repeated call does not duplicate them.
    // DeleteMenus never raises.
    DeleteMenus(oCommandBar);
    MainMenus menus = FindMainMenus(oCommandBar);

    // Raises object-not-set here, before anything is added, when the bar has no File pop-up.
    std::shared_ptr<office::CommandBarControls> fileControls = ControlsOf(menus.file);
    // Without a Save As control the position is Count, which puts the pop-up before the current
    // last control. Example: with 10 controls the pop-up becomes the 10th and the old last becomes
    // the 11th.
    int32_t position = PositionAfter(fileControls, kSaveAsCommandId, fileControls->Count());
    // The arguments are the type, id 1, the tag as Parameter, the position as Before and true for
    // Temporary. A result that is not a pop-up raises a type mismatch.
    auto popup = com::Query<office::CommandBarPopup>(
        com::AsUnknown(fileControls->Add(office::msoControlPopup, 1, kSaveToTag, position, true)));
    if (!popup)
        com::Raise(com::kTypeMismatch, "CAddInMenus");
    ShowEntry(*popup, MenuCaption(m_captions.m_sSaveToCaption), kSaveToTag);

    std::shared_ptr<office::CommandBarControls> popupControls = popup->Controls();
    // The setter hooks the new button, and the getter reads it back from the slot to style it. If
    // AsButton raises, the setter is never called and the slot stays as it was.
    auto addSaveButton = [&](void (CAddInMenus::*setter)(std::shared_ptr<office::CommandBarButton>),
                             std::shared_ptr<office::CommandBarButton> (CAddInMenus::*getter)()
                                 const,
                             const std::string& caption, const char* tag) {
        (this->*setter)(AsButton(popupControls->Add(office::msoControlButton)));
        ShowButton(*(this->*getter)(), MenuCaption(caption), tag);
    };
    addSaveButton(&CAddInMenus::set_cbrSaveAsAssignment, &CAddInMenus::cbrSaveAsAssignment,
                  m_captions.m_sSaveAsDelivActCaption, "TLXSaveAssignement");
    addSaveButton(&CAddInMenus::set_cbrSaveAsRelatedDoc, &CAddInMenus::cbrSaveAsRelatedDoc,
                  "Save as Related Document...", "TLXSaveRelatedDoc");
    addSaveButton(&CAddInMenus::set_cbrSaveAsGateDoc, &CAddInMenus::cbrSaveAsGateDoc,
                  m_captions.m_sSaveAsGateDocCaption, "TLXSaveGateDoc");

    // Unhooks the old help buttons before the new ones are added. The save buttons need no such
    // step because each setter unhooks its own slot.
    set_cbrHelpTopics(nullptr);
    set_cbrHelpAbout(nullptr);
    // A missing Help menu raises here, and the File entries added above stay.
    std::shared_ptr<office::CommandBarControls> helpControls = ControlsOf(menus.help);
    // Goes after the host's help command; without one, position 2 puts it before the menu's second
    // control.
    position = PositionAfter(helpControls, kHostHelpCommandId, 2);
    set_cbrHelpTopics(AsButton(
        helpControls->Add(office::msoControlButton, std::nullopt, kHelpTag, position, true)));
    ShowButton(*cbrHelpTopics(), "Vantora for MS Office Help", kHelpTag);
    // No Before position is given, so the about button goes to the end of the Help menu.
    set_cbrHelpAbout(AsButton(
        helpControls->Add(office::msoControlButton, std::nullopt, kAboutTag, std::nullopt, true)));
    ShowButton(*cbrHelpAbout(), "About Vantora for MS Office", kAboutTag);
    TraceEventEnd("CAddInMenus.CreateMenus");
}

void CAddInMenus::DeleteMenus(const std::shared_ptr<office::CommandBar>& oCommandBar) noexcept {
    // Every step, tracing included, runs under IgnoreErrors, which keeps the noexcept promise.
    com::IgnoreErrors([&] { TraceEventStart("CAddInMenus.DeleteMenus"); });
    com::IgnoreErrors(
        [&] { TraceVariable("oCommandBar.Name", com::Variant(oCommandBar->Name())); });
    MainMenus menus;
    // On failure `menus` stays empty, and each RemoveTagged below returns without doing anything.
    com::IgnoreErrors([&] { menus = FindMainMenus(oCommandBar); });
    // Only tagged entries are removed here. The button slots stay hooked until their setters or
    // the destructor release them.
    RemoveTagged(menus.file, kSaveToTag);
    RemoveTagged(menus.help, kHelpTag);
    RemoveTagged(menus.help, kAboutTag);
    com::IgnoreErrors([&] { TraceEventEnd("CAddInMenus.DeleteMenus"); });
}

std::shared_ptr<office::CommandBarControl> FindControlByTag(
    const std::shared_ptr<office::CommandBarControls>& oControls, const std::string& sTag) {
    // The first exact tag match wins, so a second entry with the same tag is found only after the
    // first one is deleted.
    for (int32_t i = 1, n = oControls->Count(); i <= n; ++i) {
        std::shared_ptr<office::CommandBarControl> control = oControls->Item(i);
        if (control->Tag() == sTag)
            return control;
    }
    return nullptr;
}

void CAddInMenus::InvalidateControls() noexcept {
    com::IgnoreErrors([&] { TraceEventStart("CAddInMenus.InvalidateControls"); });
    com::IgnoreErrors([&] {
        // Does nothing until set_rbnRibbonUI has stored the ribbon object.
        if (m_rbnRibbonUI)
            m_rbnRibbonUI->Invalidate();
    });
    com::IgnoreErrors([&] { TraceEventEnd("CAddInMenus.InvalidateControls"); });
}

void CAddInMenus::RibbonHandler2(const std::string& Ctrl) noexcept {
    try {
        // The comparison is case-sensitive. These are the control ids BuildRibbonXML gives its
        // tasks, menu buttons and help buttons.
        if (Ctrl == "DelivAct")
            rbnSaveAsAssignment_Click();
        else if (Ctrl == "Related")
            rbnSaveAsRelatedDoc_Click();
        else if (Ctrl == "GateDoc")
            rbnSaveAsGateDoc_Click();
        else if (Ctrl == "VantoraOfficeHelp")
            rbnHelpTopics_Click();
        else if (Ctrl == "AboutVantoraOffice")
            rbnHelpAbout_Click();
    } catch (...) {
        // Any exception from a command is reported through HandleError instead of reaching the
        // ribbon callback's caller.
        HandleError();
    }
}

}  // namespace wiro
