// The terminal user's drawing: a form as text, one control a line, fitted to the terminal.
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "platform/ui/form.h"
#include "platform/ui/text.h"
#include "platform/ui/tree_view.h"
#include "platform/ui/user.h"

namespace ui {

namespace {

// The lines of a text, without the carriage returns of "\r\n".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    if (lines.empty())
        lines.emplace_back();
    return lines;
}

// The first `columns` characters of a line as the terminal shows it, "..." at the end when it
// is cut.
std::string Cut(const std::string& line, int columns) {
    const std::string shown = text::Visible(line);
    if (text::Units(shown) <= columns)
        return shown;
    return text::CutToUnits(shown, std::max(columns - 3, 0)) + "...";
}

int Depth(const Node& node) {
    int depth = 0;
    for (Node* p = node.Parent(); p; p = p->Parent())
        ++depth;
    return depth;
}

// The tree's shown nodes, one a line: "*" marks the selected node, "+" a closed node with
// children, "-" an open one; the node's key follows its text in brackets. A long tree shows
// the part around the selection, `height` lines, with how many lines lie above and below it.
void DrawTree(std::ostream& out, const TreeView& tree, int width, size_t height) {
    const std::string indent = "    ";
    std::vector<Node*> shown = tree.VisibleNodes();
    size_t first = 0;
    if (shown.size() > height) {
        auto at = std::find(shown.begin(), shown.end(), tree.SelectedItem());
        size_t selected = at == shown.end() ? 0 : static_cast<size_t>(at - shown.begin());
        first = selected > height / 2 ? selected - height / 2 : 0;
        first = std::min(first, shown.size() - height);
    }
    const size_t last = std::min(shown.size(), first + height);
    if (first > 0)
        out << indent << "  (" << first << " more above)\n";
    for (size_t i = first; i < last; ++i) {
        const Node& n = *shown[i];
        std::string line = indent + (n.Selected() ? "* " : "  ") +
                           std::string(2 * static_cast<size_t>(Depth(n)), ' ') +
                           (n.Children() == 0 ? "  "
                            : n.Expanded()    ? "- "
                                              : "+ ");
        const std::string key = n.Key().empty() ? std::string() : " [" + n.Key() + "]";
        // The key stays whole: the text gives way when the line is too long.
        line += Cut(n.Text, width - text::Units(line) - text::Units(key)) + key;
        out << line << "\n";
    }
    if (last < shown.size())
        out << indent << "  (" << shown.size() - last << " more below)\n";
}

// What a drawing leaves out and how to reach it: "(6 more lines below: key Tab, or show)".
std::string MoreLines(size_t lines, const std::string& how) {
    return "(" + std::to_string(lines) + " more line" + (lines == 1 ? "" : "s") + how + ")";
}

// How much of the values that run over several lines, and of trees, a drawing shows.
struct Limits {
    size_t valueLines = SIZE_MAX;
    size_t treeLines = TerminalUser::kTreeLines;
};
// The lines a cut value keeps, and the fewest lines a tree is cut to, where a window must fit.
constexpr size_t kCutValueLines = 3;
constexpr size_t kCutTreeLines = 5;

// The line of a control's value that holds the caret: a focused text box's caret line, else 0.
size_t CaretLine(const Control& c) {
    const auto* box = dynamic_cast<const TextBox*>(&c);
    if (!box || !c.HasFocus())
        return 0;
    const std::string before = text::CutToUnits(box->Text(), box->SelStart());
    return static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
}

// The lines of a value cut to `most` lines: the first ones, or the first and those up to the
// caret's; each gap is one line that says how many lines it holds, after `indent`.
std::vector<std::string> CutValue(const std::vector<std::string>& lines, size_t most, size_t caret,
                                  const std::string& indent = {}) {
    if (lines.size() <= most || most < 2)
        return lines;
    std::vector<bool> kept(lines.size(), false);
    if (caret < most) {
        std::fill(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(most), true);
    } else {
        kept[0] = true;
        for (size_t i = caret + 2 - most; i <= caret; ++i)
            kept[i] = true;
    }
    std::vector<std::string> cut;
    for (size_t i = 0; i < lines.size();) {
        if (kept[i]) {
            cut.push_back(lines[i++]);
            continue;
        }
        size_t gap = 0;
        for (; i < lines.size() && !kept[i]; ++i)
            ++gap;
        cut.push_back(indent + MoreLines(gap, ": show"));
    }
    return cut;
}

// One part of a drawing (a control and what it draws under it, a part of a program's window),
// its lines fitted to the width.
struct Block {
    std::vector<std::string> lines;
    bool focused = false;
    bool tabStop = false;  // a control that Tab reaches
};

std::vector<std::string> FittedLines(const std::string& text, int width) {
    return Lines(TerminalUser::Fit(text, width));
}

std::vector<Block> Blocks(const Form& form, int width, const Limits& limits) {
    std::vector<const Control*> controls;
    for (int32_t i = 0; i < form.ControlCount(); ++i)
        controls.push_back(&form.Controls(i));
    std::stable_sort(controls.begin(), controls.end(), [](const Control* a, const Control* b) {
        return a->TabIndex() < b->TabIndex();
    });
    std::vector<Block> blocks;
    for (const Control* c : controls) {
        std::string kind = c->TypeName();
        if (kind == "Timer" || kind == "ImageList" || kind == "Line" ||
            !c->IsEffectivelyVisible()) {
            continue;
        }
        std::vector<std::string> lines =
            CutValue(Lines(c->Describe()), limits.valueLines, CaretLine(*c));
        std::ostringstream out;
        out << (c->HasFocus() ? "> " : "  ") << c->Name() << " (" << kind << ") " << lines[0];
        if (!c->IsEffectivelyEnabled())
            out << " (disabled)";
        out << "\n";
        for (size_t i = 1; i < lines.size(); ++i)
            out << "      " << lines[i] << "\n";
        if (const auto* tree = dynamic_cast<const TreeView*>(c))
            DrawTree(out, *tree, width, limits.treeLines);
        blocks.push_back({FittedLines(out.str(), width), c->HasFocus(),
                          c->CanFocus() && c->IsEffectivelyEnabled()});
    }
    return blocks;
}

// A program's window: each part a block; a part the person does not work with is a value, cut
// to a few lines where the window must fit.
std::vector<Block> Blocks(const TextWindow& window, int width, const Limits& limits) {
    std::vector<Block> blocks;
    for (const TextWindow::Part& part : window.parts) {
        std::vector<std::string> lines = FittedLines(part.text, width);
        if (!part.focused)
            lines = CutValue(lines, limits.valueLines, 0, "  ");
        blocks.push_back({std::move(lines), part.focused, false});
    }
    return blocks;
}

size_t CountLines(const std::vector<Block>& blocks) {
    size_t n = 0;
    for (const Block& b : blocks)
        n += b.lines.size();
    return n;
}

// A line that says what is left out, fitted to the width: "  (6 more lines below: key Tab, or
// show)".
std::vector<std::string> Note(size_t lines, const std::string& how, int width) {
    return FittedLines("  " + MoreLines(lines, how) + "\n", width);
}

// The blocks [first, last) with a note for what is left out above and below them and how to
// reach it: Tab or Shift+Tab only where a control that takes the focus lies there.
std::vector<std::string> Around(const std::vector<Block>& blocks, size_t first, size_t last,
                                int width) {
    size_t above = 0, below = 0;
    bool tabAbove = false, tabBelow = false;
    for (size_t i = 0; i < first; ++i) {
        above += blocks[i].lines.size();
        tabAbove = tabAbove || blocks[i].tabStop;
    }
    for (size_t i = last; i < blocks.size(); ++i) {
        below += blocks[i].lines.size();
        tabBelow = tabBelow || blocks[i].tabStop;
    }
    std::vector<std::string> lines;
    if (above > 0) {
        lines = Note(above, tabAbove ? " above: key Shift+Tab, or show" : " above: show", width);
    }
    for (size_t i = first; i < last; ++i)
        lines.insert(lines.end(), blocks[i].lines.begin(), blocks[i].lines.end());
    if (below > 0) {
        const std::vector<std::string> note =
            Note(below, tabBelow ? " below: key Tab, or show" : " below: show", width);
        lines.insert(lines.end(), note.begin(), note.end());
    }
    return lines;
}

// The blocks around the focused one that fit `room` lines, with the lines that say what is left
// out above and below.
std::vector<std::string> AroundFocus(const std::vector<Block>& blocks, size_t room, int width) {
    if (blocks.empty())
        return {};
    size_t focus = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i].focused)
            focus = i;
    }
    size_t first = focus, last = focus + 1;  // the blocks [first, last) are shown
    auto fits = [&](size_t from, size_t to) {
        return Around(blocks, from, to, width).size() <= room;
    };
    // Below first (where Tab goes), then above, one block at a time while they fit.
    for (bool grew = true; grew;) {
        grew = false;
        if (last < blocks.size() && fits(first, last + 1)) {
            ++last;
            grew = true;
        }
        if (first > 0 && fits(first - 1, last)) {
            --first;
            grew = true;
        }
    }
    std::vector<std::string> lines = Around(blocks, first, last, width);
    // The focused block alone may not fit: its first lines then, and what is left out.
    if (lines.size() > room) {
        const size_t noteLines = Note(lines.size(), ": show", width).size();
        const size_t kept = room > noteLines ? room - noteLines : 0;
        const std::vector<std::string> note = Note(lines.size() - kept, ": show", width);
        lines.resize(kept);
        lines.insert(lines.end(), note.begin(), note.end());
    }
    return lines;
}

