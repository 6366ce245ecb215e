/*
 * Simulates a tree of command bars: named bars hold collections of controls, which are buttons or
 * popups, and each popup holds its own collection. Lookups are one-based and raise
 * invalid-procedure-call on a bad index or name. Public members first pass their own name to
 * host_->Check, so a planned failure can be set for any one member; the helpers AddBuiltin,
 * IndexOf and Remove skip that check. Add records each button it makes in host_->addedButtons, so
 * a click on one button can be passed on to other buttons with the same tag. AddMenuBar seeds a
 * bar with built-in menus, and FindControl walks them by a path of control ids.
 */
#include "platform/office/sim_internal.h"

namespace office {

int32_t SimControls::Count() {
    host_->Check("CommandBarControls.Count");
    return static_cast<int32_t>(items_.size());
}

std::shared_ptr<CommandBarControl> SimControls::Item(int32_t index) {
    host_->Check("CommandBarControls.Item");
    // The index is one-based: with 3 items, 1 to 3 map to items_[0] to items_[2], while 0 or 4
    // raise.
    if (index < 1 || index > static_cast<int32_t>(items_.size()))
        com::Raise(com::kInvalidProcedureCall, host_->name);
    return items_[static_cast<size_t>(index - 1)];
}

std::shared_ptr<CommandBarControl> SimControls::Add(std::optional<int32_t> type,
                                                    std::optional<int32_t> id,
                                                    std::optional<std::string> parameter,
                                                    std::optional<int32_t> before,
                                                    std::optional<bool> temporary) {
    host_->Check("CommandBarControls.Add");
    // The counter goes up before the type and position are checked, so a call refused below still
    // counts as a change.
    ++host_->commandBarChanges;
    // A missing type means a button; only buttons and popups are accepted.
    int32_t t = type.value_or(msoControlButton);
    if (t != msoControlButton && t != msoControlPopup)
        com::Raise(com::kInvalidProcedureCall, host_->name,
                   "Unsupported control type " + std::to_string(t));
    // With no before, the control is appended. Before may be one past the end, so with 2 items
    // before=3 also appends, and before=1 puts the control first.
    size_t at = items_.size();
    if (before) {
        if (*before < 1 || *before > static_cast<int32_t>(items_.size()) + 1)
            com::Raise(com::kInvalidProcedureCall, host_->name);
        at = static_cast<size_t>(*before - 1);
    }
    ControlState s;
    s.type = t;
    s.id = id.value_or(1);
    s.parameter = parameter.value_or("");
    s.temporary = temporary.value_or(false);
    // The parent is held weakly, so Index and Delete can reach this collection without the control
    // keeping it alive. shared_from_this requires this collection to be owned by a shared_ptr.
    s.parent = std::static_pointer_cast<SimControls>(shared_from_this());
    std::shared_ptr<CommandBarControl> c;
    // Only buttons made here go into addedButtons, the list Click scans for buttons with the same
    // tag. Popups and built-in controls never get relayed clicks.
    if (t == msoControlPopup)
        c = std::make_shared<SimPopup>(host_, s);
    else
        host_->addedButtons.push_back(c = std::make_shared<SimButton>(host_, s));
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), c);
    return c;
}

// Makes no Check, counts no change, records nothing in addedButtons and always appends. Any type
// other than a popup becomes a button.
std::shared_ptr<CommandBarControl> SimControls::AddBuiltin(int32_t type, int32_t id,
                                                           const std::string& caption) {
    ControlState s;
    s.type = type;
    s.id = id;
    s.caption = caption;
    s.parent = std::static_pointer_cast<SimControls>(shared_from_this());
    std::shared_ptr<CommandBarControl> c;
    if (type == msoControlPopup)
        c = std::make_shared<SimPopup>(host_, s);
    else
        c = std::make_shared<SimButton>(host_, s);
    items_.push_back(c);
    return c;
}

// Matches by pointer identity and returns the one-based position, or 0 when the control is not
// here, as after Delete removed it.
int32_t SimControls::IndexOf(const CommandBarControl* control) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == control)
            return static_cast<int32_t>(i + 1);
    return 0;
}

void SimControls::Remove(const CommandBarControl* control) {
    // Removes by pointer identity; a control that is not in the list leaves the list unchanged.
    std::erase_if(items_, [&](const auto& c) { return c.get() == control; });
}

int32_t SimCommandBars::Count() {
    host_->Check("CommandBars.Count");
    return static_cast<int32_t>(bars_.size());
}

std::shared_ptr<CommandBar> SimCommandBars::Item(int32_t index) {
    host_->Check("CommandBars.Item");
    if (index < 1 || index > static_cast<int32_t>(bars_.size()))
        com::Raise(com::kInvalidProcedureCall, host_->name);
    return bars_[static_cast<size_t>(index - 1)];
}

