// The controls of the dialog toolkit. A form creates its controls in its constructor with
// Form::Add<Kind>(name) and registers its handlers on their event members:
//
//     cmdSave = Add<ui::CommandButton>("cmdSave");
//     cmdSave->Click = [this] { cmdSave_Click(); };
//
// A disabled control (or one inside a disabled frame) receives no events from the user.
// Property errors are run-time errors (com::Error) with the numbers the platform uses:
// 380 "Invalid property value", 381 "Invalid property array index", 5 "Invalid procedure call
// or argument", 438 "Object doesn't support this property or method" (Font of a control that
// has none).
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/ui/event_loop.h"

namespace ui {

class Form;
class Frame;

// A font as dialogs set it: face, size in points, character set (1 = default set).
struct Font {
    std::string Name = "MS Sans Serif";
    double Size = 8.25;
    int16_t Charset = 1;
    bool Bold = false;
};

// A picture loaded from a file (bitmap, GIF, PNG or JPEG), decoded in full when it was loaded
// (a GIF: its first image, the one shown; the frames after it are checked to be all there).
struct Picture {
    std::string Path;
    std::string Format;             // "bmp", "gif", "png", "jpeg"
    int32_t Width = 0, Height = 0;  // in pixels
};
using PicturePtr = std::shared_ptr<const Picture>;
// The largest picture loaded: no side longer than kMaxPictureSide pixels, no more than
// kMaxPicturePixels in all (64 MB of pixels at four bytes each).
inline constexpr int64_t kMaxPictureSide = 8192;
inline constexpr int64_t kMaxPicturePixels = int64_t{1} << 24;
// Which formats a picture may come in: Any for the pictures we ship; GifOnly for pictures
// from the network (the server's icons), which thus reach no decoder but giflib.
enum class PictureFormats { Any, GifOnly };
// Loads a picture: error 53 "File not found" when the file cannot be read, 481 "Invalid
// picture" when it holds no picture of `formats` that can be read whole, when its data is
// short, or when its size is zero or beyond the limits above.
PicturePtr LoadPicture(const std::string& path, PictureFormats formats = PictureFormats::Any);

// Key codes and shift bits of KeyDown; the key's character goes to KeyPress.
enum KeyCodes : int16_t {
    vbKeyBack = 8,
    vbKeyTab = 9,
    vbKeyReturn = 13,
    vbKeyEscape = 27,
    vbKeySpace = 32,
    vbKeyEnd = 35,
    vbKeyHome = 36,
    vbKeyLeft = 37,
    vbKeyUp = 38,
    vbKeyRight = 39,
    vbKeyDown = 40,
    vbKeyDelete = 46,
    vbKeyF1 = 112,
};
enum ShiftBits : int16_t { vbShiftMask = 1, vbCtrlMask = 2, vbAltMask = 4 };

class Control {
  public:
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const std::string& Name() const { return name_; }
    // The class name ("TextBox", "CommandButton", ...), as TypeName answers it.
    virtual const char* TypeName() const = 0;
    Form& Parent() const { return *form_; }
    // The frame that holds the control, or null when the form holds it directly.
    Frame* Container() const { return container_; }
    void SetContainer(Frame* frame) { container_ = frame; }

    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool enabled) { enabled_ = enabled; }
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    // Enabled and visible, together with every frame around it.
    bool IsEffectivelyEnabled() const;
    bool IsEffectivelyVisible() const;

    int16_t TabIndex() const { return tabIndex_; }
    void SetTabIndex(int16_t index) { tabIndex_ = index; }
    int32_t Left = 0, Top = 0, Width = 0, Height = 0;
    std::string Tag;
    int32_t HelpContextID = 0;

    // Controls that draw text have a font; the others raise 438.
    virtual bool HasFont() const { return true; }
    ui::Font& Font();
    // Whether the control can take the focus (text boxes, lists, buttons, check boxes, trees).
    virtual bool CanFocus() const { return false; }
    // Moves the focus here: error 5 when the control is disabled, invisible or cannot focus.
    void SetFocus();
    bool HasFocus() const;

