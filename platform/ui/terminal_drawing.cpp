// The terminal user's drawing: a form as text, one control a line, fitted to the terminal.
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "platform/ui/form.h"
#include "platform/ui/text.h"
#include "platform/ui/tree_view.h"
#include "platform/ui/user.h"

namespace ui {

namespace {

// Calls `each` with every line of a text, without the carriage return of a "\r\n".
template <class Each>
void EachLine(std::string_view text, Each each) {
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        each(line);
        start = end + 1;
    }
}

// The lines of a text (one empty line for no text).
std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    EachLine(text, [&](std::string_view line) { lines.emplace_back(line); });
    if (lines.empty())
        lines.emplace_back();
    return lines;
}

// A line as the terminal shows it, cut to `columns` columns with "..." at the end when it is
// longer: measured once, up to where it is cut.
std::string Cut(const std::string& line, int columns) {
    const std::string shown = text::Visible(line);
    const int within = std::max(columns - 3, 0);  // the columns kept before the "..."
    size_t kept = 0;                              // the bytes within them
    int used = 0;
    for (size_t i = 0; i < shown.size();) {
        const int w = text::ColumnsAt(shown, i);
        if (used + w > columns)
            return shown.substr(0, kept) + "...";
        used += w;
        if (used <= within)
            kept = i;
    }
    return shown;
}

// Appends `line` broken to `width` columns: at the last blank that fits after its indentation,
// a word longer than the line cut; each further line indented below the line's start (by as
// much as stays well inside the width, so that each carries some of the text on). Each
// character is measured twice at most: a further line measures again what followed its break.
void FitLine(std::string_view line, int width, std::string& out) {
    const size_t words = line.find_first_not_of(' ');
    const size_t lead = words == std::string_view::npos
                            ? 0
                            : std::min({words, size_t{40}, static_cast<size_t>(width / 2)});
    const size_t further = lead + 4;  // the further lines' indentation
    size_t start = 0;                 // where the line being written starts in `line`
    size_t indent = 0;                // the blanks written before it
    for (bool first = true;; first = false) {
        size_t i = start, blank = std::string_view::npos;
        // A blank breaks the line only past the indentation (the line's own, or the blanks
        // written before a further line).
        const size_t after = first ? lead : indent;
        for (int used = static_cast<int>(indent); i < line.size();) {
            size_t next = i;
            const int w = text::ColumnsAt(line, next);
            if (used + w > width)
                break;
            if (line[i] == ' ' && indent + (i - start) > after)
                blank = i;
            used += w;
            i = next;
        }
        const size_t end = i == line.size() || blank == std::string_view::npos ? i : blank;
        out.append(indent, ' ');
        out.append(line.substr(start, end - start));
        out += '\n';
        if (i == line.size())
            return;
        start = line.find_first_not_of(' ', end);
        if (start == std::string_view::npos)
            return;
        indent = further;
    }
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
        line +=
            Cut(n.Text, width - static_cast<int>(text::Columns(line) + text::Columns(key))) + key;
        out << line << "\n";
    }
    if (last < shown.size())
        out << indent << "  (" << shown.size() - last << " more below)\n";
}

// What a drawing leaves out and how to reach it: "(6 more lines below: key Tab, or show)";
// "(6 more below: key Tab, or show)" where that does not fit the `columns` it may take.
std::string MoreLines(size_t lines, const std::string& how, int columns) {
    std::string count = "(";
    count += std::to_string(lines);
    count += " more";
    std::string full = count + " line" + (lines == 1 ? "" : "s") + how + ")";
    return static_cast<int>(full.size()) <= columns ? full : count + how + ")";
}

// How much of the values that run over several lines, and of trees, a drawing shows.
struct Limits {
    size_t valueLines = SIZE_MAX;
    size_t treeLines = TerminalUser::kTreeLines;
};
// The lines a cut value keeps, and the fewest lines a tree is cut to, where a window must fit.
constexpr size_t kCutValueLines = 3;
constexpr size_t kCutTreeLines = 5;
// The indentation of a value's further lines under its control.
constexpr int kValueIndent = 6;

// The line of a control's value that holds the caret: a focused text box's caret line, else 0.
size_t CaretLine(const Control& c) {
    const auto* box = dynamic_cast<const TextBox*>(&c);
    if (!box || !c.HasFocus())
        return 0;
    const std::string before = text::CutToUnits(box->Text(), box->SelStart());
    return static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
}

