// officehost as a person or a script meets it: the add-ins registered for a host are loaded and
// show their ribbon, backstage or menus by version; files open in the host; the session's exit
// status tells whether it ended by quitting.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/office/simulated.h"
#include "platform/registry/registry.h"
#include "tests/support/installed_addins.h"
#include "tests/support/program_run.h"

namespace {

using vztest::InstalledAddins;

class Officehost : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { InstalledAddins::Get().RegisterAll(); }
    void TearDown() override { InstalledAddins::Get().ForgetSettings(); }

    // Runs officehost with the script text and the arguments after the host's name.
    vztest::Outcome Run(const std::string& host, const std::string& script,
                        std::vector<std::string> args = {}) {
        const std::string path = InstalledAddins::Get().root() + "/script.txt";
        std::ofstream(path) << script;
        std::vector<std::string> all = {host, "--script", path};
        all.insert(all.end(), args.begin(), args.end());
        return vztest::RunProgram(VZ_OFFICEHOST, all);
    }
    std::string File(const std::string& name, const std::string& text) {
        const std::string path = InstalledAddins::Get().root() + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

// What a person sees of the add-in in each host by version: the backstage and ribbon from
// 2007 on, the File and Help menus on 2002 and 2003; Outlook's main window shows nothing of it.
TEST_F(Officehost, EachHostShowsTheAddInsCommandsByVersion) {
    struct Case {
        std::string host, version;
        std::vector<std::string> shown, notShown;
    } cases[] = {
        {"word",
         "16.0",
         {"=== Microsoft Word 16.0 ===", "Add-in: Vantora for MS Office - Word",
          "backstage Save to Vantora", "[DelivAct] Save as a Deliverable or Activity", "[Related]",
          "[GateDoc]", "[VantoraOfficeHelp]", "[AboutVantoraOffice]"},
         {"Menus of"}},
        {"excel",
         "11.0",
         {"Menus of Worksheet Menu Bar:", "Save to Vantora >", "Save as Deliverable or Activity...",
          "About Vantora for MS Office"},
         {"Ribbon"}},
        {"word",
         "10.0",
         {"=== Microsoft Word 10.0 ===", "Menus of Menu Bar:", "Save to Vantora >",
          "Save as Related Document...", "About Vantora for MS Office"},
         {"Ribbon"}},
        {"powerpoint", "12.0", {"Ribbon Microsoft.PowerPoint.Presentation:", "[DelivAct]"}, {}},
        {"outlook",
         "14.0",
         {"Ribbon Microsoft.Outlook.Explorer: (nothing of the add-ins)"},
         {"[DelivAct]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host + " " + c.version);
        vztest::Outcome r = Run(c.host, "quit\n", {"--version", c.version});
        EXPECT_EQ(r.status, 0) << r.err;
        for (const std::string& text : c.shown)
            EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
        for (const std::string& text : c.notShown)
            EXPECT_EQ(r.out.find(text), std::string::npos) << text << "\n" << r.out;
    }
}

// Files given on the command line and opened by a step become the host's windows; a mail file
// opened in Outlook brings the mail window's ribbon with the add-in's commands.
TEST_F(Officehost, FilesOpenInTheHostAndOutlooksMailWindowHasTheCommands) {
    const std::string mail =
        File("Plan.eml", "To: team@example.org\r\nSubject: Plan for May\r\n\r\nHello\r\n");
    vztest::Outcome r = Run("outlook", "open \"" + mail + "\"\nribbon VantoraOfficeHelp\nquit\n",
                            {"--version", "14.0"});
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_TRUE(vztest::HoldsWrapped(r.out, "help viewer: ")) << r.out;

    // A missing file fails the script with the host's error and the line.
    r = Run("word", "open \"" + InstalledAddins::Get().root() + "/missing.docx\"\nquit\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("line 1: "), std::string::npos) << r.err;
}

// A session ends well only by quitting: a script that fails or runs out, or an add-in that
// cannot be loaded, ends it with status 1 and the reason.
TEST_F(Officehost, FailuresEndTheSessionWithAReason) {
    const std::string document = InstalledAddins::Get().root() + "/Failures.docx";
    std::remove(document.c_str());
    office::SimulatedWord::Create("16.0")->Documents()->Add()->SaveAs(document);
    struct Case {
        std::string host, script, message;
        std::vector<std::string> args = {};
        std::string toldOnce = {};  // told once in all the session wrote
    } cases[] = {
        {"word", "ribbon NoSuchButton\nquit\n",
         "line 1: the ribbon Microsoft.Word.Document has no control \"NoSuchButton\""},
        {"excel",
         "menu \"File\" \"Nothing here\"\nquit\n",
         "no menu entry File > Nothing here",
         {"--version", "11.0"}},
        {"powerpoint", "", "the script has ended without quitting PowerPoint"},
        {"word", "click cmdOK\nquit\n", "line 1: no form is open, but the step is \"click\""},
        {"word", "ribbon AboutVantoraOffice\nquit\n",
         "line 2: form frmAbout waits for the user, but the step is \"quit\""},
        {"word", "frobnicate\n", "unknown step \"frobnicate\""},
        // A caption without its "...", as a step or control name, is answered with the nearest.
        {"excel",
         "menu \"File\" \"Save to Vantora\" \"Save as Gate Document\"\nquit\n",
         "no menu entry File > Save to Vantora > Save as Gate Document; did you mean Save as "
         "Gate Document...?",
         {"--version", "11.0"}},
        {"word",
         "ribbon DelivAct\nset cmbServerURL \"http://127.0.0.1:1\"\nclick cmdGo\n",
         "the script has ended while a message box waits: \"ERROR...\"",
         {document},
         "Unable to contact server http://127.0.0.1:1."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        vztest::Outcome r = Run(c.host, c.script, c.args);
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        if (!c.toldOnce.empty()) {
            const std::string all = r.out + r.err;
            const size_t first = all.find(c.toldOnce);
            EXPECT_NE(first, std::string::npos) << all;
            EXPECT_EQ(all.find(c.toldOnce, first + 1), std::string::npos) << all;
        }
    }

    // An add-in registered for the host whose library is gone.
    {
        registry::Key key;
        ASSERT_EQ(registry::CreateKey(registry::HKEY_CURRENT_USER,
                                      "Software\\Microsoft\\Office\\Excel\\Addins\\Gone.Connect",
                                      registry::KEY_WRITE, key.out()),
                  registry::kSuccess);
        const uint32_t three = 3;
        registry::SetValue(key.get(), "LoadBehavior", registry::REG_DWORD,
                           reinterpret_cast<const uint8_t*>(&three), 4);
    }
    vztest::Outcome r = Run("excel", "quit\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Gone.Connect"), std::string::npos) << r.err;
    registry::DeleteTree(registry::HKEY_CURRENT_USER,
                         "Software\\Microsoft\\Office\\Excel\\Addins\\Gone.Connect");
}

// `properties` lists the custom properties of the document in front, and says so when it has
// none.
TEST_F(Officehost, PropertiesOfADocumentWithNone) {
    const std::string path = InstalledAddins::Get().root() + "/NoProperties.docx";
    std::filesystem::remove(path);
    office::SimulatedWord::Create("16.0")->Documents()->Add()->SaveAs(path);
    vztest::Outcome r = Run("word", "properties\nquit\n", {path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("custom properties of NoProperties.docx:\n  (none)\n"), std::string::npos)
        << r.out;
}

// A terminal of `columns` columns that a program's standard error goes to: the program opens
// the terminal's side in its process; what it wrote is read from ours once it has ended.
class Terminal {
  public:
    explicit Terminal(unsigned short columns) : fd_(::posix_openpt(O_RDWR | O_NOCTTY)) {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = columns;
        if (fd_ >= 0 && ::grantpt(fd_) == 0 && ::unlockpt(fd_) == 0 &&
            ::ioctl(fd_, TIOCSWINSZ, &size) == 0)
            name_ = ::ptsname(fd_);
    }
    ~Terminal() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool Ready() const { return !name_.empty(); }
    // Run in the program's process: its standard error goes to the terminal.
    std::function<bool()> StandardError() const {
        return [name = name_] {
            const int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY);
            return fd >= 0 && ::dup2(fd, STDERR_FILENO) >= 0;
        };
    }
    // What the program wrote, without the carriage returns the terminal adds; the read ends
    // when the program's side is closed (or after a second without anything).
    std::string Written() {
        std::string text;
        char buffer[4096];
        for (pollfd p{fd_, POLLIN, 0}; ::poll(&p, 1, 1000) > 0;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            text.append(buffer, static_cast<size_t>(n));
        }
        std::erase(text, '\r');
        return text;
    }

  private:
    int fd_;
    std::string name_;
};

// Errors written to a terminal are broken to its width, as the windows are; written to a file
// or pipe (as in every other test here), each stays whole on one line.
TEST_F(Officehost, ErrorsAtATerminalAreBrokenToItsWidth) {
    const std::string root = InstalledAddins::Get().root();
    const std::string script =
        File("menu.txt", "menu \"File\" \"Save to Vantora\" \"Nothing here\"\nquit\n");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"word", root + "/a folder of many words/that is not there/Proposal.docx"},
         "officehost: Path not found: could not open " + root +
             "/a folder of many words/that is not there/Proposal.docx"},
        {{"excel", "--version", "11.0", "--script", script},
         "officehost: line 1: no menu entry File > Save to Vantora > Nothing here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Terminal terminal(50);
        ASSERT_TRUE(terminal.Ready());
        vztest::Outcome r = vztest::RunProgram(VZ_OFFICEHOST, c.args, terminal.StandardError());
        EXPECT_NE(r.status, 0);
        const std::string written = terminal.Written();
        EXPECT_TRUE(vztest::HoldsWrapped(written, c.message)) << written;
        EXPECT_EQ(written.find(c.message), std::string::npos) << "not broken:\n" << written;
        std::istringstream lines(written);
        for (std::string line; std::getline(lines, line);)
            EXPECT_LE(line.size(), 50u) << line;

        r = vztest::RunProgram(VZ_OFFICEHOST, c.args);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

// The command line: help on standard output; a wrong command line is refused with its reason
// and status 2, before anything starts.
TEST_F(Officehost, CommandLines) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } cases[] = {
        {{"--help"}, 0, "usage: officehost excel|word|powerpoint|outlook", ""},
        {{"-h"}, 0, "platform/ui/STEPS.md", ""},
        {{"word", "--help"}, 0, "--version V", ""},
        {{"--help"}, 0, "10.0 (2002) or 11.0 (2003), with\n                     menus", ""},
        {{}, 2, "", "officehost: which program? excel, word, powerpoint or outlook\nusage:"},
        {{"writer"}, 2, "", "officehost: unknown program \"writer\""},
        {{"word", "--version", "99.0"}, 2, "", "officehost: unknown version \"99.0\""},
        {{"word", "--version", "12"}, 2, "", "unknown version \"12\""},
        {{"word", "--version"}, 2, "", "officehost: --version needs a value"},
        {{"word", "--interactive"}, 2, "", "officehost: unknown option --interactive"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args)
            line += a + " ";
        SCOPED_TRACE(line);
        vztest::Outcome r = vztest::RunProgram(VZ_OFFICEHOST, c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        if (c.status == 0) {
            EXPECT_EQ(r.err, "");
        }
    }
}

// A person at the terminal (the input from a pipe): the host window in lines of 80 columns at
// most, one prompt, `help`, a dialog whose step fails and is asked again; the end of the input
// cancels the waiting dialog, says so, and ends the session well. With no add-in registered the
// window names the store it looked in and says how to register one.
TEST_F(Officehost, APersonAtTheTerminal) {
    const std::string input = File("input.txt",
                                   "help\n"
                                   "ribbon NoSuchButton\n"
                                   "ribbon AboutVantoraOffice\n"
                                   "click cmdNope\n");
    auto fromInput = [&](const std::string& registry) {
        return [input, registry] {
            const int fd = ::open(input.c_str(), O_RDONLY);
            if (fd < 0 || ::dup2(fd, 0) < 0 || ::setenv("COLUMNS", "80", 1) != 0)
                return false;
            return registry.empty() || ::setenv("VZ_REGISTRY", registry.c_str(), 1) == 0;
        };
    };
    vztest::Outcome r = vztest::RunProgram(VZ_OFFICEHOST, {"word"}, fromInput(""));
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("host step> host steps (while no dialog waits):\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("    [DelivAct] Save as a Deliverable or Activity\n"), std::string::npos)
        << r.out;
    // A failed host step is reported after the window is drawn again, just above the prompt.
    EXPECT_TRUE(vztest::HoldsWrapped(
        r.out,
        "    [GateDoc] Save as Gate Document\n! the ribbon Microsoft.Word.Document has no "
        "control \"NoSuchButton\" (error 5, officehost)\nhost step> "))
        << r.out;
    EXPECT_NE(r.out.find("=== frmAbout"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("step> ! form frmAbout has no control named \"cmdNope\"\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("line "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("step> step>"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\ncancelled: frmAbout\n"), std::string::npos) << r.out;
    // At a terminal the person's Enter ends the prompt's line; here the input is not echoed.
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        for (const std::string prompt : {"host step> ", "step> "}) {
            if (line.rfind(prompt, 0) == 0)
                line.erase(0, prompt.size());
        }
        EXPECT_LE(line.size(), 80u) << line;
    }

    const std::string empty = InstalledAddins::Get().root() + "/no-addins.db";
    r = vztest::RunProgram(VZ_OFFICEHOST, {"word"}, fromInput(empty));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(
        vztest::HoldsWrapped(r.out, "Add-ins: none registered for Word in the registry store\n  " +
                                        empty + " (regsvr LIB.so registers one)\n"))
        << r.out;
}

}  // namespace