// The match is exact, case included, and the first bar with that name wins. Each Name() call
// passes its own Check, so a planned fault on CommandBar.Name can fire during the search.
std::shared_ptr<CommandBar> SimCommandBars::Item(const std::string& name) {
    host_->Check("CommandBars.Item");
    for (auto& b : bars_)
        if (b->Name() == name)
            return b;
    com::Raise(com::kInvalidProcedureCall, host_->name,
               "There is no command bar named \"" + name + "\".");
}

void SimCommandBars::AddMenuBar(const std::string& name) {
    auto bar = std::make_shared<SimCommandBar>(host_, name);
    // Adds one popup and fills it with buttons in the given order. QueryInterface yields the popup
    // interface, and the cast to SimPopup holds because AddBuiltin made a SimPopup for this type.
    auto menu = [&](int32_t id, const std::string& caption,
                    std::vector<std::pair<int32_t, std::string>> entries) {
        auto popup =
            std::static_pointer_cast<SimPopup>(bar->Inner()
                                                   ->AddBuiltin(msoControlPopup, id, caption)
                                                   ->QueryInterface(CommandBarPopup::IID));
        for (auto& [eid, ecaption] : entries)
            popup->Inner()->AddBuiltin(msoControlButton, eid, ecaption);
    };
    menu(30002, "&File",
         {{18, "&New..."},
          {23, "&Open..."},
          {106, "&Close"},
          {3, "&Save"},
          {748, "Save &As..."},
          {4, "&Print..."},
          {752, "E&xit"}});
    menu(30003, "&Edit", {{128, "&Undo"}, {21, "Cu&t"}, {19, "&Copy"}, {22, "&Paste"}});
    menu(30010, "&Help", {{984, "Microsoft Office &Help"}, {927, "&About"}});
    // The bar is appended only after all three menus are built.
    bars_.push_back(bar);
}

// Follows a path of ids from the named bar, scanning the current level for each id. Every id
// except the last must name a popup, whose controls become the next level. On a bar built by
// AddMenuBar, {30002, 18} reaches the File popup and then its New entry. Returns nullptr when an
// id is missing or a middle step is not a popup; an unknown bar name raises through Item.
std::shared_ptr<CommandBarControl> FindControl(const std::shared_ptr<CommandBars>& bars,
                                               const std::string& bar, std::vector<int32_t> ids) {
    std::shared_ptr<CommandBarControls> controls = bars->Item(bar)->Controls();
    std::shared_ptr<CommandBarControl> found;
    for (size_t k = 0; k < ids.size(); ++k) {
        found.reset();
        // The first match at each level wins. These calls go through the public members, so each
        // one passes the host's Check.
        for (int32_t i = 1; i <= controls->Count() && !found; ++i)
            if (controls->Item(i)->Id() == ids[k])
                found = controls->Item(i);
        if (!found)
            return nullptr;
        if (k + 1 < ids.size()) {
            auto popup = com::Query<CommandBarPopup>(com::AsUnknown(found));
            if (!popup)
                return nullptr;
            controls = popup->Controls();
        }
    }
    return found;
}

bool SimButton::Click() {
    bool cancel = false;
    auto self = std::static_pointer_cast<CommandBarButton>(QueryInterface(CommandBarButton::IID));
    // This button's own receivers come first. cancel is shared by reference, so any receiver may
    // set it, and later receivers and the caller see the change.
    click_.Raise(*host_, [&](CommandBarButtonEvents& s) { s.Click(self, cancel); });
    // A button with no tag passes its click to no other button.
    if (s_.tag.empty())
        return cancel;
    // Copied first: a receiver may add or delete controls.
    const auto buttons = host_->addedButtons;
    for (const auto& weak : buttons) {
        // The entries are weak, so buttons destroyed since they were added are skipped, as are
        // deleted ones and this button itself. Relayed events name the clicked button as the
        // sender.
        auto other = std::dynamic_pointer_cast<SimButton>(weak.lock());
        if (!other || other.get() == this || other->s_.deleted || other->s_.tag != s_.tag)
            continue;
        other->click_.Raise(*host_, [&](CommandBarButtonEvents& s) { s.Click(self, cancel); });
    }
    return cancel;
}

// Anything that is not a SimButton raises type mismatch. The cancel result of Click is dropped
// here.
void ClickButton(const std::shared_ptr<CommandBarControl>& button) {
    auto sim = std::dynamic_pointer_cast<SimButton>(button);
    if (!sim)
        com::Raise(com::kTypeMismatch, "office", "Only a button can be clicked.");
    sim->Click();
}

}  // namespace office
