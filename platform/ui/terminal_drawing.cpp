// The terminal user's drawing: a form as text, one control a line, fitted to the terminal.
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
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
// the part around the selection, with how many lines lie above and below it.
void DrawTree(std::ostream& out, const TreeView& tree, int width) {
    const std::string indent = "    ";
    std::vector<Node*> shown = tree.VisibleNodes();
    const size_t height = TerminalUser::kTreeLines;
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

}  // namespace

std::string TerminalUser::Draw(const Form& form, int width) {
    std::ostringstream out;
    out << "=== " << form.Name() << ": \"" << form.Caption << "\"";
    if (form.MousePointer == vbHourglass)
        out << " [busy]";
    if (!form.CloseButtonEnabled())
        out << " [Close greyed]";
    out << " ===\n";
    std::vector<const Control*> controls;
    for (int32_t i = 0; i < form.ControlCount(); ++i)
        controls.push_back(&form.Controls(i));
    std::stable_sort(controls.begin(), controls.end(), [](const Control* a, const Control* b) {
        return a->TabIndex() < b->TabIndex();
    });
    for (const Control* c : controls) {
        std::string kind = c->TypeName();
        if (kind == "Timer" || kind == "ImageList" || kind == "Line" ||
            !c->IsEffectivelyVisible()) {
            continue;
        }
        std::vector<std::string> lines = Lines(c->Describe());
        out << (c->HasFocus() ? "> " : "  ") << c->Name() << " (" << kind << ") " << lines[0];
        if (!c->IsEffectivelyEnabled())
            out << " (disabled)";
        out << "\n";
        for (size_t i = 1; i < lines.size(); ++i)
            out << "      " << lines[i] << "\n";
        if (const auto* tree = dynamic_cast<const TreeView*>(c))
            DrawTree(out, *tree, width);
    }
    return Fit(out.str(), width);
}

std::string TerminalUser::Fit(const std::string& text, int width) {
    if (text.empty())
        return text;
    width = std::max(width, 20);
    std::string fitted;
    for (std::string line : Lines(text)) {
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

int TerminalUser::TerminalWidth(int fd) {
    winsize size{};
    if (::isatty(fd) && ::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    if (const char* columns = std::getenv("COLUMNS")) {
        int n = std::atoi(columns);
        if (n > 0)
            return n;
    }
    return 80;
}

}  // namespace ui
