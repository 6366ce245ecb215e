// The controls' properties and their default behaviour.
#include "platform/ui/controls.h"

#include <algorithm>
#include <sstream>

#include "platform/com/error.h"
#include "platform/ui/form.h"
#include "platform/ui/text.h"
#include "platform/ui/user.h"

namespace ui {

namespace {

// The message com::Raise carries with each error number the controls raise; a number not listed
// here goes with an empty description.
const char* DescriptionFor(int32_t number) {
    switch (number) {
        case 5:
            return "Invalid procedure call or argument";
        case 9:
            return "Subscript out of range";
        case 53:
            return "File not found";
        case 380:
            return "Invalid property value";
        case 381:
            return "Invalid property array index";
        case 383:
            return "'Text' property is read-only";
        case 438:
            return "Object doesn't support this property or method";
        case 481:
            return "Invalid picture";
        default:
            return "";
    }
}

// Puts double quotes around the text as it stands, for the Describe methods.
std::string Quote(const std::string& text) {
    return "\"" + text + "\"";
}

}  // namespace

// Never returns; `source` is the control's TypeName as every caller here passes it.
[[noreturn]] void RaiseControlError(int32_t number, const std::string& source) {
    com::Raise(number, source, DescriptionFor(number));
}

// ---- Control ----

Control::Control(Form& form, std::string name) : form_(&form), name_(std::move(name)) {
    // A control starts with its form's font, and RestoreDesign brings back whatever font_ held at
    // SaveDesign.
    font_ = form.Font;
}

Control::~Control() = default;

void Control::SetVisible(bool visible) {
    visible_ = visible;
    // Hiding the focused control takes the form's focus away, so focus does not stay on a control
    // that is hidden.
    if (!visible && HasFocus())
        form_->SetFocusTo(nullptr);
}

bool Control::IsEffectivelyEnabled() const {
    // A control counts as enabled only when it and each container above it are: a TextBox in a
    // disabled Frame reads disabled though its own enabled_ is true.
    for (const Control* c = this; c; c = c->container_) {
        if (!c->enabled_)
            return false;
    }
    return true;
}

bool Control::IsEffectivelyVisible() const {
    // The same walk up the containers as IsEffectivelyEnabled, for visibility.
    for (const Control* c = this; c; c = c->container_) {
        if (!c->visible_)
            return false;
    }
    return true;
}

ui::Font& Control::Font() {
    // Kinds without a font answer error 438, as for a property they do not have.
    if (!HasFont())
        RaiseControlError(438, TypeName());
    return font_;
}

void Control::SetFocus() {
    // Raises error 5 for a control that cannot take focus, or that is disabled or hidden itself or
    // through any container.
    if (!CanFocus() || !IsEffectivelyEnabled() || !IsEffectivelyVisible()) {
        RaiseControlError(5, TypeName());
    }
    form_->SetFocusTo(this);
}

bool Control::HasFocus() const {
    return form_->focused_ == this;
}

void Control::Fire(const std::function<void()>& handler) {
    // An empty handler is skipped; any other goes through the form's Fire.
    if (handler)
        form_->Fire(handler);
}

void Control::RaiseError(int32_t number) const {
    RaiseControlError(number, TypeName());
}

void Control::UserClick() {
    // A click on a control disabled here or through a container does nothing; otherwise the kind's
    // own reaction (a CheckBox's flip) runs before Click, so the handler sees the new value.
    if (!IsEffectivelyEnabled())
        return;
    form_->Fire([this] {
        OnClickByUser();
        if (Click)
            Click();
    });
}

void Control::UserDblClick() {
    if (!IsEffectivelyEnabled())
        return;
    // As UserClick, for the double click.
    form_->Fire([this] {
        OnDblClickByUser();
        if (DblClick)
            DblClick();
    });
}

// Kinds that react to typed keys override this; the rest ignore them.
void Control::DefaultKeyPress(int16_t) {}

// ---- Label, Frame, Image, Line ----

std::string Label::Describe() const {
    // The caption as shown, quoted, followed by the note of its access key.
    return Quote(text::ShownCaption(Caption)) + text::AccessKeyNote(Caption);
}
std::string Frame::Describe() const {
    return Quote(text::ShownCaption(Caption)) + text::AccessKeyNote(Caption);
}
std::string Image::Describe() const {
    // An Image describes itself by its picture's format, or as having none.
    return Picture ? "picture " + Picture->Format : std::string("no picture");
}
std::string Line::Describe() const {
    return "line";
}

// ---- TextBox ----

void TextBox::SetText(const std::string& text) {
    // The selection is reset even when the text is the same; Change fires only for a text that
    // differs.
    selStart_ = 0;
    selLength_ = 0;
    if (text == text_)
        return;
    text_ = text;
    Fire(Change);
}

void TextBox::UserReplaceText(const std::string& text) {
    // Only text the user puts in is cut to MaxLength; SetText from the program takes any length.
    SetText(MaxLength > 0 ? text::CutToUnits(text, MaxLength) : text);
}

void TextBox::SetSelStart(int32_t start) {
    // A negative start raises 380; one past the end is clamped to the text's length in units (text
    // "abc", start 10: 3) and the selection emptied.
    if (start < 0)
        RaiseError(380);
    selStart_ = std::min(start, text::Units(text_));
    selLength_ = 0;
}

void TextBox::SetSelLength(int32_t length) {
    if (length < 0)
        RaiseError(380);
    // The length is clamped to what follows the start: 5 units, start 3, length 10 gives 2.
    selLength_ = std::min(length, text::Units(text_) - selStart_);
}

std::string TextBox::SelText() const {
    return text::SliceUnits(text_, selStart_, selLength_);
}

void TextBox::MoveCaret(int32_t at) {
    selStart_ = at;
    selLength_ = 0;
}

void TextBox::UserEdit(int32_t from, int32_t to, const std::string& insert) {
    // Replaces the units from `from` to `to` with `insert`; with MaxLength 5 and "abcd", typing
    // "x" makes 4 - 0 + 1 = 5 and is taken, then "y" would make 6 and is refused.
    const int32_t length = text::Units(text_);
    // A key that adds to a full box is refused; deleting is always allowed, also from a text
    // the program set beyond the limit.
    if (MaxLength > 0 && !insert.empty() &&
        length - (to - from) + text::Units(insert) > MaxLength) {
        return;
    }
    std::string next =
        text::SliceUnits(text_, 0, from) + insert + text::SliceUnits(text_, to, length - to);
    // The caret moves even when the edit leaves the text as it was.
    MoveCaret(from + text::Units(insert));
    if (next != text_) {
        text_ = std::move(next);
        Fire(Change);
    }
}

void TextBox::DefaultKeyPress(int16_t keyAscii) {
    // A Locked box ignores typed keys; moving the caret in DefaultKeyDown still works.
    if (Locked)
        return;
    const int32_t start = selStart_, end = selStart_ + selLength_;
    if (keyAscii == vbKeyBack) {
        // Backspace deletes the selection, or else the stop before the caret.
        UserEdit(selLength_ > 0 ? start : text::PreviousStop(text_, start), end, "");
    } else if (keyAscii == vbKeyReturn) {
        // Return inserts CR LF only in a multi-line box; a single-line box ignores it.
        if (MultiLine)
            UserEdit(start, end, "\r\n");
    } else if (keyAscii >= 32 && keyAscii < 127) {
        // Only printable ASCII (32 to 126) is typed; other key codes add nothing.
        UserEdit(start, end, std::string(1, static_cast<char>(keyAscii)));
    }
}

void TextBox::DefaultKeyDown(int16_t keyCode, int16_t shift) {
    // With Shift these keys would select; the box takes them only alone, or with Ctrl for the
    // start and end of the whole text.
    if (shift & ~vbCtrlMask)
        return;
    // Ctrl alone changes what Home and End reach and turns Left, Right and Delete off.
    const bool ctrl = (shift & vbCtrlMask) != 0;
    const int32_t start = selStart_, end = selStart_ + selLength_;
    switch (keyCode) {
        case vbKeyLeft:
            // Left with a selection collapses it to its start; without one it steps back one stop.
            if (!ctrl)
                MoveCaret(selLength_ > 0 ? start : text::PreviousStop(text_, start));
            break;
        case vbKeyRight:
            if (!ctrl)
                MoveCaret(selLength_ > 0 ? end : text::NextStop(text_, end));
            break;
        case vbKeyHome:
            // Home goes to the start of the caret's line in a multi-line box, else (or with Ctrl)
            // to the start of the whole text.
            MoveCaret(MultiLine && !ctrl ? text::LineStart(text_, start) : 0);
            break;
        case vbKeyEnd:
            // End goes to the end of the line in a multi-line box, else (or with Ctrl) to the end
            // of the text.
            MoveCaret(MultiLine && !ctrl ? text::LineEnd(text_, end) : text::Units(text_));
            break;
        case vbKeyDelete:
            // Delete removes the selection, or else the stop after the caret; a Locked box keeps
            // its text.
            if (!ctrl && !Locked)
                UserEdit(start, selLength_ > 0 ? end : text::NextStop(text_, start), "");
            break;
        default:
            break;
    }
}

std::string TextBox::Describe() const {
    // Focused "hello" with the selection at 1 for 3 shows as "[h|ell|o]"; with the caret at 2 and
    // nothing selected, "[he|llo]".
    std::string shown = text_;
    if (HasFocus()) {
        // The focused box shows its caret, or its selection between two bars.
        const int32_t length = text::Units(text_);
        // Start and end are clamped to the length so that the slices never pass the end of the
        // text.
        const int32_t start = std::min(selStart_, length);
        const int32_t end = std::min(selStart_ + selLength_, length);
        shown = text::SliceUnits(text_, 0, start) + "|" +
                (end > start ? text::SliceUnits(text_, start, end - start) + "|" : "") +
                text::SliceUnits(text_, end, length - end);
    }
    std::string s = "[" + shown + "]";
    if (MultiLine)
        s += " multi-line";
    if (MaxLength > 0)
        s += " max " + std::to_string(MaxLength);
    return s;
}

// ---- ComboBox ----

void ComboBox::AddItem(const std::string& item, int32_t index) {
    // Index -1 appends; 0 to ListCount inserts there, and a selection at or after that place moves
    // down one (selected 2, insert at 1: selected 3).
    if (index < -1 || index > ListCount())
        RaiseError(5);
    int32_t at = index < 0 ? ListCount() : index;
    items_.insert(items_.begin() + at, Item{item, 0});
    if (listIndex_ >= at)
        ++listIndex_;
    // newIndex_ is the place of the item just added; RemoveItem and Clear set it to -1.
    newIndex_ = at;
}

void ComboBox::RemoveItem(int32_t index) {
    if (index < 0 || index >= ListCount())
        RaiseError(5);
    items_.erase(items_.begin() + index);
    // Removing the selected item leaves nothing selected; a selection after it moves up one.
    if (listIndex_ == index) {
        listIndex_ = -1;
    } else if (listIndex_ > index) {
        --listIndex_;
    }
    newIndex_ = -1;
}

void ComboBox::Clear() {
    // Clear empties the edit text as well as the list.
    items_.clear();
    listIndex_ = -1;
    newIndex_ = -1;
    text_.clear();
}

const std::string& ComboBox::List(int32_t index) const {
    // A bad index into the list raises 381, where AddItem and RemoveItem raise 5.
    if (index < 0 || index >= ListCount())
        RaiseError(381);
    return items_[static_cast<size_t>(index)].text;
}

void ComboBox::SetList(int32_t index, const std::string& text) {
    if (index < 0 || index >= ListCount())
        RaiseError(381);
    items_[static_cast<size_t>(index)].text = text;
}

int32_t ComboBox::ItemData(int32_t index) const {
    if (index < 0 || index >= ListCount())
        RaiseError(381);
    return items_[static_cast<size_t>(index)].data;
}

void ComboBox::SetItemData(int32_t index, int32_t data) {
    if (index < 0 || index >= ListCount())
        RaiseError(381);
    items_[static_cast<size_t>(index)].data = data;
}

void ComboBox::SetListIndex(int32_t index) {
    // -1 selects nothing and empties the text; Click fires on every call, also for the index
    // already selected.
    if (index < -1 || index >= ListCount())
        RaiseError(380);
    listIndex_ = index;
    text_ = index >= 0 ? items_[static_cast<size_t>(index)].text : std::string();
    Fire(Click);
}

std::string ComboBox::Text() const {
    // A dropdown list's text is always its selected item's, whatever text_ holds.
    if (Style == vbComboDropdownList) {
        return listIndex_ >= 0 ? items_[static_cast<size_t>(listIndex_)].text : std::string();
    }
    return text_;
}

void ComboBox::SetText(const std::string& text) {
    // A dropdown list takes only the text of an item: the first equal item is selected (Click only
    // when the index changes), and a text matching none raises 383.
    if (Style == vbComboDropdownList) {
        for (int32_t i = 0; i < ListCount(); ++i) {
            if (items_[static_cast<size_t>(i)].text == text) {
                if (i != listIndex_)
                    SetListIndex(i);
                return;
            }
        }
        RaiseError(383);
    }
    // An editable box takes any text; the selection becomes the last item equal to it, or -1, and
    // Change fires only for a new text.
    if (text == text_)
        return;
    text_ = text;
    listIndex_ = -1;
    for (int32_t i = 0; i < ListCount(); ++i) {
        if (items_[static_cast<size_t>(i)].text == text)
            listIndex_ = i;
    }
    Fire(Change);
}

void ComboBox::DefaultKeyPress(int16_t keyAscii) {
    // A dropdown list ignores typed keys.
    if (Style == vbComboDropdownList)
        return;
    if (keyAscii == vbKeyBack) {
        // Backspace drops the last unit through SetText, so the selection and Change follow as
        // there.
        if (!text_.empty())
            SetText(text::SliceUnits(text_, 0, text::Units(text_) - 1));
    } else if (keyAscii >= 32 && keyAscii < 127) {
        // A typed character is always appended at the end.
        SetText(text_ + static_cast<char>(keyAscii));
    }
}

std::string ComboBox::Describe() const {
    std::ostringstream s;
    // An editable box with "ab" and items x, y, the second selected, reads `[ab] list: 0="x"
    // *1="y"`.
    s << (Style == vbComboDropdownList ? "list" : "[" + text_ + "] list") << ":";
    for (int32_t i = 0; i < ListCount(); ++i) {
        s << (i == listIndex_ ? " *" : " ") << i << "="
          << Quote(items_[static_cast<size_t>(i)].text);
    }
    return s.str();
}

// ---- CheckBox ----

void CheckBox::SetValue(int16_t value) {
    // Values outside 0 to 2 raise 380, which keeps `marks` in Describe in range; Click fires only
    // on a change.
    if (value < 0 || value > 2)
        RaiseError(380);
    if (value == value_)
        return;
    value_ = value;
    Fire(Click);
}

void CheckBox::OnClickByUser() {
    // A click ticks an unticked (or grey) box and unticks a ticked one; Click follows.
    value_ = value_ == vbChecked ? vbUnchecked : vbChecked;
}

void CheckBox::DefaultKeyPress(int16_t keyAscii) {
    // Space clicks through UserClick, so a disabled box ignores it and Click follows the flip.
    if (keyAscii == vbKeySpace)
        UserClick();
}

std::string CheckBox::Describe() const {
    static const char* marks[] = {"[ ]", "[x]", "[-]"};
    return std::string(marks[value_]) + " " + Quote(text::ShownCaption(Caption)) +
           text::AccessKeyNote(Caption);
}

// ---- CommandButton ----

void CommandButton::SetDefault(bool value) {
    if (value) {
        // Turning Default on first turns it off on every CommandButton of the form, this one
        // included; through this setter at most one button is the default.
        for (int32_t i = 0; i < Parent().ControlCount(); ++i) {
            if (auto* b = dynamic_cast<CommandButton*>(&Parent().Controls(i)))
                b->default_ = false;
        }
    }
    default_ = value;
}

void CommandButton::SetCancel(bool value) {
    if (value) {
        // The same for Cancel: through this setter at most one button of the form cancels.
        for (int32_t i = 0; i < Parent().ControlCount(); ++i) {
            if (auto* b = dynamic_cast<CommandButton*>(&Parent().Controls(i)))
                b->cancel_ = false;
        }
    }
    cancel_ = value;
}

void CommandButton::DefaultKeyPress(int16_t keyAscii) {
    // Space and Return both click the button, and only an enabled one (UserClick).
    if (keyAscii == vbKeySpace || keyAscii == vbKeyReturn)
        UserClick();
}

std::string CommandButton::Describe() const {
    std::string s = "< " + text::ShownCaption(Caption) + " >" + text::AccessKeyNote(Caption);
    if (default_)
        s += " default";
    if (cancel_)
        s += " cancel";
    return s;
}

// ---- Timer ----

Timer::~Timer() {
    // Stopping here means the event loop no longer holds the callback that captures this timer.
    Stop();
}

void Timer::SetInterval(int32_t ms) {
    // A negative interval raises 380; 0 is allowed and leaves the timer unscheduled.
    if (ms < 0)
        RaiseError(380);
    interval_ = ms;
    Reschedule();
}

void Timer::SetEnabled(bool enabled) {
    // Switching the timer on or off reschedules, which restarts the count.
    Control::SetEnabled(enabled);
    Reschedule();
}

void Timer::Stop() {
    // id_ 0 means no timer is running.
    if (id_ != 0)
        EventLoop::Instance().StopTimer(id_);
    id_ = 0;
}

void Timer::Reschedule() {
    // Changing the interval or switching the timer on starts the count afresh.
    Stop();
    // Nothing is scheduled while the timer is off, its interval is 0 or its form is not loaded.
    if (!Enabled() || interval_ == 0 || !Parent().Loaded())
        return;
    id_ = EventLoop::Instance().StartTimer(std::chrono::milliseconds(interval_), [this] {
        if (TimerEvent)
            Parent().Fire(TimerEvent);
    });
}

std::string Timer::Describe() const {
    return "timer " + std::to_string(interval_) + " ms" + (Enabled() ? "" : " (off)");
}

// ---- StatusBar, ProgressBar ----

StatusBar::Text& StatusBar::Text::operator=(std::string text) {
    // An unchanged text is not reported; a changed one reaches the current user only while the
    // form and the bar are shown and the bar is in simple style.
    if (text == text_)
        return *this;
    text_ = std::move(text);
    Form& form = bar_.Parent();
    if (form.Visible() && bar_.IsEffectivelyVisible() && bar_.Style == sbrSimple) {
        if (std::shared_ptr<User> user = CurrentUser())
            user->StatusChanged(form, text_);
    }
    return *this;
}

std::ostream& operator<<(std::ostream& out, const StatusBar::Text& text) {
    return out << text.str();
}

std::string StatusBar::Describe() const {
    // A simple bar shows its quoted text; otherwise panels "a" and "b" read `"a" | "b"`.
    if (Style == sbrSimple)
        return Quote(SimpleText);
    std::string s;
    for (const auto& p : Panels)
        s += (s.empty() ? "" : " | ") + Quote(p);
    return s;
}

void ProgressBar::SetMin(double v) {
    // Min must stay below Max, else 380; a value below the new Min is pulled up (0..100 at 10, Min
    // 20: value 20).
    if (v >= max_)
        RaiseError(380);
    min_ = v;
    if (value_ < min_)
        value_ = min_;
}

void ProgressBar::SetMax(double v) {
    // Max must stay above Min; a value above the new Max is pulled down to it.
    if (v <= min_)
        RaiseError(380);
    max_ = v;
    if (value_ > max_)
        value_ = max_;
}

void ProgressBar::SetValue(double v) {
    // Both ends of the range are allowed; anything outside raises 380.
    if (v < min_ || v > max_)
        RaiseError(380);
    value_ = v;
}

std::string ProgressBar::Describe() const {
    std::ostringstream s;
    // For example "30 of 0..100".
    s << value_ << " of " << min_ << ".." << max_;
    return s.str();
}

}  // namespace ui

