// The step language (STEPS.md): parsing a line and carrying a step out on a form.
#include "platform/ui/user.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <mutex>
#include <optional>

#include "platform/sys/sys.h"
#include "platform/ui/form.h"
#include "platform/ui/tree_view.h"

namespace ui {

namespace {

// The toolkit's verbs (STEPS.md).
constexpr const char* kVerbs[] = {"set",      "check", "uncheck", "pick",   "select", "click",
                                  "dblclick", "focus", "key",     "answer", "close",  "wait"};

// g_userMutex guards g_user. CurrentUser hands out a copy of the pointer, so the caller keeps that
// user alive after the lock is released.
std::mutex g_userMutex;
std::shared_ptr<User> g_user;

// The "line N: " prefix is added only for a positive line number; otherwise the message stands
// alone.
[[noreturn]] void Fail(const Step& step, const std::string& message) {
    throw UserError((step.Line > 0 ? "line " + std::to_string(step.Line) + ": " : std::string()) +
                    message);
}

// Only a itself is lowered, so b must be written in lowercase to match.
bool Equal(const std::string& a, const char* b) {
    std::string lower;
    for (char c : a)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == b;
}

// Splits a line into words; a quoted word keeps its blanks, "" inside it is one quote.
struct Word {
    std::string text;
    bool quoted = false;
};
// A quote opens a quoted word only at the start of a word; elsewhere it stays part of the text.
// For example, set Name "Say ""hi"" now" gives three words, the last being Say "hi" now, marked as
// quoted. A quote left open fails with the line number.
std::vector<Word> Split(const std::string& line, int lineNumber) {
    std::vector<Word> words;
    size_t i = 0;
    while (i < line.size()) {
        if (std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
            continue;
        }
        Word w;
        if (line[i] == '"') {
            w.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                if (line[i] == '"') {
                    // A doubled quote inside quoted text stands for one quote and does not close
                    // the word.
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        w.text += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                w.text += line[i++];
            }
            if (!closed) {
                Step s;
                s.Line = lineNumber;
                Fail(s, "a quoted text is not closed: " + line);
            }
        } else {
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) {
                w.text += line[i++];
            }
        }
        words.push_back(std::move(w));
    }
    return words;
}

struct KeyName {
    const char* name;
    int16_t code;
    int16_t ascii;
};
// These are searched in order, case aside. An ascii of 0 means the key types no character.
constexpr KeyName kKeys[] = {
    {"enter", vbKeyReturn, 13},  {"return", vbKeyReturn, 13}, {"escape", vbKeyEscape, 27},
    {"esc", vbKeyEscape, 27},    {"tab", vbKeyTab, 0},        {"f1", vbKeyF1, 0},
    {"backspace", vbKeyBack, 8}, {"delete", vbKeyDelete, 0},  {"space", vbKeySpace, 32},
    {"up", vbKeyUp, 0},          {"down", vbKeyDown, 0},      {"left", vbKeyLeft, 0},
    {"right", vbKeyRight, 0},    {"home", vbKeyHome, 0},      {"end", vbKeyEnd, 0},
};

// "Ctrl+Shift+A", "Enter", "x": the key code, shift bits and the typed character.
void ParseKey(const Step& step, int16_t& code, int16_t& shift, int16_t& ascii) {
    // Modifiers are peeled off while a '+' has something after it. So "Ctrl++" gives Ctrl with the
    // key "+", and with Ctrl held that key types nothing.
    std::string rest = step.Text;
    shift = 0;
    for (;;) {
        size_t plus = rest.find('+');
        if (plus == std::string::npos || plus + 1 >= rest.size())
            break;
        std::string mod = rest.substr(0, plus);
        if (Equal(mod, "ctrl")) {
            shift |= vbCtrlMask;
        } else if (Equal(mod, "shift")) {
            shift |= vbShiftMask;
        } else if (Equal(mod, "alt")) {
            shift |= vbAltMask;
        } else {
            Fail(step, "unknown key modifier \"" + mod + "\"");
        }
        rest = rest.substr(plus + 1);
    }
    for (const auto& k : kKeys) {
        if (Equal(rest, k.name)) {
            code = k.code;
            ascii = k.ascii;
            return;
        }
    }
    // Any other key must be a single printable ASCII character, and its key code is that character
    // in uppercase.
    if (rest.size() == 1 && static_cast<unsigned char>(rest[0]) >= 32 &&
        static_cast<unsigned char>(rest[0]) < 127) {
        char c = rest[0];
        code = static_cast<int16_t>(std::toupper(static_cast<unsigned char>(c)));
        if (std::isalpha(static_cast<unsigned char>(c))) {
            char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (shift & vbCtrlMask) {
                ascii = static_cast<int16_t>(upper - '@');  // Ctrl+A types character 1
            } else {
                // A letter types uppercase when Shift is held or when it is written in uppercase:
                // "Shift+a" and "A" both type A.
                ascii = (shift & vbShiftMask) || std::isupper(static_cast<unsigned char>(c))
                            ? upper
                            : lower;
            }
        } else {
            // A key that is not a letter types itself, so Shift has no effect on it ("Shift+1"
            // types 1); with Ctrl held it types nothing.
            ascii = shift & vbCtrlMask ? 0 : c;
        }
        return;
    }
    Fail(step, "unknown key \"" + step.Text + "\"");
}

// The number of single-character edits that turn `a` into `b`.
size_t EditDistance(const std::string& a, const std::string& b) {
    // This keeps a single row of the edit table. diagonal holds the previous row's value at j-1
    // before it is overwritten. For example, "cat" to "cart" is 1.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// How near a name the person typed comes to a candidate, case aside: 0 when the candidate holds
// it, else the fewest edits that turn it into the whole candidate or into its beginning (a name
// typed in part); nullopt when too far to be what the person meant.
std::optional<size_t> Nearness(const std::string& typed, const std::string& candidate) {
    // The distance to the candidate's first letters lets a name typed in part with a typo still
    // match. For example, "Nmae" against "NameText" is 2 edits from "name", and so it is accepted.
    const std::string wanted = sys::AsciiLower(typed), name = sys::AsciiLower(candidate);
    if (!wanted.empty() && name.find(wanted) != std::string::npos)
        return 0;
    const size_t distance =
        std::min(EditDistance(wanted, name), EditDistance(wanted, name.substr(0, wanted.size())));
    // The allowance is at least 2 and grows by one for every three letters typed: 9 letters allow
    // 3 edits.
    if (distance > std::max<size_t>(2, wanted.size() / 3))
        return std::nullopt;
    return distance;
}

// The indices of the nearest of `count` candidates, nearest first (in their order among equals),
// `most` at most; `nearness(i)` says how near candidate i comes.
template <class Nearness>
std::vector<size_t> Nearest(size_t count, size_t most, Nearness nearness) {
    // stable_sort keeps candidates with equal distance in their original order.
    std::vector<std::pair<size_t, size_t>> near;  // (distance, index)
    for (size_t i = 0; i < count; ++i) {
        if (std::optional<size_t> d = nearness(i))
            near.emplace_back(*d, i);
    }
    std::stable_sort(near.begin(), near.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<size_t> indices;
    for (size_t i = 0; i < near.size() && i < most; ++i)
        indices.push_back(near[i].second);
    return indices;
}

// The suggestions offered come only from visible controls. A control is checked for being found
// first, then visible, then enabled, and the first check that fails gives the message.
Control& Find(const Step& step, Form& form) {
    Control* c = form.FindControl(step.Control);
    if (!c) {
        std::vector<std::string> names;
        for (int32_t i = 0; i < form.ControlCount(); ++i) {
            if (form.Controls(i).IsEffectivelyVisible())
                names.push_back(form.Controls(i).Name());
        }
        Fail(step, "form " + form.Name() + " has no control named \"" + step.Control + "\"" +
                       DidYouMean(step.Control, names));
    }
    if (!c->IsEffectivelyVisible()) {
        Fail(step, "control " + step.Control + " on form " + form.Name() + " is not visible");
    }
    if (!c->IsEffectivelyEnabled()) {
        Fail(step, "control " + step.Control + " on form " + form.Name() + " is disabled");
    }
    return *c;
}

template <class Kind>
Kind& As(const Step& step, Control& c, const char* what) {
    // The message names the control's actual type next to the kind the step needs.
    auto* k = dynamic_cast<Kind*>(&c);
    if (!k)
        Fail(step, "control " + c.Name() + " is a " + c.TypeName() + ", not " + what);
    return *k;
}

std::string Named(const Node& node) {
    return "\"" + node.Text + "\" [" + node.Key() + "]";
}

// The node a `select` step names: the node with that key, else the one node with that text.
// A failure names the few nodes whose text or key comes closest, so the person can retry.
Node& FindNode(const Step& step, TreeView& tree) {
    // The key is tried first, so a node whose key matches wins over any node whose text matches.
    // The nodes are indexed from 1 to Count.
    if (Node* byKey = tree.Find(step.Text))
        return *byKey;
    std::vector<Node*> nodes, sameText;
    for (int32_t i = 1; i <= tree.Count(); ++i) {
        Node& n = tree.Item(com::Variant(i));
        nodes.push_back(&n);
        if (n.Text == step.Text)
            sameText.push_back(&n);
    }
    if (sameText.size() == 1)
        return *sameText.front();
    constexpr size_t kShown = 5;
    std::string names;
    if (sameText.size() > 1) {
        for (size_t i = 0; i < sameText.size() && i < kShown; ++i)
            names += (i ? ", " : "") + Named(*sameText[i]);
        Fail(step, tree.Name() + " has " + std::to_string(sameText.size()) +
                       " nodes with the text \"" + step.Text +
                       "\"; select one by its key: " + names);
    }
    // Near the node's text or its key.
    const std::vector<size_t> near = Nearest(nodes.size(), kShown, [&](size_t i) {
        // The nearer of the text and key match is used when both are near, either one when only
        // one is, and nullopt when neither is.
        std::optional<size_t> byText = Nearness(step.Text, nodes[i]->Text),
                              byKey = Nearness(step.Text, nodes[i]->Key());
        return byText && byKey ? std::min(byText, byKey) : byText ? byText : byKey;
    });
    for (size_t i = 0; i < near.size(); ++i)
        names += (i ? ", " : "") + Named(*nodes[near[i]]);
    Fail(step, tree.Name() + " has no node \"" + step.Text + "\"" +
                   (names.empty() ? std::string() : "; the closest: " + names));
}

// The user moves to a control before working with it, as a click or typing would.
void Focus(Control& c) {
    // A control that cannot take the focus is skipped without failing, and a control that already
    // has the focus is not focused again.
    if (c.CanFocus() && !c.HasFocus())
        c.SetFocus();
}

}  // namespace

// Up to three nearest names are taken, and only those as near as the nearest are kept. They are
// joined as "A, B or C"; the result is empty when nothing is near.
std::string DidYouMean(const std::string& typed, const std::vector<std::string>& names) {
    std::vector<size_t> near =
        Nearest(names.size(), 3, [&](size_t i) { return Nearness(typed, names[i]); });
    if (!near.empty()) {
        const std::optional<size_t> nearest = Nearness(typed, names[near.front()]);
        std::erase_if(near, [&](size_t i) { return Nearness(typed, names[i]) != nearest; });
    }
    std::string list;
    for (size_t i = 0; i < near.size(); ++i)
        list += (i == 0 ? "" : i + 1 == near.size() ? " or " : ", ") + names[near[i]];
    return list.empty() ? std::string() : "; did you mean " + list + "?";
}

void SetUser(std::shared_ptr<User> user) {
    std::lock_guard<std::mutex> lock(g_userMutex);
    g_user = std::move(user);
}

std::shared_ptr<User> CurrentUser() {
    std::lock_guard<std::mutex> lock(g_userMutex);
    return g_user;
}

// A line with no words, or whose first word starts with '#', returns a step with an empty verb,
// which the script then skips.
Step ParseStep(const std::string& line, int lineNumber, const ProgramVerbs& programVerbs) {
    Step step;
    step.Line = lineNumber;
    std::vector<Word> words = Split(line, lineNumber);
    if (words.empty() || words[0].text[0] == '#')
        return step;
    std::string verb;
    for (char c : words[0].text)
        verb += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t args = words.size() - 1;
    // Each verb takes an exact number of arguments; any other count fails and shows the verb's
    // written form.
    auto need = [&](size_t n, const char* form) {
        if (args != n)
            Fail(step, "\"" + verb + "\" is written: " + form);
    };
    // Program verbs are checked first, so they take the place of a toolkit verb with the same
    // name. Their words are kept as they are, with no check on their number.
    if (programVerbs.contains(verb)) {
        step.ProgramStep = true;
        for (size_t i = 1; i < words.size(); ++i)
            step.Args.push_back(words[i].text);
    } else if (verb == "set" || verb == "pick" || verb == "select") {
        need(2, verb == "set"    ? "set CONTROL \"text\""
                : verb == "pick" ? "pick CONTROL \"item text\" or pick CONTROL INDEX"
                                 : "select TREEVIEW \"node key or text\"");
        step.Control = words[1].text;
        step.Text = words[2].text;
        step.Quoted = words[2].quoted;
    } else if (verb == "check" || verb == "uncheck" || verb == "click" || verb == "dblclick" ||
               verb == "focus") {
        need(1, (verb + " CONTROL").c_str());
        step.Control = words[1].text;
    } else if (verb == "key") {
        need(1, "key KEY (Enter, Escape, Tab, F1, Ctrl+A, x, ...)");
        step.Text = words[1].text;
    } else if (verb == "answer") {
        need(1, "answer BUTTON (OK, Cancel, Yes, No, Abort, Retry, Ignore)");
        // An unknown button name fails when the script is parsed, not later when a message box
        // opens.
        if (AnswerFromName(words[1].text) == 0)
            Fail(step, "no such button \"" + words[1].text + "\"");
        step.Text = words[1].text;
    } else if (verb == "close") {
        need(0, "close");
    } else if (verb == "wait") {
        need(1, "wait MILLISECONDS");
        const std::string& ms = words[1].text;
        // Only digits are allowed, at most nine of them, so std::stol in PerformStep cannot
        // overflow.
        if (ms.empty() || ms.find_first_not_of("0123456789") != std::string::npos ||
            ms.size() > 9) {
            Fail(step, "wait needs a number of milliseconds, not \"" + ms + "\"");
        }
        step.Text = ms;
    } else {
        // The suggestions for an unknown step come from both the toolkit's verbs and the program's
        // verbs.
        std::vector<std::string> verbs(std::begin(kVerbs), std::end(kVerbs));
        verbs.insert(verbs.end(), programVerbs.begin(), programVerbs.end());
        Fail(step, "unknown step \"" + words[0].text + "\"" + DidYouMean(words[0].text, verbs));
    }
    step.Verb = verb;
    return step;
}

void PerformStep(const Step& step, Form& form) {
    // keep holds a shared reference to the form until the step returns, if a shared_ptr owns it.
    std::shared_ptr<Form> keep = form.weak_from_this().lock();
    const std::string& v = step.Verb;
    if (v == "set") {
        Control& c = Find(step, form);
        if (auto* t = dynamic_cast<TextBox*>(&c)) {
            if (t->Locked)
                Fail(step, "text box " + c.Name() + " is locked");
            Focus(c);
            t->UserReplaceText(step.Text);
            t->SetSelStart(INT32_MAX);  // the caret after the text, as typing leaves it
        } else if (auto* b = dynamic_cast<ComboBox*>(&c)) {
            // A drop-down list takes no typed text.
            if (b->Style == ComboBox::vbComboDropdownList) {
                Fail(step, c.Name() + " is a drop-down list: choose an item with pick");
            }
            Focus(c);
            b->SetText(step.Text);
        } else {
            Fail(step, "control " + c.Name() + " is a " + c.TypeName() + " and takes no text");
        }
    } else if (v == "check" || v == "uncheck") {
        auto& box = As<CheckBox>(step, Find(step, form), "a check box");
        Focus(box);
        int16_t want = v == "check" ? CheckBox::vbChecked : CheckBox::vbUnchecked;
        // A box already in the wanted state is left alone, so no change is fired.
        if (box.Value() != want)
            form.Fire([&] { box.SetValue(want); });
    } else if (v == "pick") {
        auto& list = As<ComboBox>(step, Find(step, form), "a combo box");
        int32_t index = -1;
        // A quoted text picks the first item with exactly that text. An unquoted one must be a
        // 0-based index with fewer than nine digits, which keeps std::stoi in range. So pick
        // Colors 2 picks the third item, while pick Colors "2" looks for the text 2.
        if (step.Quoted) {
            for (int32_t i = 0; i < list.ListCount() && index < 0; ++i) {
                if (list.List(i) == step.Text)
                    index = i;
            }
            if (index < 0)
                Fail(step, list.Name() + " has no item \"" + step.Text + "\"");
        } else {
            bool number = !step.Text.empty() && step.Text.size() < 9 &&
                          step.Text.find_first_not_of("0123456789") == std::string::npos;
            index = number ? std::stoi(step.Text) : -1;
            if (index < 0 || index >= list.ListCount()) {
                Fail(step, list.Name() + " has no item at index " + step.Text + " (it holds " +
                               std::to_string(list.ListCount()) + ")");
            }
        }
        Focus(list);
        form.Fire([&] { list.SetListIndex(index); });
    } else if (v == "select") {
        auto& tree = As<TreeView>(step, Find(step, form), "a tree view");
        Node& node = FindNode(step, tree);
        Focus(tree);
        tree.UserSelect(node);
    } else if (v == "click" || v == "dblclick") {
        Control& c = Find(step, form);
        Focus(c);
        if (v == "click") {
            c.UserClick();
        } else {
            c.UserDblClick();
        }
    } else if (v == "focus") {
        // Unlike the Focus helper, this fails when the control cannot take the focus.
        Control& c = Find(step, form);
        if (!c.CanFocus())
            Fail(step, "control " + c.Name() + " cannot take the focus");
        c.SetFocus();
    } else if (v == "key") {
        int16_t code = 0, shift = 0, ascii = 0;
        ParseKey(step, code, shift, ascii);
        form.UserKey(code, shift, ascii);
    } else if (v == "close") {
        // Closing fails when the form's Close button is greyed out.
        if (!form.CloseButtonEnabled())
            Fail(step, "the Close button of form " + form.Name() + " is greyed");
        form.UserClose();
    } else if (v == "wait") {
        EventLoop& loop = EventLoop::Instance();
        // The event loop keeps running until the deadline, so events and timers are handled during
        // the wait.
        auto deadline = loop.Now() + std::chrono::milliseconds(std::stol(step.Text));
        loop.RunUntil([&] { return loop.Now() >= deadline; });
    } else if (v == "answer") {
        Fail(step, "answer " + step.Text + ", but no message box is open (form " + form.Name() +
                       " waits)");
    } else {
        Fail(step, "no step to take");
    }
}

}  // namespace ui
