// Forms: loading, showing (modal loops that nest), hiding, unloading, activation, focus, keys.
#include "platform/ui/form.h"

#include <algorithm>
#include <cctype>

#include "platform/com/error.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/text.h"
#include "platform/ui/user.h"

namespace ui {

namespace {

// Process-wide form state. loaded owns the loaded forms through shared_ptr; shown and active are
// raw pointers, cleared by DropWindow and by ~Form.
struct Screen {
    std::vector<std::shared_ptr<Form>> loaded;  // the Forms collection, in load order
    std::vector<Form*> shown;                   // visible forms, the active one last
    Form* active = nullptr;
    // Each load adds 4 before assigning, so the first window gets 0x10014 and the next 0x10018.
    // Handles are not reused and are never 0.
    int32_t nextHwnd = 0x10010;
    int16_t mousePointer = vbDefault;
    std::string helpFile;
};

Screen& TheScreen() {
    // The screen is never deleted, so ~Form can still reach it however late a form is destroyed.
    static Screen* screen = new Screen();  // lives as long as the process
    return *screen;
}

}  // namespace

// Makes the topmost visible form the active one: Deactivate for the form that was active (when
// it is still shown), Activate for the new one.
void ActivateTopForm() {
    Screen& s = TheScreen();
    Form* top = s.shown.empty() ? nullptr : s.shown.back();
    if (top == s.active)
        return;
    Form* old = s.active;
    // active is updated before any event fires, so a handler that triggers activation again sees
    // the new state. Activate is skipped if a Deactivate handler has already changed the active
    // form.
    s.active = top;
    if (old && old->visible_ && old->loaded_)
        old->Fire([old] { old->Form_Deactivate(); });
    if (top && s.active == top)
        top->Fire([top] { top->Form_Activate(); });
}

Form::Form(std::string name) : name_(std::move(name)) {}

// Clears the raw pointers that could dangle. loaded cannot still hold this form, because its
// shared_ptr would keep the form alive.
Form::~Form() {
    Screen& s = TheScreen();
    std::erase(s.shown, this);
    if (s.active == this)
        s.active = nullptr;
}

Control& Form::Controls(int32_t index) const {
    if (index < 0 || index >= ControlCount())
        RaiseControlError(9, "Controls");
    return *controls_[static_cast<size_t>(index)];
}

Control* Form::FindControl(const std::string& name) const {
    for (const auto& c : controls_) {
        if (c->Name() == name)
            return c.get();
    }
    return nullptr;
}

void Form::Load() {
    if (loaded_)
        return;
    // keep is null for a form not owned by a shared_ptr; such a form loads but never enters the
    // Forms collection.
    std::shared_ptr<Form> keep = weak_from_this().lock();
    // Form_Initialize runs once per object, not once per load.
    if (!initialized_) {
        initialized_ = true;
        Form_Initialize();
    }
    Screen& s = TheScreen();
    loaded_ = true;
    hwnd_ = s.nextHwnd += 4;
    // Reset here so that a Hide during an earlier load cannot suppress this one.
    hiddenInLoad_ = false;
    if (keep)
        s.loaded.push_back(keep);
    // A new window: the form and its controls as designed.
    if (!design_) {
        design_ = Design{Caption, KeyPreview, HelpContextID, Font,  MousePointer,
                         Left,    Top,        Width,         Height};
        for (auto& c : controls_)
            c->SaveDesign();
    } else {
        Caption = design_->caption;
        KeyPreview = design_->keyPreview;
        HelpContextID = design_->helpContextID;
        Font = design_->font;
        MousePointer = design_->mousePointer;
        Left = design_->left;
        Top = design_->top;
        Width = design_->width;
        Height = design_->height;
        closeEnabled_ = true;
        for (auto& c : controls_)
            c->RestoreDesign();
    }
    for (auto& c : controls_)
        c->OnFormLoaded();
    // While loading_ is set, Hide and Unload mark hiddenInLoad_, which tells Show not to display
    // the form.
    loading_ = true;
    try {
        Form_Load();
    } catch (...) {
        // A failed Load leaves no half-loaded window behind: the next Show loads afresh.
        loading_ = false;
        DropWindow();
        throw;
    }
    loading_ = false;
}

void Form::DropWindow() {
    Screen& s = TheScreen();
    bool wasShown = visible_;
    visible_ = false;
    loaded_ = false;
    hwnd_ = 0;
    // The modal Depth guard in Show checks for a positive depth, so zeroing here cannot make the
    // count go negative.
    modalDepth_ = 0;
    for (auto& c : controls_)
        c->OnFormUnloaded();
    if (focused_)
        focused_ = nullptr;
    std::erase(s.shown, this);
    if (s.active == this)
        s.active = nullptr;
    // Drop the collection's reference last: it may be the last one while no handler runs.
    std::shared_ptr<Form> keep = weak_from_this().lock();
    std::erase_if(s.loaded, [this](const std::shared_ptr<Form>& f) { return f.get() == this; });
    if (wasShown)
        ActivateTopForm();
}

void Form::Show(int16_t modal) {
    std::shared_ptr<Form> keep = weak_from_this().lock();
    Screen& s = TheScreen();
    // Error 400 is raised for a modal Show of a form that is already visible. Error 401 is raised
    // for a modeless Show while any other shown form is inside its modal loop.
    if (modal != vbModeless && visible_) {
        com::Raise(400, "Form", "Form already displayed; can't show modally");
    }
    if (modal == vbModeless) {
        for (Form* f : s.shown) {
            if (f->modalDepth_ > 0 && f != this) {
                com::Raise(401, "Form", "Can't show non-modal form when modal form is displayed");
            }
        }
    }
    bool wasLoaded = loaded_;
    Load();
    // wasLoaded limits the hiddenInLoad_ check to a load done by this call, so an already loaded
    // form is still shown.
    if (!loaded_ || (!wasLoaded && hiddenInLoad_)) {
        return;  // the form closed itself while loading: nothing to wait for
    }
    // A newly visible form goes on top and gets its first focus; a visible form that is not on top
    // is moved to the top.
    if (!visible_) {
        visible_ = true;
        s.shown.push_back(this);
        if (!focused_)
            FocusFirst();
    } else if (s.shown.back() != this) {
        std::erase(s.shown, this);
        s.shown.push_back(this);
    }
    ActivateTopForm();
    if (modal == vbModeless)
        return;

    // The guard lowers modalDepth_ on every exit, exceptions included.
    struct Depth {
        Form* f;
        ~Depth() {
            if (f->modalDepth_ > 0)
                --f->modalDepth_;
        }
    } depth{this};
    ++modalDepth_;
    EventLoop& loop = EventLoop::Instance();
    // Each round pumps the event loop and then lets the user take one step. The loop ends as soon
    // as the form hides or unloads, and a modal Show started inside a step nests its own loop.
    while (loaded_ && visible_) {
        loop.DoEvents();
        if (!(loaded_ && visible_))
            break;
        std::shared_ptr<User> user = CurrentUser();
        if (!user)
            throw UserError("no user at the screen to answer form " + name_);
        user->NextStep(*this);
    }
}

void Form::Hide() {
    // Marked before the visibility check, because during Load the form is not visible yet.
    if (loading_)
        hiddenInLoad_ = true;
    if (!visible_)
        return;
    Screen& s = TheScreen();
    visible_ = false;
    bool wasActive = s.active == this;
    std::erase(s.shown, this);
    if (wasActive) {
        // active is cleared before Deactivate fires, so ActivateTopForm then fires only Activate
        // for the next form.
        s.active = nullptr;
        Fire([this] { Form_Deactivate(); });
    }
    ActivateTopForm();
}

bool Form::Unload(int16_t unloadMode) {
    if (!loaded_)
        return true;
    std::shared_ptr<Form> keep = weak_from_this().lock();
    int16_t cancel = 0;
    // Either hook may cancel by setting a nonzero value, or may unload the form itself; in both
    // cases the result reports whether the form is now unloaded.
    Form_QueryUnload(cancel, unloadMode);
    if (cancel != 0 || !loaded_)
        return !loaded_;
    Form_Unload(cancel);
    if (cancel != 0 || !loaded_)
        return !loaded_;
    if (loading_)
        hiddenInLoad_ = true;
    DropWindow();
    return true;
}

void Form::Refresh() {
    ++refreshCount_;
    // The count rises on every call, but the user is told only while the form is visible.
    if (std::shared_ptr<User> user = CurrentUser(); user && visible_)
        user->Repainted(*this);
}

// ---- focus and keys ----

void Form::SetFocusTo(Control* control) {
    if (control == focused_)
        return;
    Control* old = focused_;
    // focused_ changes before the events fire. GotFocus runs only if the LostFocus handler did not
    // move the focus elsewhere.
    focused_ = control;
    std::shared_ptr<Form> keep = weak_from_this().lock();
    if (old && old->LostFocus)
        old->LostFocus();
    if (control && focused_ == control && control->GotFocus)
        control->GotFocus();
}

void Form::FocusFirst() {
    Control* best = nullptr;
    for (const auto& c : controls_) {
        if (c->CanFocus() && c->IsEffectivelyEnabled() && c->IsEffectivelyVisible() &&
            (!best || c->TabIndex() < best->TabIndex())) {
            best = c.get();
        }
    }
    SetFocusTo(best);
}

void Form::MoveFocus(bool backwards) {
    std::vector<Control*> order;
    for (const auto& c : controls_) {
        if (c->CanFocus() && c->IsEffectivelyEnabled() && c->IsEffectivelyVisible()) {
            order.push_back(c.get());
        }
    }
    if (order.empty())
        return;
    std::stable_sort(order.begin(), order.end(),
                     [](Control* a, Control* b) { return a->TabIndex() < b->TabIndex(); });
    auto it = std::find(order.begin(), order.end(), focused_);
    size_t n = order.size();
    // For example, with three candidates and focus on index 2, forward gives (2+1)%3 = 0 and
    // backwards gives (2+2)%3 = 1. Without a focused candidate, the move starts at the first or
    // the last.
    size_t i = it == order.end()
                   ? (backwards ? n - 1 : 0)
                   : (static_cast<size_t>(it - order.begin()) + (backwards ? n - 1 : 1)) % n;
    SetFocusTo(order[i]);
}

CommandButton* Form::FindButton(bool wantDefault) const {
    // The first match in the order controls were added wins, not the first in tab order.
    for (const auto& c : controls_) {
        auto* b = dynamic_cast<CommandButton*>(c.get());
        if (b && (wantDefault ? b->Default() : b->Cancel()) && b->IsEffectivelyEnabled() &&
            b->IsEffectivelyVisible()) {
            return b;
        }
    }
    return nullptr;
}

void Form::UserKey(int16_t keyCode, int16_t shift, int16_t keyAscii) {
    std::shared_ptr<Form> keep = weak_from_this().lock();
    // A disabled focused control receives no key events.
    Control* target = focused_ && focused_->IsEffectivelyEnabled() ? focused_ : nullptr;
    if (target && target->KeyDown && keyCode != 0) {
        target->KeyDown(keyCode, shift);
        // KeyDown may consume the key by setting keyCode to 0.
        if (keyCode == 0)
            return;  // the handler took the key
    }
    // A handler may have unloaded the form.
    if (!loaded_)
        return;
    // Alt with a key types nothing: it is an access key, or nothing at all.
    if ((shift & vbAltMask) && !(shift & vbCtrlMask)) {
        PressAccessKey(keyCode);
        return;
    }
    if (keyCode == vbKeyF1) {
        // A nonzero HelpContextID on the control wins over the form's. For example, control 0 and
        // form 40 give HH_HELP_CONTEXT with context 40, while a context of 0 opens the table of
        // contents.
        int32_t context = target && target->HelpContextID ? target->HelpContextID : HelpContextID;
        const std::string& file = HelpFile.empty() ? DefaultHelpFile() : HelpFile;
        if (!file.empty())
            HtmlHelp(file, context ? HH_HELP_CONTEXT : HH_DISPLAY_TOC, context);
        return;
    }
    if (keyCode == vbKeyTab) {
        MoveFocus((shift & vbShiftMask) != 0);
        return;
    }
    // Enter presses the default button (a focused button is the default while it has the
    // focus); Esc presses the cancel button. The key goes no further then.
    if (keyAscii == vbKeyReturn && !dynamic_cast<CommandButton*>(target)) {
        if (CommandButton* b = FindButton(true)) {
            b->UserClick();
            return;
        }
    }
    if (keyAscii == vbKeyEscape) {
        if (CommandButton* b = FindButton(false)) {
            b->UserClick();
            return;
        }
    }
    // Keys with no character (keyAscii 0) go only to the focused control's default handling;
    // Form_KeyPress never sees them.
    if (keyAscii == 0) {
        // Rechecked because a handler may have moved the focus.
        if (target && target == focused_)
            target->DefaultKeyDown(keyCode, shift);
        return;
    }
    if (KeyPreview) {
        Form_KeyPress(keyAscii);
        if (keyAscii == 0 || !loaded_)
            return;
    }
    if (target && target->KeyPress) {
        target->KeyPress(keyAscii);
        if (keyAscii == 0 || !loaded_)
            return;
    }
    if (target && target == focused_)
        target->DefaultKeyPress(keyAscii);
}

bool Form::PressAccessKey(int16_t keyCode) {
    // The range check keeps isalnum within its defined input. Uppercasing makes Alt+a and Alt+A
    // choose the same control.
    if (keyCode <= 0 || keyCode > 127 || !std::isalnum(keyCode))
        return false;
    const char key = static_cast<char>(std::toupper(keyCode));
    std::vector<Control*> order;
    for (const auto& c : controls_)
        order.push_back(c.get());
    std::stable_sort(order.begin(), order.end(),
                     [](Control* a, Control* b) { return a->TabIndex() < b->TabIndex(); });
    auto usable = [](const Control* c) {
        return c->IsEffectivelyEnabled() && c->IsEffectivelyVisible();
    };
    // The first usable match in tab order wins. A focusable control gets the focus and a click;
    // any other control passes the focus, without a click, to the next usable focusable control,
    // and the result is false if there is none.
    for (size_t i = 0; i < order.size(); ++i) {
        Control* c = order[i];
        const std::string* caption = c->AccessCaption();
        if (!caption || text::AccessKey(*caption) != key || !usable(c))
            continue;
        if (c->CanFocus()) {
            SetFocusTo(c);
            c->UserClick();
            return true;
        }
        // A label or a frame hands its key on to the next control that takes the focus.
        for (size_t j = i + 1; j < order.size(); ++j) {
            if (order[j]->CanFocus() && usable(order[j])) {
                SetFocusTo(order[j]);
                return true;
            }
        }
        return false;
    }
    return false;
}

bool Form::UserClose() {
    // A greyed Close box refuses without running QueryUnload.
    if (!closeEnabled_)
        return false;
    return Unload(vbFormControlMenu);
}

// ---- the collection and the screen ----

int32_t Forms::Count() {
    return static_cast<int32_t>(TheScreen().loaded.size());
}

std::shared_ptr<Form> Forms::Item(int32_t index) {
    auto& loaded = TheScreen().loaded;
    if (index < 0 || index >= static_cast<int32_t>(loaded.size()))
        RaiseControlError(9, "Forms");
    return loaded[static_cast<size_t>(index)];
}

std::shared_ptr<Form> Forms::Find(const std::string& name) {
    for (const auto& f : TheScreen().loaded) {
        if (f->Name() == name)
            return f;
    }
    return nullptr;
}

Form* Forms::ActiveForm() {
    return TheScreen().active;
}

Form* Forms::FromHWnd(int32_t hwnd) {
    // Handle 0 belongs to no loaded form, so it is rejected without searching.
    if (hwnd == 0)
        return nullptr;
    for (const auto& f : TheScreen().loaded) {
        if (f->hWnd() == hwnd)
            return f.get();
    }
    return nullptr;
}

bool IsWindow(int32_t hwnd) {
    return Forms::FromHWnd(hwnd) != nullptr;
}

int16_t ScreenMousePointer() {
    return TheScreen().mousePointer;
}
void SetScreenMousePointer(int16_t pointer) {
    TheScreen().mousePointer = pointer;
}

void SetDefaultHelpFile(const std::string& path) {
    TheScreen().helpFile = path;
}
const std::string& DefaultHelpFile() {
    return TheScreen().helpFile;
}

}  // namespace ui