// A window's drawing within `room` lines (SIZE_MAX: the whole window): its title, then its
// blocks. Too tall: values of several lines are cut to a few, then trees shortened, then the
// title cut to a few lines and the blocks around the focused one drawn.
template <class Build>
std::string FitWindow(const std::string& title, int width, size_t room, Build blocksWithin) {
    std::vector<std::string> titleLines = FittedLines(title + "\n", width);
    Limits limits;
    std::vector<Block> blocks = blocksWithin(limits);
    auto fits = [&] { return titleLines.size() + CountLines(blocks) <= room; };
    if (!fits()) {
        limits.valueLines = kCutValueLines;
        blocks = blocksWithin(limits);
        const size_t over = titleLines.size() + CountLines(blocks);
        if (over > room) {
            limits.treeLines =
                std::max(kCutTreeLines, limits.treeLines - std::min(limits.treeLines, over - room));
            blocks = blocksWithin(limits);
        }
    }
    std::vector<std::string> lines = titleLines;
    if (fits()) {
        for (const Block& b : blocks)
            lines.insert(lines.end(), b.lines.begin(), b.lines.end());
    } else {
        // The title keeps a few lines, and leaves two at least to the window's blocks.
        const size_t most = std::max<size_t>(1, std::min(kCutValueLines, blocks.empty() ? room
                                                                         : room > 2     ? room - 2
                                                                                        : 1));
        if (lines.size() > most) {
            lines.resize(most);
            lines.back() = Cut(lines.back() + " ...", width);
        }
        const size_t left = room > lines.size() ? room - lines.size() : 1;
        const std::vector<std::string> shown = AroundFocus(blocks, left, width);
        lines.insert(lines.end(), shown.begin(), shown.end());
    }
    std::string drawing;
    for (const std::string& line : lines)
        drawing += line + "\n";
    return drawing;
}

