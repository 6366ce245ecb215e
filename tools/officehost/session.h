// One run of officehost: a host program with the add-ins registered for it, driven by a person
// at the terminal or by a script, from start-up to quitting.
//
// The person's steps are the toolkit's steps (platform/ui/STEPS.md) while a dialog or message
// box of an add-in waits, and these host steps while none does:
//   ribbon ID                 click the ribbon or backstage control with that id
//   menu "CAPTION" ...        click a menu entry by the captions on its way ("File" "...")
//   open "FILE"               open a document (Outlook: a mail message file in an inspector)
//   activate "NAME"           bring the named document's window to the front
//   closedoc "NAME"           close the named document (Outlook: the item with that subject)
//   edit start | edit end     Excel: start or end editing a cell
//   properties                print the custom document properties of the document in front
//   quit                      quit the host: the add-ins are disconnected
// While a window of the host (the mail window) is in front, the toolkit's steps act on it. At the
// terminal a mail window is announced ("mail window: To: ...") and drawn under the host's window
// with the host's prompt, whether Outlook shows it modelessly or modally (host steps then wait
// until it closes); a sent mail is announced too ("mail sent: To: ..."). At the terminal the
// end of the input quits as closing the host does: a waiting dialog is cancelled and the add-ins
// are disconnected.
#pragma once

#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/user.h"
#include "tools/officehost/addins.h"
#include "tools/officehost/hosts.h"
#include "tools/officehost/ribbon.h"

namespace officehost {

struct Options {
    std::string host;  // excel, word, powerpoint, outlook
    std::string version = "16.0";
    std::string script;  // empty: the person at the terminal
    // The size of the terminal that standard output goes to, as it is now (0 lines: unknown, and
    // the windows are drawn whole); what the session writes is broken to its width.
    std::function<ui::TerminalSize()> terminalSize = [] { return ui::TerminalSize{}; };
    int errorWidth = 0;  // the columns of the terminal that standard error goes to; 0: none
    std::vector<std::string> files;
};

// What officehost says on standard error: "officehost: MESSAGE" and a line end, broken to the
// terminal's width when standard error goes to one (`width` > 0), as the windows are; whole
// otherwise, so that a log or a script keeps each message on one line.
std::string ErrorLine(const std::string& message, int width);

class Session {
    class Person;

  public:
    Session(Options options, std::istream& in, std::ostream& out, std::ostream& err);
    ~Session();
    // Runs the session: 0 when it ended by quitting, 1 when a script failed, an add-in could
    // not be loaded or the host could not start, 2 for a wrong command line.
    int Run();

    // The host steps' verbs, for the step parser.
    static const std::set<std::string>& HostVerbs();
    // What `help` shows of the host steps at the terminal.
    static const std::string& HostHelp();

  private:
    bool Start();
    void ConnectAddIns();
    // The ribbon of `ribbonId`, asked of every add-in the first time it is shown.
    const std::vector<RibbonView>& Ribbon(const std::string& ribbonId);
    bool HasRibbon() const;
    void Perform(const ui::Step& step);
    void ClickRibbon(const std::string& id);
    void ClickMenu(const std::vector<std::string>& captions);
    void Quit();
    // The host's window as the person sees it.
    ui::TextWindow Screen();
    // What the person saw since the last step: message boxes, help pages, mail windows; and
    // errors that the add-ins let through to the host, which fail a script.
    void ReportWhatHappened();
    std::string Fail(const std::string& message);
    // Writes what the session tells the person, its control characters made visible, broken to
    // the terminal's width (at the terminal, it stays in view above the next drawing).
    void Print(const std::string& text);
    // Writes an error on standard error (see ErrorLine).
    void Error(const std::string& message);
    // At the terminal: one step of the person on the mail window that Outlook shows modally.
    void ModalMailWindowStep(ui::Form& window);

    Options options_;
    std::istream& in_;
    std::ostream& out_;
    std::ostream& err_;
    std::unique_ptr<Host> host_;
    int versionNumber_ = 0;
    std::shared_ptr<office::SimulatedOutlook> mailOutlook_;
    std::vector<LoadedAddIn> addIns_;
    std::map<std::string, std::vector<RibbonView>> ribbons_;
    std::vector<std::string> ribbonErrors_;
    std::shared_ptr<ui::ScriptedUser> scripted_;
    std::shared_ptr<ui::TerminalUser> terminal_;
    size_t boxesSeen_ = 0, helpSeen_ = 0, mailsSeen_ = 0, sentSeen_ = 0, escapedSeen_ = 0;
    std::string failure_;
    bool quit_ = false;
};

}  // namespace officehost