namespace ui {

// ---- design values ----

void Control::SaveDesign() {
    // RestoreDesign does nothing until SaveDesign has recorded these values.
    baseDesign_ = BaseDesign{enabled_, visible_, tabIndex_,     Left, Top,
                             Width,    Height,   HelpContextID, Tag,  font_};
}

void Control::RestoreDesign() {
    if (!baseDesign_)
        return;
    const BaseDesign& d = *baseDesign_;
    enabled_ = d.enabled;
    visible_ = d.visible;
    tabIndex_ = d.tabIndex;
    Left = d.left;
    Top = d.top;
    Width = d.width;
    Height = d.height;
    HelpContextID = d.helpContextID;
    Tag = d.tag;
    font_ = d.font;
}

// Each kind keeps the values of its own properties; the selection and the focus start afresh.
#define VZ_UI_DESIGN(Kind, ...)                 \
    void Kind::SaveDesign() {                   \
        Control::SaveDesign();                  \
        design_ = std::make_tuple(__VA_ARGS__); \
    }                                           \
    void Kind::RestoreDesign() {                \
        Control::RestoreDesign();               \
        if (design_)                            \
            std::tie(__VA_ARGS__) = *design_;   \
    }

// Each line lists the members one kind saves and restores in that order; a ComboBox gets back its
// items, selection and text.
VZ_UI_DESIGN(Label, Caption)
VZ_UI_DESIGN(CheckBox, Caption, value_)
VZ_UI_DESIGN(CommandButton, Caption, default_, cancel_)
VZ_UI_DESIGN(Frame, Caption)
VZ_UI_DESIGN(Image, Picture, Stretch)
VZ_UI_DESIGN(Line, X1, Y1, X2, Y2)
VZ_UI_DESIGN(Timer, interval_)
VZ_UI_DESIGN(ProgressBar, min_, max_, value_)
VZ_UI_DESIGN(ComboBox, Style, items_, listIndex_, newIndex_, text_)

void StatusBar::SaveDesign() {
    Control::SaveDesign();
    // The simple text is kept as a plain string beside the style and the panels.
    design_ = std::make_tuple(Style, SimpleText.str(), Panels);
}

void StatusBar::RestoreDesign() {
    Control::RestoreDesign();
    if (!design_)
        return;
    std::string text;
    // Style is restored before the text is assigned, so the report in Text's operator= sees the
    // restored style.
    std::tie(Style, text, Panels) = *design_;
    SimpleText = text;
}

void TextBox::SaveDesign() {
    Control::SaveDesign();
    design_ = std::make_tuple(text_, MaxLength, MultiLine, Locked);
}

void TextBox::RestoreDesign() {
    Control::RestoreDesign();
    if (design_)
        std::tie(text_, MaxLength, MultiLine, Locked) = *design_;
    // The selection starts at 0 whether or not a design was saved, since the restored text may be
    // shorter.
    selStart_ = 0;
    selLength_ = 0;
}

#undef VZ_UI_DESIGN

}  // namespace ui