    // Events (set by the form that owns the control).
    std::function<void()> Click, DblClick, Change, GotFocus, LostFocus;
    std::function<void(int16_t& KeyCode, int16_t Shift)> KeyDown;
    std::function<void(int16_t& KeyAscii)> KeyPress;

    // What the user does, as the toolkit delivers it: the event with the form kept alive, so a
    // handler may unload its own form. Do nothing on a disabled control.
    void UserClick();
    void UserDblClick();
    // Default processing of a typed character after KeyPress (text boxes insert it).
    virtual void DefaultKeyPress(int16_t keyAscii);
    // Default processing of a key that types nothing (arrows, Home, End) after KeyDown.
    virtual void DefaultKeyDown(int16_t keyCode, int16_t shift) {
        (void)keyCode;
        (void)shift;
    }

    // A short description of the state, for the terminal's drawing of the form.
    virtual std::string Describe() const = 0;
    // The caption that may carry an access key (labels, frames, check boxes, buttons), or null.
    virtual const std::string* AccessCaption() const { return nullptr; }

  protected:
    Control(Form& form, std::string name);
    // Runs an event handler with the form kept alive for the handler's duration.
    void Fire(const std::function<void()>& handler);
    [[noreturn]] void RaiseError(int32_t number) const;
    virtual void OnClickByUser() {}
    virtual void OnDblClickByUser() {}
    friend class Form;
    virtual void OnFormUnloaded() {}
    virtual void OnFormLoaded() {}
    // A form loaded again gets its controls as designed: the values the control had when its
    // form was first loaded come back (its handlers stay as they are).
    virtual void SaveDesign();
    virtual void RestoreDesign();

  private:
    Form* form_;
    std::string name_;
    Frame* container_ = nullptr;
    bool enabled_ = true;
    bool visible_ = true;
    int16_t tabIndex_ = 0;
    ui::Font font_;
    struct BaseDesign {
        bool enabled, visible;
        int16_t tabIndex;
        int32_t left, top, width, height, helpContextID;
        std::string tag;
        ui::Font font;
    };
    std::optional<BaseDesign> baseDesign_;
};

class Label : public Control {
  public:
    Label(Form& form, std::string name) : Control(form, std::move(name)) {}
    const char* TypeName() const override { return "Label"; }
    std::string Caption;
    const std::string* AccessCaption() const override { return &Caption; }
    std::string Describe() const override;

  private:
    void SaveDesign() override;
    void RestoreDesign() override;
    std::optional<std::tuple<std::string>> design_;
};

class TextBox : public Control {
  public:
    TextBox(Form& form, std::string name) : Control(form, std::move(name)) {}
    const char* TypeName() const override { return "TextBox"; }
    bool CanFocus() const override { return true; }

    const std::string& Text() const { return text_; }
    // Sets the text the program gives, whole (MaxLength limits only the person), and raises
    // Change when it differs; the selection goes to the start.
    void SetText(const std::string& text);
    // The person replaces the text (typing over it or pasting): what MaxLength does not allow
    // is cut off, as the box refuses it.
    void UserReplaceText(const std::string& text);
    int32_t MaxLength = 0;  // 0: no limit on what the person types or pastes
    bool MultiLine = false;
    bool Locked = false;
    // The selection in characters (UTF-16 code units, as the platform counts).
    int32_t SelStart() const { return selStart_; }
    void SetSelStart(int32_t start);
    int32_t SelLength() const { return selLength_; }
    void SetSelLength(int32_t length);
    std::string SelText() const;

    // The person's keys: typing, Backspace and Delete act at the caret (on the selection when
    // there is one); Left, Right, Home and End move the caret by characters (Home and End of a
    // multi-line box to its line's start and end, Ctrl+Home and Ctrl+End to the text's). A
    // locked box lets the caret move and changes nothing.
    void DefaultKeyPress(int16_t keyAscii) override;
    void DefaultKeyDown(int16_t keyCode, int16_t shift) override;
    // The text in brackets; while the box has the focus, its caret as "|" in the text, or its
    // selection between two bars.
    std::string Describe() const override;

