// officehost as a person meets it at a terminal of 80 columns and 24 lines: the dialogs of a
// save fit the terminal's height with their title and focus, a failed step's report stands just
// above the prompt, and text from outside (a mail's subject, the server's error) never drives
// the terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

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
    static vztest::Outcome Run(std::vector<std::string> args, const std::string& input,
                               const std::string& lines = "24") {
        const std::string path = File("terminal-input.txt", input);
        return vztest::RunProgram(VZ_OFFICEHOST, std::move(args), [path, lines] {
            const int fd = ::open(path.c_str(), O_RDONLY);
            return fd >= 0 && ::dup2(fd, 0) >= 0 && ::setenv("LINES", lines.c_str(), 1) == 0 &&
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

// The host's own window fits the terminal as a dialog does: a long value (a mail's subject in
// the window list) cut to a few lines that `show` draws whole, the ribbon or the menus kept in
// view under the title; and what a host step told ("Save Complete", `properties`) stays on the
// screen above the window drawn again.
TEST_F(AtTheTerminal, TheHostsWindowFitsTheTerminal) {
    std::string subject;
    while (subject.size() < 2000)
        subject += "long subject ";
    const std::string mail =
        File("Long.eml", "To: team@example.org\r\nSubject: " + subject + "\r\n\r\nHello\r\n");
    const std::string save = "ribbon DelivAct\nset cmbServerURL \"" + server_.url() +
                             "\"\nclick cmdGo\nselect TreeView1 \"p12s3d45\"\nclick cmdOK\n"
                             "click cmdSave\nproperties\n";
    struct Case {
        std::vector<std::string> args;
        std::string input, lines;
        // Each group is seen together on one screen.
        std::vector<std::vector<std::string>> together;
    } cases[] = {
        {{"outlook", mail},
         "show\nquit\n",
         "24",
         {{"=== Outlook 16.0 ===", "Windows: [long subject", "more lines: show)",
           "[DelivAct] Save as a Deliverable or Activity"}}},
        {{"powerpoint", "--version", "11.0"},
         "quit\n",
         "24",
         {{"=== Microsoft PowerPoint 11.0 ===", "Menus of Menu Bar:",
           "Save as Deliverable or Activity...", ": show)"}}},
        {{"word", NewDocument("Told.docx")},
         save + "quit\n",
         "16",
         {{"status: \"Save Complete\"", "=== Microsoft Word 16.0 ==="},
          {"custom properties of Told.docx:", "TLX_SYS_Server = ", "TLX_SYS_DeliverableID = 45",
           "=== Microsoft Word 16.0 ==="}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + " at " + c.lines + " lines");
        vztest::Outcome r = Run(c.args, c.input, c.lines);
        EXPECT_EQ(r.status, 0) << r.err;
        const std::vector<Screenful> screens = Screenfuls(r.out);
        for (const std::vector<std::string>& group : c.together) {
            bool seen = false;
            for (const Screenful& s : screens) {
                std::string screen;
                for (const std::string& line : s.lines)
                    screen += line + "\n";
                seen = seen || std::all_of(group.begin(), group.end(), [&](const std::string& t) {
                           return screen.find(t) != std::string::npos;
                       });
            }
            EXPECT_TRUE(seen) << group.front() << "\n" << r.out;
        }
        // Each screen fits above the prompt, but what `show` draws: the window whole.
        const bool shown = c.input.rfind("show", 0) == 0;
        for (size_t i = 0; i < screens.size(); ++i) {
            if (shown && i == 1) {
                size_t words = 0;
                for (const std::string& line : screens[i].lines) {
                    for (size_t at = line.find("subject"); at != std::string::npos;
                         at = line.find("subject", at + 1))
                        ++words;
                }
                EXPECT_EQ(words, subject.size() / std::string("long subject ").size()) << r.out;
                continue;
            }
            EXPECT_LT(screens[i].lines.size(), static_cast<size_t>(std::stoi(c.lines))) << r.out;
        }
    }
}

// A terminal that a program runs in, its input and output both, driven by the test as a person
// would: what the program wrote up to its next prompt is read, then a line is typed; the
// terminal can be resized between two steps. The terminal does not echo what is typed.
class PersonsTerminal {
  public:
    PersonsTerminal(unsigned short columns, unsigned short lines)
        : master_(::posix_openpt(O_RDWR | O_NOCTTY)) {
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
            !Resize(columns, lines))
            return;
        name_ = ::ptsname(master_);
        slave_ = ::open(name_.c_str(), O_RDWR | O_NOCTTY);  // kept open while the program runs
        termios mode{};
        if (slave_ < 0 || ::tcgetattr(slave_, &mode) != 0)
            return;
        mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ready_ = ::tcsetattr(slave_, TCSANOW, &mode) == 0;
    }
    ~PersonsTerminal() {
        if (runner_.joinable())
            runner_.join();
        for (int fd : {master_, slave_}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    bool Ready() const { return ready_; }
    bool Resize(unsigned short columns, unsigned short lines) {
        winsize size{};
        size.ws_col = columns;
        size.ws_row = lines;
        return ::ioctl(master_, TIOCSWINSZ, &size) == 0;
    }
    // Starts the program on the terminal, which tells the program its size.
    void Start(const std::string& program, std::vector<std::string> args) {
        runner_ = std::thread([this, program, args = std::move(args)] {
            outcome_ = vztest::RunProgram(program, args, [slave = slave_] {
                return ::dup2(slave, 0) >= 0 && ::dup2(slave, 1) >= 0;
            });
        });
    }
    // What the program wrote until it asks with `prompt` (without the carriage returns the
    // terminal adds); "" when it did not ask within ten seconds.
    std::string UntilPrompt(const std::string& prompt) {
        std::string text;
        char buffer[4096];
        for (pollfd p{master_, POLLIN, 0}; !text.ends_with(prompt) && ::poll(&p, 1, 10000) > 0;) {
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            text.append(buffer, static_cast<size_t>(n));
            std::erase(text, '\r');
        }
        return text.ends_with(prompt) ? text : std::string();
    }
    bool Type(const std::string& line) {
        const std::string typed = line + "\n";
        return ::write(master_, typed.data(), typed.size()) == static_cast<ssize_t>(typed.size());
    }
    // Waits for the program's end.
    vztest::Outcome End() {
        if (runner_.joinable())
            runner_.join();
        return outcome_;
    }

  private:
    int master_ = -1, slave_ = -1;
    std::string name_;
    bool ready_ = false;
    std::thread runner_;
    vztest::Outcome outcome_;
};

// A terminal resized during a session is followed at the next drawing.
TEST_F(AtTheTerminal, AResizedTerminalIsFollowed) {
    PersonsTerminal terminal(80, 24);
    ASSERT_TRUE(terminal.Ready());
    terminal.Start(VZ_OFFICEHOST, {"word", NewDocument("Resized.docx")});
    const std::string wide = terminal.UntilPrompt("host step> ");
    EXPECT_NE(wide.find("Add-in: Vantora for MS Office - Word (VantoraVEZivireWord.Connect)\n"),
              std::string::npos)
        << wide;
    ASSERT_TRUE(terminal.Resize(50, 12));
    ASSERT_TRUE(terminal.Type("properties"));
    const std::string narrow = terminal.UntilPrompt("host step> ");
    ASSERT_TRUE(terminal.Type("quit"));
    EXPECT_EQ(terminal.End().status, 0);
    EXPECT_NE(narrow.find("=== Microsoft Word 16.0 ==="), std::string::npos) << narrow;
    const std::vector<std::string> lines = [&] {
        std::vector<std::string> all;
        std::istringstream in(narrow);
        for (std::string line; std::getline(in, line);)
            all.push_back(line);
        return all;
    }();
    EXPECT_LE(lines.size(), 12u) << narrow;
    for (const std::string& line : lines)
        EXPECT_LE(line.size(), 50u) << line;
}

// Sessions running side by side each offer Outlook as the mail program: one that quits leaves
// it to the others, whose saves still offer Save & Send.
TEST_F(AtTheTerminal, ASessionThatQuitsLeavesTheMailProgramToTheOthers) {
    PersonsTerminal terminal(80, 24);
    ASSERT_TRUE(terminal.Ready());
    terminal.Start(VZ_OFFICEHOST, {"word", NewDocument("Sent.docx")});
    ASSERT_NE(terminal.UntilPrompt("host step> "), "");  // it has started
    const vztest::Outcome other =
        vztest::RunProgram(VZ_OFFICEHOST, {"word", "--script", File("quit.txt", "quit\n")});
    EXPECT_EQ(other.status, 0) << other.err << other.out;

    std::string screen;
    const std::vector<std::string> steps = {
        "ribbon DelivAct", "set cmbServerURL \"" + server_.url() + "\"",
        "click cmdGo",     "select TreeView1 \"p12s3d45\"",
        "click cmdOK",     "click cmdSaveAndSend"};
    for (const std::string& step : steps) {
        ASSERT_TRUE(terminal.Type(step));
        screen = terminal.UntilPrompt("step> ");
        ASSERT_NE(screen, "") << step;
    }
    EXPECT_NE(screen.find("=== MailWindow"), std::string::npos) << screen;
    ASSERT_TRUE(terminal.Type("close"));
    ASSERT_NE(terminal.UntilPrompt("host step> "), "");
    ASSERT_TRUE(terminal.Type("quit"));
    EXPECT_EQ(terminal.End().status, 0);
}

// What officehost tells (here the mail window that Save & Send leaves open, whose line names
// the whole team) is broken at blanks to the terminal's width alike by script and at the
// terminal.
TEST_F(AtTheTerminal, ScriptAndPersonSeeLinesBrokenAlike) {
    const std::string mail = std::string(VZ_SOURCE_DIR) + "/tools/officehost/demo/Minutes.eml";
    const std::string steps = "ribbon Related\nset cmbServerURL \"" + server_.url() +
                              "\"\nclick cmdGo\nselect TreeView1 \"p12rd0\"\nclick cmdOK\n"
                              "pick cboGroup \"Research\"\nclick cmdSaveAndSend\nclose\nquit\n";
    const std::string script = File("mail-window-script.txt", steps);
    const std::vector<std::pair<std::string, vztest::Outcome>> runs = {
        {"by script", vztest::RunProgram(VZ_OFFICEHOST, {"outlook", "--script", script, mail},
                                         [] { return ::setenv("COLUMNS", "80", 1) == 0; })},
        {"at the terminal", Run({"outlook", mail}, steps)},
    };
    for (const auto& [name, r] : runs) {
        SCOPED_TRACE(name);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("mail window: To: "), std::string::npos) << r.out;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            for (const std::string prompt : {"host step> ", "step> ", "answer> "}) {
                while (line.rfind(prompt, 0) == 0)
                    line.erase(0, prompt.size());
            }
            EXPECT_LE(line.size(), 80u) << line;
        }
    }
}

}  // namespace