size_t Room(int height) {
    return height > 0 ? static_cast<size_t>(height) : SIZE_MAX;
}

}  // namespace

std::string TerminalUser::Draw(const Form& form, int width, int height) {
    std::string title = "=== " + form.Name() + ": \"" + form.Caption + "\"";
    if (form.MousePointer == vbHourglass)
        title += " [busy]";
    if (!form.CloseButtonEnabled())
        title += " [Close greyed]";
    return FitWindow(title + " ===", width, Room(height),
                     [&](const Limits& limits) { return Blocks(form, width, limits); });
}

std::string TerminalUser::Draw(const TextWindow& window, int width, int height) {
    return FitWindow("=== " + window.title + " ===", width, Room(height),
                     [&](const Limits& limits) { return Blocks(window, width, limits); });
}

std::string TerminalUser::Fit(const std::string& text, int width) {
    if (text.empty())
        return text;
    width = std::max(width, 20);
    std::string fitted;
    for (std::string line : Lines(text::Visible(text))) {
        // The indentation kept for the further lines stays well inside the width, so that each
        // further line carries some of the text on.
        const size_t lead = line.find_first_not_of(' ') == std::string::npos
                                ? 0
                                : std::min({line.find_first_not_of(' '), size_t{40},
                                            static_cast<size_t>(width / 2)});
        const std::string more(lead + 4, ' ');
        bool first = true;
        while (text::Units(line) > width) {
            std::string head = text::CutToUnits(line, width);
            size_t blank = head.find_last_of(' ');
            // Break at the last blank after the indentation; a word longer than the line is cut.
            size_t at = blank != std::string::npos && blank > (first ? lead : more.size())
                            ? blank
                            : head.size();
            fitted += line.substr(0, at) + "\n";
            size_t rest = line.find_first_not_of(' ', at);
            line = rest == std::string::npos ? std::string() : more + line.substr(rest);
            first = false;
            if (line.empty())
                break;
        }
        if (first || !line.empty())
            fitted += line + "\n";
    }
    if (text.back() != '\n' && !fitted.empty())
        fitted.pop_back();  // the text's last line goes on (a prompt follows it)
    return fitted;
}

namespace {
// One size of the terminal on `fd` (a field of its window size); else that of the environment
// variable; else 0.
int SizeField(int fd, unsigned short winsize::*field, const char* variable) {
    winsize size{};
    if (::isatty(fd) && ::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.*field > 0)
        return size.*field;
    const char* value = std::getenv(variable);
    return value ? std::max(std::atoi(value), 0) : 0;
}
}  // namespace

int TerminalUser::TerminalHeight(int fd) {
    return SizeField(fd, &winsize::ws_row, "LINES");
}

int TerminalUser::TerminalWidth(int fd) {
    const int columns = SizeField(fd, &winsize::ws_col, "COLUMNS");
    return columns > 0 ? columns : 80;
}

}  // namespace ui
