// officehost as a person meets it at a terminal of 80 columns and 24 lines: the dialogs of a
// save fit the terminal's height with their title and focus, a failed step's report stands just
// above the prompt, and text from outside (a mail's subject, the server's error) never drives
// the terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/office/simulated.h"
#include "tests/support/installed_addins.h"
#include "tests/support/program_run.h"
#include "tests/support/testserver_process.h"

namespace {

using vztest::InstalledAddins;

class AtTheTerminal : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { InstalledAddins::Get().RegisterAll(); }
    // The chooser opens on the last server used, and this test's server is gone after it.
    void TearDown() override { InstalledAddins::Get().ForgetSettings(); }

    static std::string File(const std::string& name, const std::string& text) {
        const std::string path = InstalledAddins::Get().root() + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // A new Word document, without properties.
    static std::string NewDocument(const std::string& name) {
        const std::string path = InstalledAddins::Get().root() + "/" + name;
        std::remove(path.c_str());
        office::SimulatedWord::Create("16.0")->Documents()->Add()->SaveAs(path);
        return path;
    }

    // Runs officehost with the person's input from a file and the terminal's size in LINES and
    // COLUMNS (standard output is a pipe).
    static vztest::Outcome Run(std::vector<std::string> args, const std::string& input) {
        const std::string path = File("terminal-input.txt", input);
        return vztest::RunProgram(VZ_OFFICEHOST, std::move(args), [path] {
            const int fd = ::open(path.c_str(), O_RDONLY);
            return fd >= 0 && ::dup2(fd, 0) >= 0 && ::setenv("LINES", "24", 1) == 0 &&
                   ::setenv("COLUMNS", "80", 1) == 0;
        });
    }

    vztest::TestServer server_;
};

// What stands on the screen when the person is asked for a step: the output before each
// prompt, from the last prompt on.
struct Screenful {
    std::string prompt;
    std::vector<std::string> lines;
};
std::vector<Screenful> Screenfuls(const std::string& out) {
    std::vector<Screenful> screens;
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        // The person's input is not echoed: a prompt starts the line of what follows it.
        for (const std::string prompt : {"host step> ", "step> ", "answer> "}) {
            while (line.rfind(prompt, 0) == 0) {
                screens.push_back({prompt, lines});
                lines.clear();
                line.erase(0, prompt.size());
            }
        }
        lines.push_back(line);
    }
    return screens;
}

