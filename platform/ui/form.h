// Forms of the dialog toolkit and the collection of loaded forms.
//
// A form class derives from ui::Form, creates its controls in its constructor (Add<Kind>) and
// overrides the event hooks it needs (Form_Load, Form_Activate, ...). Forms are created with
// std::make_shared, so that a form stays alive while one of its own handlers runs even when
// that handler unloads it; the form object outlives its window, and its properties stay
// readable after Unload. Show of an unloaded form loads it again: the form and its controls
// get back the values they had when the form was first loaded, then Form_Load runs again.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/ui/controls.h"

namespace ui {

enum FormShowConstants : int16_t { vbModeless = 0, vbModal = 1 };
enum MousePointerConstants : int16_t { vbDefault = 0, vbHourglass = 11 };
// Why a form is being unloaded (QueryUnload's UnloadMode).
enum QueryUnloadConstants : int16_t {
    vbFormControlMenu = 0,  // the user chose Close
    vbFormCode = 1,         // the Unload statement
    vbAppWindows = 2,
    vbAppTaskManager = 3,
};

class Form : public std::enable_shared_from_this<Form> {
  public:
    explicit Form(std::string name);
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    const std::string& Name() const { return name_; }
    std::string Caption;
    bool KeyPreview = false;  // the form sees key presses before its controls
    int32_t HelpContextID = 0;
    // The help file that F1 opens; empty: the process's default (SetDefaultHelpFile).
    std::string HelpFile;
    ui::Font Font;
    int16_t MousePointer = vbDefault;
    int32_t Left = 0, Top = 0, Width = 0, Height = 0;

    bool Visible() const { return visible_; }
    bool Loaded() const { return loaded_; }
    // The window's handle while the form is loaded, 0 otherwise.
    int32_t hWnd() const { return hwnd_; }
    // The Close box of the title bar; greyed, it refuses the user's Close.
    void SetCloseButtonEnabled(bool enabled) { closeEnabled_ = enabled; }
    bool CloseButtonEnabled() const { return closeEnabled_; }

    // Loads the form when needed (Initialize the first time, then Load), shows it and makes it
    // the active form. Modal: returns when the form hides or unloads, while the event loop and
    // the user (one step at a time) go on; modal showings nest. A form that hides or unloads
    // itself during Load is not shown and never waits for the user. An error raised by
    // Form_Load comes out of Show and leaves the form unloaded.
    void Show(int16_t modal = vbModeless);
    void Hide();
    // Loads the form without showing it (the Load statement).
    void Load();
    // Unloads the form (QueryUnload and Unload may cancel); answers whether it was unloaded.
    bool Unload(int16_t unloadMode = vbFormCode);
    // Repaints the form (counted, and drawn again by a terminal user).
    void Refresh();
    int32_t RefreshCount() const { return refreshCount_; }

    // The Controls collection, in the order the controls were added (index from 0).
    int32_t ControlCount() const { return static_cast<int32_t>(controls_.size()); }
    Control& Controls(int32_t index) const;  // 9 "Subscript out of range"
    Control* FindControl(const std::string& name) const;
    Control* ActiveControl() const { return focused_; }

    // What the user does: a key on the focused control (KeyDown, the default and cancel
    // buttons for Enter and Esc, F1 for help, Tab for the next control, KeyPress), the Close
    // box (refused while greyed).
    void UserKey(int16_t keyCode, int16_t shift, int16_t keyAscii);
    bool UserClose();

    // Runs a handler with the form kept alive for its duration.
    template <class F>
    void Fire(F&& handler) {
        std::shared_ptr<Form> keep = weak_from_this().lock();
        handler();
    }

  protected:
    template <class Kind>
    Kind* Add(const std::string& name, Frame* container = nullptr) {
        static_assert(std::is_base_of_v<Control, Kind>);
        auto control = std::make_unique<Kind>(*this, name);
        Kind* raw = control.get();
        raw->SetContainer(container);
        raw->SetTabIndex(static_cast<int16_t>(controls_.size()));
        controls_.push_back(std::move(control));
        return raw;
    }

    // Event hooks.
    virtual void Form_Initialize() {}
    virtual void Form_Load() {}
    virtual void Form_Activate() {}
    virtual void Form_Deactivate() {}
    virtual void Form_QueryUnload(int16_t& Cancel, int16_t UnloadMode) {
        (void)Cancel;
        (void)UnloadMode;
    }
    virtual void Form_Unload(int16_t& Cancel) { (void)Cancel; }
    virtual void Form_KeyPress(int16_t& KeyAscii) { (void)KeyAscii; }

  private:
    friend class Control;
    friend class CommandButton;
    friend class Forms;
    friend void ActivateTopForm();
    void SetFocusTo(Control* control);
    void FocusFirst();
    void MoveFocus(bool backwards);
    // Alt + the key: presses the control whose caption marks that access key (a label or frame
    // moves the focus to the next control in tab order). Answers whether a control had it.
    bool PressAccessKey(int16_t keyCode);
    CommandButton* FindButton(bool wantDefault) const;
    void DropWindow();

    std::string name_;
    std::vector<std::unique_ptr<Control>> controls_;
    Control* focused_ = nullptr;
    bool initialized_ = false;
    bool loaded_ = false;
    bool loading_ = false;
    bool hiddenInLoad_ = false;
    bool visible_ = false;
    bool closeEnabled_ = true;
    int32_t hwnd_ = 0;
    int32_t refreshCount_ = 0;
    int modalDepth_ = 0;
    // The form's own design values, kept at the first load and restored at every later one.
    struct Design {
        std::string caption;
        bool keyPreview;
        int32_t helpContextID;
        ui::Font font;
        int16_t mousePointer;
        int32_t left, top, width, height;
    };
    std::optional<Design> design_;
};

// The collection of loaded forms, in the order they were loaded.
class Forms {
  public:
    static int32_t Count();
    static std::shared_ptr<Form> Item(int32_t index);  // 9 "Subscript out of range"
    // The first loaded form of that name (exact), or null.
    static std::shared_ptr<Form> Find(const std::string& name);
    // The active form: the visible form shown last, or null.
    static Form* ActiveForm();
    // The loaded form that owns a window handle, or null.
    static Form* FromHWnd(int32_t hwnd);
};

// Whether a handle names a window of a loaded form.
bool IsWindow(int32_t hwnd);

// The screen's mouse pointer (0 default, 11 hourglass).
int16_t ScreenMousePointer();
void SetScreenMousePointer(int16_t pointer);

// The help file F1 opens on forms that name none.
void SetDefaultHelpFile(const std::string& path);
const std::string& DefaultHelpFile();

}  // namespace ui