  private:
    std::string text_;
    int32_t selStart_ = 0, selLength_ = 0;
    void MoveCaret(int32_t at);
    // The person replaces code units [from, to) by `insert`, within MaxLength; the caret ends
    // after what was inserted.
    void UserEdit(int32_t from, int32_t to, const std::string& insert);
    void SaveDesign() override;
    void RestoreDesign() override;
    std::optional<std::tuple<std::string, int32_t, bool, bool>> design_;
};

class ComboBox : public Control {
  public:
    enum Styles : int16_t { vbComboDropdown = 0, vbComboDropdownList = 2 };
    ComboBox(Form& form, std::string name) : Control(form, std::move(name)) {}
    const char* TypeName() const override { return "ComboBox"; }
    bool CanFocus() const override { return true; }

    int16_t Style = vbComboDropdown;
    // Adds an item at the end or at `index` (0-based; error 5 beyond ListCount).
    void AddItem(const std::string& item, int32_t index = -1);
    void RemoveItem(int32_t index);
    void Clear();
    int32_t ListCount() const { return static_cast<int32_t>(items_.size()); }
    // The index of the item added last (-1 when none).
    int32_t NewIndex() const { return newIndex_; }
    const std::string& List(int32_t index) const;  // 381 out of range
    void SetList(int32_t index, const std::string& text);
    int32_t ItemData(int32_t index) const;  // 381 out of range
    void SetItemData(int32_t index, int32_t data);
    int32_t ListIndex() const { return listIndex_; }
    // Selects an item (-1: none) and raises Click; 380 outside -1 .. ListCount - 1.
    void SetListIndex(int32_t index);
    // The edit text (drop-down combo) or the selected item's text (drop-down list).
    std::string Text() const;
    // Drop-down combo: sets the edit text (Change). Drop-down list: selects the item with
    // that text, error 383 "'Text' property is read-only" when there is none.
    void SetText(const std::string& text);

    void DefaultKeyPress(int16_t keyAscii) override;
    std::string Describe() const override;

  private:
    struct Item {
        std::string text;
        int32_t data = 0;
    };
    std::vector<Item> items_;
    int32_t listIndex_ = -1;
    int32_t newIndex_ = -1;
    std::string text_;
    void SaveDesign() override;
    void RestoreDesign() override;
    std::optional<std::tuple<int16_t, std::vector<Item>, int32_t, int32_t, std::string>> design_;
};

class CheckBox : public Control {
  public:
    enum Values : int16_t { vbUnchecked = 0, vbChecked = 1, vbGrayed = 2 };
    CheckBox(Form& form, std::string name) : Control(form, std::move(name)) {}
    const char* TypeName() const override { return "CheckBox"; }
    bool CanFocus() const override { return true; }
    std::string Caption;
    const std::string* AccessCaption() const override { return &Caption; }
    int16_t Value() const { return value_; }
    // 0, 1 or 2 (else 380); a change raises Click, as the platform does.
    void SetValue(int16_t value);
    void DefaultKeyPress(int16_t keyAscii) override;
    std::string Describe() const override;

  protected:
    void OnClickByUser() override;

  private:
    int16_t value_ = vbUnchecked;
    void SaveDesign() override;
    void RestoreDesign() override;
    std::optional<std::tuple<std::string, int16_t>> design_;
};

class CommandButton : public Control {
  public:
    CommandButton(Form& form, std::string name) : Control(form, std::move(name)) {}
    const char* TypeName() const override { return "CommandButton"; }
    bool CanFocus() const override { return true; }
    std::string Caption;
    const std::string* AccessCaption() const override { return &Caption; }
    // The default button takes Enter, the cancel button Esc; one of each per form (setting one
    // clears the others).
    bool Default() const { return default_; }
    void SetDefault(bool value);
    bool Cancel() const { return cancel_; }
    void SetCancel(bool value);
    void DefaultKeyPress(int16_t keyAscii) override;
    std::string Describe() const override;

  private:
    bool default_ = false, cancel_ = false;
    void SaveDesign() override;
    void RestoreDesign() override;
    std::optional<std::tuple<std::string, bool, bool>> design_;
};

class Frame : public Control {
  public:
    Frame(Form& form, std::string name) : Control(form, std::move(name)) {}
    const char* TypeName() const override { return "Frame"; }
    std::string Caption;
    const std::string* AccessCaption() const override { return &Caption; }
    std::string Describe() const override;