// Each dialog of a save in Word and in Outlook (and Outlook's mail window of Save & Send),
// drawn at 80x24: the drawing and a step's report fit the 23 lines above the prompt, with the
// dialog's title and its focused control; a report is the last line before the prompt.
TEST_F(AtTheTerminal, TheDialogsOfASaveFitTheTerminal) {
    const std::string document = NewDocument("Tall.docx");
    const std::string mail = std::string(VZ_SOURCE_DIR) + "/tools/officehost/demo/Minutes.eml";
    struct Case {
        std::string host, file, start, node, steps;
        std::vector<std::string> dialogs;  // every one must be seen
    } cases[] = {
        {"word",
         document,
         "ribbon DelivAct",
         "p12s3d45",
         "click cmdNope\nkey Tab\nclick cmdSave\n",
         {"=== frmSaveTo", "=== frmSaveAssignment"}},
        {"outlook",
         mail,
         "ribbon Related",
         "p12rd0",
         "click cmdNope\npick cboGroup \"Research\"\nclick cmdSaveAndSend\nclick cmdNope\n"
         "key Tab\nclose\n",
         {"=== frmSaveTo", "=== frmSaveRelatedDoc", "=== MailWindow"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        vztest::Outcome r =
            Run({c.host, c.file}, c.start + "\nset cmbServerURL \"" + server_.url() +
                                      "\"\nclick cmdGo\nselect TreeView1 \"" + c.node +
                                      "\"\nclick cmdOK\n" + c.steps + "quit\n");
        EXPECT_EQ(r.status, 0) << r.err;
        std::set<std::string> seen;
        size_t reports = 0;
        for (const Screenful& s : Screenfuls(r.out)) {
            // The drawing starts at the first title after what was told before it.
            size_t first = 0;
            while (first < s.lines.size() && s.lines[first].rfind("=== ", 0) != 0)
                ++first;
            if (first == s.lines.size())
                continue;  // a message box, help or a step asked again without a redraw
            std::string drawing;
            for (size_t i = first; i < s.lines.size(); ++i)
                drawing += s.lines[i] + "\n";
            EXPECT_LE(s.lines.size() - first, 23u) << drawing;
            for (size_t i = first; i < s.lines.size(); ++i) {
                EXPECT_LE(s.lines[i].size(), 80u) << s.lines[i];
                if (s.lines[i].rfind("! ", 0) == 0) {
                    EXPECT_EQ(i + 1, s.lines.size()) << "not last before the prompt:\n" << drawing;
                    ++reports;
                }
            }
            for (const std::string& dialog : c.dialogs) {
                if (drawing.find("\n" + dialog) == std::string::npos &&
                    drawing.rfind(dialog, 0) != 0)
                    continue;
                seen.insert(dialog);
                EXPECT_NE(drawing.find("\n> "), std::string::npos) << "no focus:\n" << drawing;
            }
        }
        EXPECT_EQ(seen.size(), c.dialogs.size()) << r.out;
        EXPECT_EQ(reports, c.host == "word" ? 1u : 2u) << r.out;
    }
}

// Text from outside reaches the screen with its control characters made visible: a mail whose
// subject holds ESC and BEL (a title change, a screen clear), at the terminal and by script,
// and an error text of the server with C1 controls (CSI, NEL), the controls its XML can carry.
TEST_F(AtTheTerminal, TextFromOutsideNeverDrivesTheTerminal) {
    const std::string mail = File("Escapes.eml",
                                  "To: team@example.org\r\nSubject: Plan \x1b]0;owned\x07 for "
                                  "\x1b[2JMay\r\n\r\nHello\r\n");
    const std::string script = File("escapes-script.txt", "quit\n");
    server_.script(vztest::ScriptedAnswer("*")
                       .contentType("text/xml")
                       .body("<error number=\"5\" source=\"server\" description=\"Denied \xC2\x9B"
                             "31m red "
                             "\xC2\x85 line\"/>"));
    const std::string steps =
        "ribbon DelivAct\nset cmbServerURL \"" + server_.url() + "\"\nclick cmdGo\nOK\n";
    const std::vector<std::pair<std::string, vztest::Outcome>> runs = {
        {"at the terminal", Run({"outlook", mail}, "quit\n")},
        {"by script", vztest::RunProgram(VZ_OFFICEHOST, {"outlook", "--script", script, mail})},
        {"the server's error",
         Run({"word", NewDocument("Plain.docx")}, steps + "click cmdCancel\nquit\n")},
    };
    for (const auto& [name, r] : runs) {
        SCOPED_TRACE(name);
        EXPECT_EQ(r.status, 0) << r.err;
        for (const std::string& text : {r.out, r.err}) {
            for (const std::string bad : {"\x1b", "\x07", "\xC2\x9B", "\xC2\x85"})
                EXPECT_EQ(text.find(bad), std::string::npos) << text;
        }
    }
    EXPECT_NE(runs[0].second.out.find("Windows: [Plan ^[]0;owned^G for ^[[2JMay]"),
              std::string::npos)
        << runs[0].second.out;
    EXPECT_NE(runs[1].second.out.find("Windows: [Plan ^[]0;owned^G for ^[[2JMay]"),
              std::string::npos)
        << runs[1].second.out;
    EXPECT_NE(runs[2].second.out.find("Denied <9B>31m red <85> line"), std::string::npos)
        << runs[2].second.out;
}

}  // namespace