// The lines of a value cut to `most` lines: the first ones, or the first and those up to the
// caret's; each gap is one line that says how many lines it holds, after `indent`, within
// `columns` where it can be.
std::vector<std::string> CutValue(const std::vector<std::string>& lines, size_t most, size_t caret,
                                  int columns, const std::string& indent = {}) {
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
        cut.push_back(indent + MoreLines(gap, ": show", columns - static_cast<int>(indent.size())));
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
            CutValue(Lines(c->Describe()), limits.valueLines, CaretLine(*c), width - kValueIndent);
        std::ostringstream out;
        out << (c->HasFocus() ? "> " : "  ") << c->Name() << " (" << kind << ") " << lines[0];
        if (!c->IsEffectivelyEnabled())
            out << " (disabled)";
        out << "\n";
        for (size_t i = 1; i < lines.size(); ++i)
            out << std::string(kValueIndent, ' ') << lines[i] << "\n";
        if (const auto* tree = dynamic_cast<const TreeView*>(c))
            DrawTree(out, *tree, width, limits.treeLines);
        blocks.push_back({FittedLines(out.str(), width), c->HasFocus(),
                          c->CanFocus() && c->IsEffectivelyEnabled()});
    }
    return blocks;
}

// A program's window: each part a block; a part the person does not work with is a value, cut
// to a few lines where the window must fit. `fitted` holds each part's lines fitted to the
// width, once for all the limits a drawing tries.
std::vector<Block> Blocks(const TextWindow& window,
                          const std::vector<std::vector<std::string>>& fitted, int width,
                          const Limits& limits) {
    std::vector<Block> blocks;
    for (size_t i = 0; i < window.parts.size(); ++i) {
        const bool focused = window.parts[i].focused;
        blocks.push_back(
            {focused ? fitted[i] : CutValue(fitted[i], limits.valueLines, 0, width, "  "), focused,
             false});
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
    return FittedLines("  " + MoreLines(lines, how, width - 2) + "\n", width);
}

// What the blocks [first, last) leave out above and below them, and the notes that say so and
// how to reach it: Tab or Shift+Tab only where a control that takes the focus lies there.
struct LeftOut {
    size_t above = 0, below = 0;
    std::vector<std::string> aboveNote, belowNote;
};

LeftOut Outside(const std::vector<Block>& blocks, size_t first, size_t last, int width) {
    LeftOut out;
    bool tabAbove = false, tabBelow = false;
    for (size_t i = 0; i < first; ++i) {
        out.above += blocks[i].lines.size();
        tabAbove = tabAbove || blocks[i].tabStop;
    }
    for (size_t i = last; i < blocks.size(); ++i) {
        out.below += blocks[i].lines.size();
        tabBelow = tabBelow || blocks[i].tabStop;
    }
    if (out.above > 0) {
        out.aboveNote =
            Note(out.above, tabAbove ? " above: key Shift+Tab, or show" : " above: show", width);
    }
    if (out.below > 0)
        out.belowNote =
            Note(out.below, tabBelow ? " below: key Tab, or show" : " below: show", width);
    return out;
}

// The blocks around the focused one that fit `room` lines, with the lines that say what is left
// out above and below. The lines are counted, not copied, until the blocks shown are known.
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
        const LeftOut out = Outside(blocks, from, to, width);
        size_t lines = out.aboveNote.size() + out.belowNote.size();
        for (size_t i = from; i < to; ++i)
            lines += blocks[i].lines.size();
        return lines <= room;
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
    const LeftOut out = Outside(blocks, first, last, width);
    std::vector<std::string> lines;
    if (fits(first, last)) {
        lines = out.aboveNote;
        for (size_t i = first; i < last; ++i)
            lines.insert(lines.end(), blocks[i].lines.begin(), blocks[i].lines.end());
        lines.insert(lines.end(), out.belowNote.begin(), out.belowNote.end());
        return lines;
    }
    // The focused block alone does not fit with the notes around it: its first lines (one at
    // least, however narrow and short the terminal), after the note above where it leaves them
    // room, and one note for all that is left out.
    const std::vector<std::string>& focused = blocks[focus].lines;
    const size_t noteLines = Note(out.above + focused.size() + out.below, ": show", width).size();
    const size_t within = room > noteLines ? room - noteLines : 0;
    const bool noteAbove = !out.aboveNote.empty() && out.aboveNote.size() < within;
    if (noteAbove)
        lines = out.aboveNote;
    const size_t kept = std::min(focused.size(), std::max<size_t>(1, within - lines.size()));
    lines.insert(lines.end(), focused.begin(), focused.begin() + static_cast<std::ptrdiff_t>(kept));
    const size_t left = (noteAbove ? 0 : out.above) + focused.size() - kept + out.below;
    if (left > 0) {
        const std::vector<std::string> note = Note(left, ": show", width);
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
    std::vector<std::vector<std::string>> fitted;
    for (const TextWindow::Part& part : window.parts)
        fitted.push_back(FittedLines(part.text, width));
    return FitWindow("=== " + window.title + " ===", width, Room(height),
                     [&](const Limits& limits) { return Blocks(window, fitted, width, limits); });
}

std::string TerminalUser::Fit(const std::string& text, int width) {
    if (text.empty())
        return text;
    width = std::max(width, 20);
    const std::string shown = text::Visible(text);
    std::string fitted;
    fitted.reserve(shown.size() + shown.size() / 16);
    EachLine(shown, [&](std::string_view line) { FitLine(line, width, fitted); });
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