  private:
    void SaveDesign() override;
    void RestoreDesign() override;
    std::optional<std::tuple<std::string>> design_;
};

class Image : public Control {
  public:
    Image(Form& form, std::string name) : Control(form, std::move(name)) {}
    const char* TypeName() const override { return "Image"; }
    bool HasFont() const override { return false; }
    PicturePtr Picture;
    bool Stretch = false;
    std::string Describe() const override;

  private:
    void SaveDesign() override;
    void RestoreDesign() override;
    std::optional<std::tuple<PicturePtr, bool>> design_;
};

class Line : public Control {
  public:
    Line(Form& form, std::string name) : Control(form, std::move(name)) {}
    const char* TypeName() const override { return "Line"; }
    bool HasFont() const override { return false; }
    int32_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    std::string Describe() const override;

  private:
    void SaveDesign() override;
    void RestoreDesign() override;
    std::optional<std::tuple<int32_t, int32_t, int32_t, int32_t>> design_;
};

// A timer: raises Timer every Interval milliseconds while it is enabled, its interval is not 0
// and its form is loaded; the ticks come from the event loop, so they run only while the loop
// is pumped.
class Timer : public Control {
  public:
    Timer(Form& form, std::string name) : Control(form, std::move(name)) {}
    ~Timer() override;
    const char* TypeName() const override { return "Timer"; }
    bool HasFont() const override { return false; }
    int32_t Interval() const { return interval_; }
    void SetInterval(int32_t ms);  // 380 when negative
    void SetEnabled(bool enabled) override;
    std::function<void()> TimerEvent;  // the Timer event
    std::string Describe() const override;

  private:
    void OnFormLoaded() override { Reschedule(); }
    void OnFormUnloaded() override { Stop(); }
    void Reschedule();
    void Stop();
    TimerId id_ = 0;
    int32_t interval_ = 0;
    void SaveDesign() override;
    void RestoreDesign() override;
    std::optional<std::tuple<int32_t>> design_;
};

// The status bar: simple text (Style 1) or panels (Style 0).
class StatusBar : public Control {
  public:
    enum Styles : int16_t { sbrNormal = 0, sbrSimple = 1 };
    StatusBar(Form& form, std::string name) : Control(form, std::move(name)) {}
    const char* TypeName() const override { return "StatusBar"; }
    int16_t Style = sbrSimple;
    // The simple text. A new text shows at once, as the control draws it when it is set: the
    // user of a visible form sees it (User::StatusChanged) even while the program waits
    // without running the event loop.
    class Text {
      public:
        explicit Text(StatusBar& bar) : bar_(bar) {}
        Text(const Text&) = delete;
        Text& operator=(const Text& other) { return *this = other.text_; }
        Text& operator=(std::string text);
        operator const std::string&() const { return text_; }
        const std::string& str() const { return text_; }
        friend bool operator==(const Text& a, const std::string& b) { return a.text_ == b; }
        friend bool operator==(const Text& a, const char* b) { return a.text_ == b; }
        friend std::ostream& operator<<(std::ostream& out, const Text& text);

      private:
        StatusBar& bar_;
        std::string text_;
    };
    Text SimpleText{*this};
    std::vector<std::string> Panels;  // the panels' texts, in order
    std::string Describe() const override;

  private:
    void SaveDesign() override;
    void RestoreDesign() override;
    std::optional<std::tuple<int16_t, std::string, std::vector<std::string>>> design_;
};

class ProgressBar : public Control {
  public:
    ProgressBar(Form& form, std::string name) : Control(form, std::move(name)) {}
    const char* TypeName() const override { return "ProgressBar"; }
    bool HasFont() const override { return false; }
    double Min() const { return min_; }
    double Max() const { return max_; }
    double Value() const { return value_; }
    void SetMin(double v);    // 380 unless below Max
    void SetMax(double v);    // 380 unless above Min
    void SetValue(double v);  // 380 outside Min .. Max
    std::string Describe() const override;

  private:
    double min_ = 0, max_ = 100, value_ = 0;
    void SaveDesign() override;
    void RestoreDesign() override;
    std::optional<std::tuple<double, double, double>> design_;
};

}  // namespace ui
