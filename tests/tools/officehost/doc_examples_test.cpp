// The steps that README.md and platform/ui/STEPS.md show a reader run as written. Every step
// example is taken from the documents themselves: a code block of steps runs as one officehost
// script, from Word with a document open; a step written in the text (`click cmdGo`) runs in
// one of the places a person meets (the host window, the chooser, a save dialog, the mail
// window of Save & Send). A step form (`click CONTROL`, the first column of a table of steps)
// is no example. A server address in an example stands for the reader's server: the test's own
// server takes its place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "platform/office/simulated.h"
#include "platform/ui/user.h"
#include "tests/support/installed_addins.h"
#include "tests/support/program_run.h"
#include "tests/support/testserver_process.h"

namespace {

using vztest::InstalledAddins;

// One step as a document writes it, and where.
struct Example {
    std::string where;  // "platform/ui/STEPS.md:56"
    std::string step;
};

// What the documents hold: the verbs their tables of steps name (the host's apart), the steps
// written in the text, and the code blocks of steps.
struct Examples {
    std::set<std::string> verbs, hostVerbs;
    std::vector<Example> inText;
    std::vector<std::vector<Example>> blocks;
};

std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string FirstWord(const std::string& text) {
    std::istringstream words(text);
    std::string word;
    words >> word;
    return word;
}

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The code spans of a piece of text, each with the line it starts on. A span may go on over
// a line break, which it reads as a blank.
std::vector<std::pair<int, std::string>> Spans(const std::string& text, int firstLine) {
    std::vector<std::pair<int, std::string>> spans;
    int line = firstLine;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n')
            ++line;
        if (text[i] != '`')
            continue;
        const size_t end = text.find('`', i + 1);
        if (end == std::string::npos)
            break;
        std::string span = text.substr(i + 1, end - i - 1);
        int lines = 0;
        for (char& c : span) {
            if (c == '\n') {
                c = ' ';
                ++lines;
            }
        }
        spans.emplace_back(line, span);
        line += lines;
        i = end;
    }
    return spans;
}

// The cells of a table row, split at the bars outside code spans.
std::vector<std::string> Cells(const std::string& row) {
    std::vector<std::string> cells;
    std::string cell;
    bool inCode = false;
    for (size_t i = row.find('|') + 1; i < row.size(); ++i) {
        if (row[i] == '`')
            inCode = !inCode;
        if (row[i] == '|' && !inCode) {
            cells.push_back(cell);
            cell.clear();
        } else {
            cell += row[i];
        }
    }
    return cells;
}

// The step of a line of a code block, without the note after it ("ribbon DelivAct   (the ...)");
// `depth` carries an open note's parenthesis over to the next lines, which are its text.
std::string StepOfBlockLine(const std::string& line, int& depth) {
    const bool inNote = depth > 0;
    std::string step;
    bool quoted = false;
    for (char c : line) {
        if (c == '"')
            quoted = !quoted;
        if (!quoted && c == '(')
            ++depth;
        if (!inNote && depth == 0)
            step += c;
        if (!quoted && c == ')' && depth > 0)
            --depth;
    }
    return inNote ? "" : Trim(step);
}

// Reads the step tables of STEPS.md for the verbs, then every document for its examples.
Examples Read(const std::vector<std::string>& documents) {
    Examples found;
    // The verbs first: the first column of each table of steps names one step form a row.
    for (const std::string& doc : documents) {
        bool hostSection = false, stepTable = false;
        for (const std::string& line : ReadLines(std::string(VZ_SOURCE_DIR) + "/" + doc)) {
            if (line.starts_with("## "))
                hostSection = line.find("Host steps") != std::string::npos;
            if (!line.starts_with("|")) {
                stepTable = false;
                continue;
            }
            std::vector<std::string> cells = Cells(line);
            if (!cells.empty() && Trim(cells[0]) == "step")
                stepTable = true;
            if (!stepTable || cells.empty())
                continue;
            for (const auto& [at, span] : Spans(cells[0], 0)) {
                const std::string verb = FirstWord(span);
                if (!verb.empty() && std::all_of(verb.begin(), verb.end(), [](char c) {
                        return std::islower(static_cast<unsigned char>(c)) != 0;
                    }))
                    (hostSection ? found.hostVerbs : found.verbs).insert(verb);
            }
        }
    }
    auto isVerb = [&](const std::string& word) {
        return found.verbs.contains(word) || found.hostVerbs.contains(word);
    };

    for (const std::string& doc : documents) {
        const std::vector<std::string> lines = ReadLines(std::string(VZ_SOURCE_DIR) + "/" + doc);
        std::string text;  // the prose, with the step forms and code blocks blanked
        bool fenced = false, indented = false, stepTable = false;
        int depth = 0;
        for (size_t n = 0; n < lines.size(); ++n) {
            const std::string& line = lines[n];
            const std::string where = doc + ":" + std::to_string(n + 1);
            const bool blank = Trim(line).empty();
            // Code blocks: fenced, or indented by four blanks after a blank line.
            if (line.starts_with("```")) {
                fenced = !fenced;
                if (fenced)
                    found.blocks.emplace_back();
                depth = 0;
                text += "\n";
                continue;
            }
            if (!fenced && line.starts_with("    ") &&
                (indented || n == 0 || Trim(lines[n - 1]).empty())) {
                if (!indented)
                    found.blocks.emplace_back();
                indented = true;
            } else if (!blank) {
                indented = false;
                depth = 0;
            }
            if (fenced || indented) {
                const std::string step = StepOfBlockLine(line, depth);
                if (isVerb(FirstWord(step)))
                    found.blocks.back().push_back({where, step});
                text += "\n";
                continue;
            }
            if (line.starts_with("|")) {
                std::vector<std::string> cells = Cells(line);
                if (!cells.empty() && Trim(cells[0]) == "step")
                    stepTable = true;
                if (stepTable && !cells.empty()) {  // the step forms are no examples
                    text +=
                        line.substr(line.find(cells[0], line.find('|')) + cells[0].size()) + "\n";
                    continue;
                }
            } else {
                stepTable = false;
            }
            text += line + "\n";
        }
        for (const auto& [at, span] : Spans(text, 1)) {
            // A verb alone names the step; an example takes it with what it acts on.
            if (isVerb(FirstWord(span)) && Trim(span) != FirstWord(span))
                found.inText.push_back({doc + ":" + std::to_string(at), Trim(span)});
        }
    }
    std::erase_if(found.blocks, [](const auto& block) { return block.empty(); });
    return found;
}

