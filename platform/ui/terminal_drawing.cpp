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

// The first `columns` characters of a line, "..." at the end when it is cut.
std::string Cut(const std::string& line, int columns) {
    if (text::Units(line) <= columns)
        return line;
    return text::CutToUnits(line, std::max(columns - 3, 0)) + "...";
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
// The lines a cut value keeps, and the fewest lines a tree is cut to, where a form must fit.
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
// caret's; each gap is one line that says how many lines it holds.
std::vector<std::string> CutValue(const std::vector<std::string>& lines, size_t most,
                                  size_t caret) {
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
        cut.push_back(MoreLines(gap, ": show"));
    }
    return cut;
}

// One shown control's lines in a drawing, fitted to the width.
struct Block {
    std::vector<std::string> lines;
    bool focused = false;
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
        blocks.push_back({FittedLines(out.str(), width), c->HasFocus()});
    }
    return blocks;
}

size_t CountLines(const std::vector<Block>& blocks) {
    size_t n = 0;
    for (const Block& b : blocks)
        n += b.lines.size();
    return n;
}

// The blocks around the focused one that fit `room` lines, with a line for what is left out
// above and below.
std::vector<std::string> AroundFocus(const std::vector<Block>& blocks, size_t room) {
    size_t focus = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i].focused)
            focus = i;
    }
    size_t first = focus, last = focus + 1;  // the blocks [first, last) are shown
    auto used = [&](size_t from, size_t to) {
        size_t n = (from > 0) + (to < blocks.size());
        for (size_t i = from; i < to; ++i)
            n += blocks[i].lines.size();
        return n;
    };
    // Below first (where Tab goes), then above, one block at a time while they fit.
    for (bool grew = true; grew;) {
        grew = false;
        if (last < blocks.size() && used(first, last + 1) <= room) {
            ++last;
            grew = true;
        }
        if (first > 0 && used(first - 1, last) <= room) {
            --first;
            grew = true;
        }
    }
    size_t above = 0, below = 0;
    for (size_t i = 0; i < first; ++i)
        above += blocks[i].lines.size();
    for (size_t i = last; i < blocks.size(); ++i)
        below += blocks[i].lines.size();
    std::vector<std::string> lines;
    if (above > 0)
        lines.push_back("  " + MoreLines(above, " above: key Shift+Tab, or show"));
    for (size_t i = first; i < last; ++i)
        lines.insert(lines.end(), blocks[i].lines.begin(), blocks[i].lines.end());
    if (below > 0)
        lines.push_back("  " + MoreLines(below, " below: key Tab, or show"));
    // The focused control alone may not fit: its first lines then, and what is left out.
    if (lines.size() > room && room >= 2) {
        const size_t hidden = lines.size() - (room - 1);
        lines.resize(room - 1);
        lines.push_back("  " + MoreLines(hidden, ": show"));
    }
    return lines;
}

}  // namespace

std::string TerminalUser::Draw(const Form& form, int width, int height) {
    std::string title = "=== " + form.Name() + ": \"" + form.Caption + "\"";
    if (form.MousePointer == vbHourglass)
        title += " [busy]";
    if (!form.CloseButtonEnabled())
        title += " [Close greyed]";
    const std::vector<std::string> titleLines = FittedLines(title + " ===\n", width);
    Limits limits;
    std::vector<Block> blocks = Blocks(form, width, limits);
    const size_t room = height > 0 ? static_cast<size_t>(height) : SIZE_MAX;
    std::vector<std::string> lines = titleLines;
    if (titleLines.size() + CountLines(blocks) > room) {
        // Too tall for the terminal: values of several lines cut to a few, then trees, then the
        // controls around the focused one.
        limits.valueLines = kCutValueLines;
        blocks = Blocks(form, width, limits);
        const size_t over = titleLines.size() + CountLines(blocks);
        if (over > room) {
            limits.treeLines =
                std::max(kCutTreeLines, limits.treeLines - std::min(limits.treeLines, over - room));
            blocks = Blocks(form, width, limits);
        }
    }
    if (titleLines.size() + CountLines(blocks) > room) {
        const size_t left = room > titleLines.size() ? room - titleLines.size() : 1;
        std::vector<std::string> shown = AroundFocus(blocks, std::max<size_t>(left, 1));
        lines.insert(lines.end(), shown.begin(), shown.end());
    } else {
        for (const Block& b : blocks)
            lines.insert(lines.end(), b.lines.begin(), b.lines.end());
    }
    std::string drawing;
    for (const std::string& line : lines)
        drawing += line + "\n";
    return drawing;
}

std::string TerminalUser::CutToHeight(const std::string& text, int height) {
    std::vector<std::string> lines = Lines(text);
    if (height <= 0 || lines.size() <= static_cast<size_t>(height))
        return text;
    const size_t kept = static_cast<size_t>(std::max(height - 1, 0));
    std::string cut;
    for (size_t i = 0; i < kept; ++i)
        cut += lines[i] + "\n";
    return cut + "  " + MoreLines(lines.size() - kept, ": show") + "\n";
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
int TerminalSize(int fd, unsigned short winsize::*field, const char* variable) {
    winsize size{};
    if (::isatty(fd) && ::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.*field > 0)
        return size.*field;
    const char* value = std::getenv(variable);
    return value ? std::max(std::atoi(value), 0) : 0;
}
}  // namespace

int TerminalUser::TerminalHeight(int fd) {
    return TerminalSize(fd, &winsize::ws_row, "LINES");
}

int TerminalUser::TerminalWidth(int fd) {
    const int columns = TerminalSize(fd, &winsize::ws_col, "COLUMNS");
    return columns > 0 ? columns : 80;
}

}  // namespace ui