// Where a person meets a step: the host's window (Word 16.0, or 11.0 with its menus), or a form
// reached by steps from there.
struct Place {
    const char* name;
    const char* version;
    bool host;            // the host's steps are taken here, else the forms' steps
    std::string prelude;  // the steps that lead there; @SERVER@ is the server's address
};

const Place kPlaces[] = {
    {"Word", "16.0", true, ""},
    {"Word with menus", "11.0", true, ""},
    {"the chooser", "16.0", false, "ribbon DelivAct\nset cmbServerURL \"@SERVER@\"\nclick cmdGo\n"},
    {"the chooser, a deliverable selected", "16.0", false,
     "ribbon DelivAct\nset cmbServerURL \"@SERVER@\"\nclick cmdGo\nselect TreeView1 "
     "\"p12s3d45\"\n"},
    {"the save dialog", "16.0", false,
     "ribbon DelivAct\nset cmbServerURL \"@SERVER@\"\nclick cmdGo\n"
     "select TreeView1 \"p12s3d45\"\nclick cmdOK\n"},
    {"the mail window", "16.0", false,
     "ribbon DelivAct\nset cmbServerURL \"@SERVER@\"\nclick cmdGo\n"
     "select TreeView1 \"p12s3d45\"\nclick cmdOK\nclick cmdSaveAndSend\n"},
};

class DocExamples : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { InstalledAddins::Get().RegisterAll(); }

    // The step with the server's address for the one it names (a server URL in the chooser).
    std::string ForOurServer(const std::string& step) const {
        static const std::regex serverUrl(R"(^((set|pick) cmbServerURL ")http://[^"]*")");
        return std::regex_replace(step, serverUrl, "$1" + server_.url() + "\"");
    }

    // Runs the script in Word with a new document.
    vztest::Outcome Run(const std::string& version, const std::string& script) {
        const std::string root = InstalledAddins::Get().root();
        const std::string document = root + "/Example.docx";
        std::filesystem::remove(document);
        office::SimulatedWord::Create("16.0")->Documents()->Add()->SaveAs(document);
        std::ofstream(root + "/example-script.txt") << script;
        return vztest::RunProgram(VZ_OFFICEHOST, {"word", "--version", version, "--script",
                                                  root + "/example-script.txt", document});
    }

    vztest::TestServer server_;
};

TEST_F(DocExamples, EveryStepExampleRunsAsWritten) {
    const Examples examples = Read({"README.md", "platform/ui/STEPS.md", "platform/ui/README.md"});
    // The tables of steps were found, and examples of both kinds.
    ASSERT_TRUE(examples.verbs.contains("set") && examples.verbs.contains("key"));
    ASSERT_TRUE(examples.hostVerbs.contains("menu") && examples.hostVerbs.contains("quit"));
    ASSERT_GE(examples.blocks.size(), 2u);
    ASSERT_GE(examples.inText.size(), 5u);

    ui::ProgramVerbs hostVerbs(examples.hostVerbs.begin(), examples.hostVerbs.end());
    auto parses = [&](const Example& e) {
        try {
            ui::ParseStep(e.step, 0, hostVerbs);
            return true;
        } catch (const ui::UserError& error) {
            ADD_FAILURE() << e.where << ": `" << e.step << "` is no step: " << error.what();
            return false;
        }
    };

    // A block runs whole, from Word with a document open.
    for (const std::vector<Example>& block : examples.blocks) {
        SCOPED_TRACE(block.front().where);
        std::string script;
        bool ok = true;
        for (const Example& e : block) {
            ok = parses(e) && ok;
            script += ForOurServer(e.step) + "\n";
        }
        if (!ok)
            continue;
        if (FirstWord(block.back().step) != "quit")
            script += "quit\n";
        server_.reset();
        vztest::Outcome r = Run("16.0", script);
        EXPECT_EQ(r.status, 0) << script << r.err;
    }

    // A step in the text runs in some place of its kind: the script then ends there, without a
    // step that failed or a message box left waiting.
    for (const Example& e : examples.inText) {
        if (!parses(e))
            continue;
        const bool hostStep = examples.hostVerbs.contains(FirstWord(e.step));
        std::string tried;
        bool ran = false;
        for (const Place& place : kPlaces) {
            if (place.host != hostStep)
                continue;
            server_.reset();
            const std::string script =
                std::regex_replace(place.prelude, std::regex("@SERVER@"), server_.url()) +
                ForOurServer(e.step) + "\n";
            vztest::Outcome r = Run(place.version, script);
            ran = r.status == 0 ||
                  r.err.find("officehost: the script has ended while form ") == 0 ||
                  r.err.find("officehost: the script has ended without quitting") == 0;
            if (ran)
                break;
            tried += std::string("\n  in ") + place.name + ": " + r.err;
        }
        EXPECT_TRUE(ran) << e.where << ": `" << e.step << "` runs nowhere:" << tried;
    }
}

}  // namespace
