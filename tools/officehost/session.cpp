/*
 * Runs one officehost session. Start makes the host, the Outlook that receives the add-ins' mails,
 * and the user (a script or the terminal); ConnectAddIns loads every start-up add-in and connects
 * it; Run then takes steps until quit, failure or the end of input. Each host step goes through
 * Perform. After it, ReportWhatHappened prints whatever the simulated world recorded since the
 * last report, tracked by the *Seen_ counters. Screen builds the terminal's picture of the host
 * from its windows, add-ins and ribbon or menus. The first failure recorded by Fail ends the loop
 * and gives exit status 1.
 */
#include "tools/officehost/session.h"

#include <istream>
#include <ostream>
#include <sstream>

#include "platform/com/error.h"
#include "platform/com/variant.h"
#include "platform/office/mime_mail.h"
#include "platform/office/simulated.h"
#include "platform/sys/sys.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/form.h"
#include "platform/ui/text.h"
#include "platform/ui/user.h"

namespace officehost {
namespace {

// How the host lets an add-in go when the person quits.
constexpr int32_t kHostShutdown = 0;

// Reads the leading digits only: "16.0" gives 16, "11.0" gives 11, and a text starting with no
// digit gives 0. The n > 100000 check ends the loop before n * 10 could leave the int32_t range.
int32_t VersionNumber(const std::string& version) {
    int32_t n = 0;
    for (char c : version) {
        if (c < '0' || c > '9' || n > 100000)
            break;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Example: description "Not found", number 5 and source "Word" give "Not found (error 5, Word)";
// an empty source drops the comma part.
std::string Describe(const com::Error& e) {
    return e.Description() + " (error " + std::to_string(e.Number()) +
           (e.Source().empty() ? std::string() : ", " + e.Source()) + ")";
}

// The controls of a command-bar control collection, as (shown caption, control).
std::vector<std::pair<std::string, std::shared_ptr<office::CommandBarControl>>> Entries(
    const std::shared_ptr<office::CommandBarControls>& controls) {
    // Invisible controls are left out of both drawing and clicking, so a menu step cannot reach
    // them.
    std::vector<std::pair<std::string, std::shared_ptr<office::CommandBarControl>>> entries;
    for (int32_t i = 1; i <= controls->Count(); ++i) {
        auto control = controls->Item(i);
        if (control->Visible())
            entries.emplace_back(ShownText(control->Caption()), control);
    }
    return entries;
}

void DrawMenu(std::ostream& out, const std::shared_ptr<office::CommandBarControls>& controls,
              const std::string& indent) {
    for (const auto& [caption, control] : Entries(controls)) {
        out << indent << caption << (control->Enabled() ? "" : " (disabled)");
        // A popup is drawn with " >" after its caption, and its entries follow below it, four
        // spaces further in, at any depth.
        if (auto popup = com::Query<office::CommandBarPopup>(control)) {
            out << " >\n";
            DrawMenu(out, popup->Controls(), indent + "    ");
        } else {
            out << "\n";
        }
    }
}

// The form the simulated Outlook shows a mail in.
constexpr const char* kMailWindow = "MailWindow";

}  // namespace

// The person at the terminal as the add-ins' forms meet them, but for the mail window that
// Outlook shows modally (the related document's Save & Send): the person meets it as the
// modeless one, announced and drawn under the host's window with the host's prompt.
class Session::Person final : public ui::User {
  public:
    explicit Person(Session& session) : session_(session) {}
    void NextStep(ui::Form& form) override {
        // Only this mail form is turned to the session; every other form, and every message box,
        // help request, repaint and status change, goes straight to the terminal user.
        if (form.Name() == kMailWindow)
            session_.ModalMailWindowStep(form);
        else
            session_.terminal_->NextStep(form);
    }
    int32_t Answer(const ui::MessageBoxInfo& box) override {
        return session_.terminal_->Answer(box);
    }
    void HelpShown(const ui::HelpRequest& request) override {
        session_.terminal_->HelpShown(request);
    }
    void Repainted(ui::Form& form) override { session_.terminal_->Repainted(form); }
    void StatusChanged(ui::Form& form, const std::string& text) override {
        session_.terminal_->StatusChanged(form, text);
    }

  private:
    Session& session_;
};

std::string ErrorLine(const std::string& message, int width) {
    const std::string line = "officehost: " + message + "\n";
    // Without a terminal width the line is not fitted, only passed through ui::text::Visible.
    return width > 0 ? ui::TerminalUser::Fit(line, width) : ui::text::Visible(line);
}

const std::string& Session::HostHelp() {
    static const std::string help =
        "host steps (while no dialog waits):\n"
        "  ribbon ID              click the ribbon or backstage control [ID] shown above\n"
        "  menu \"CAPTION\" ...     click a menu entry by its captions (menu \"File\" ...)\n"
        "  open \"FILE\"            open a document (Outlook: a mail message file)\n"
        "  activate \"NAME\"        bring the named document to the front\n"
        "  closedoc \"NAME\"        close the named document (Outlook: by the subject)\n"
        "  edit start, edit end   Excel: start or end editing a cell\n"
        "  properties             print the custom properties of the document in front\n"
        "  quit                   quit the program (so does the end of the input)\n"
        "  show                   draw the windows whole (a tall one is drawn in part)\n"
        "  help                   this list\n"
        "(all steps: platform/ui/STEPS.md)\n";
    return help;
}

const std::set<std::string>& Session::HostVerbs() {
    // These verbs are handed to both kinds of user at creation as the host's own program steps;
    // Perform handles each of them.
    static const std::set<std::string> verbs = {"ribbon",   "menu", "open",       "activate",
                                                "closedoc", "edit", "properties", "quit"};
    return verbs;
}

Session::Session(Options options, std::istream& in, std::ostream& out, std::ostream& err)
    : options_(std::move(options)), in_(in), out_(out), err_(err) {}

Session::~Session() {
    // Clears the global user first. Start set mailOutlook_ only together with registering it, so a
    // set mailOutlook_ means there is a registration to undo.
    ui::SetUser(nullptr);
    if (mailOutlook_)
        office::UnregisterOutlook();
}

std::string Session::Fail(const std::string& message) {
    // Only the first message is kept and later calls return it, so the error Run prints names what
    // went wrong first.
    if (failure_.empty())
        failure_ = message;
    return failure_;
}

bool Session::HasRibbon() const {
    // Versions 12.0, 14.0 and 16.0 give 12 and more and show the ribbon; 10.0 and 11.0 give 10 and
    // 11 and use menus.
    return versionNumber_ > 11;
}

bool Session::Start() {
    host_ = MakeHost(options_.host, options_.version);
    if (!host_) {
        Error("unknown host \"" + options_.host + "\" (excel, word, powerpoint or outlook)");
        return false;
    }
    versionNumber_ = VersionNumber(options_.version);
    // The add-ins' mails go to an Outlook: the host itself, or one beside the host.
    mailOutlook_ = host_->Outlook();
    if (!mailOutlook_) {
        // When the host is not Outlook, a separate Outlook of the same version is made and
        // registered as not running.
        mailOutlook_ = office::SimulatedOutlook::Create(options_.version);
        office::RegisterOutlook(mailOutlook_, /*running=*/false);
    } else {
        office::RegisterOutlook(mailOutlook_);
    }
    if (!options_.script.empty()) {
        try {
            // A script that cannot be read raises UserError; Start reports it and returns false,
            // so Run exits with status 1.
            scripted_ = ui::ScriptedUser::FromFile(options_.script, HostVerbs());
        } catch (const ui::UserError& e) {
            Error(e.what());
            return false;
        }
        ui::SetUser(scripted_);
    } else {
        terminal_ = std::make_shared<ui::TerminalUser>(in_, out_, HostVerbs(), HostHelp(),
                                                       options_.terminalSize);
        // The terminal user is wrapped in Person so that the mail window can be routed to
        // ModalMailWindowStep.
        ui::SetUser(std::make_shared<Person>(*this));
    }
    return true;
}

void Session::ConnectAddIns() {
    const std::string registryName = host_->RegistryName();
    // Every add-in is created before any is connected. One that cannot be created ends the session
    // with its reason, so no add-in receives OnConnection when another has failed to load.
    for (const std::string& progId : StartupAddIns(registryName)) {
        LoadedAddIn addIn;
        std::string error;
        if (!LoadAddIn(registryName, progId, addIn, error))
            throw std::runtime_error(error);
        addIns_.push_back(addIn);
    }
    for (LoadedAddIn& addIn : addIns_) {
        addIn.connection->OnConnection(host_->Application(),
                                       office::AddInConnection::ext_cm_Startup, addIn.instance, {});
    }
}

const std::vector<RibbonView>& Session::Ribbon(const std::string& ribbonId) {
    if (auto it = ribbons_.find(ribbonId); it != ribbons_.end())
        return it->second;
    // Views are cached per ribbon id, so GetCustomUI and the onLoad callback run once per add-in
    // and ribbon id. One view is pushed per add-in, left empty when the add-in has no ribbon or
    // its XML fails, which keeps views[i] belonging to addIns_[i] for ClickRibbon.
    std::vector<RibbonView>& views = ribbons_[ribbonId];
    for (LoadedAddIn& addIn : addIns_) {
        RibbonView view;
        if (addIn.ribbon) {
            std::string error;
            if (!ReadRibbon(addIn.ribbon->GetCustomUI(ribbonId), view, error)) {
                // A parse error is queued, not raised; ReportWhatHappened later records it as the
                // session's failure.
                ribbonErrors_.push_back(addIn.progId + " answered no customUI XML for " + ribbonId +
                                        ": " + error);
            }
        }
        if (!view.onLoad.empty() && addIn.callbacks) {
            // Each onLoad call gets a new ribbon UI object over the host's simulated state.
            com::ObjectPtr ui =
                std::make_shared<office::SimulatedRibbonUI>(host_->Simulated().State());
            addIn.callbacks->Invoke(view.onLoad, {com::Variant(ui)});
        }
        views.push_back(std::move(view));
    }
    return views;
}

void Session::ClickRibbon(const std::string& id) {
    if (!HasRibbon())
        com::Raise(com::kInvalidProcedureCall, "officehost",
                   "version " + options_.version + " has no ribbon; use the menus");
    const std::string ribbonId = host_->CurrentRibbonId();
    const std::vector<RibbonView>& views = Ribbon(ribbonId);
    // Views are searched in add-in order, and the first control with that id whose add-in has
    // callbacks is clicked. The break passes over an add-in without callbacks; if nothing is
    // clicked, the raise below reports the id as unknown.
    for (size_t i = 0; i < views.size(); ++i) {
        for (const RibbonControlView& control : views[i].controls) {
            if (control.id != id)
                continue;
            if (!addIns_[i].callbacks)
                break;
            com::ObjectPtr ctrl = office::MakeRibbonControl(id);
            addIns_[i].callbacks->Invoke(control.onAction, {com::Variant(ctrl)});
            return;
        }
    }
    com::Raise(com::kInvalidProcedureCall, "officehost",
               "the ribbon " + ribbonId + " has no control \"" + id + "\"");
}

void Session::ClickMenu(const std::vector<std::string>& captions) {
    auto bars = host_->CurrentCommandBars();
    if (!bars || captions.empty())
        com::Raise(com::kInvalidProcedureCall, "officehost", "no menu is shown");
    // Only the first name from MenuBarNames is walked; each host here lists exactly one.
    auto controls = bars->Item(host_->MenuBarNames().front())->Controls();
    std::string path;
    for (size_t i = 0; i < captions.size(); ++i) {
        path += (path.empty() ? "" : " > ") + captions[i];
        std::shared_ptr<office::CommandBarControl> found;
        std::vector<std::string> shown;
        for (const auto& [caption, control] : Entries(controls)) {
            shown.push_back(caption);
            // An entry matches by its shown caption or by its raw one, so both "File" and "&File"
            // find a control captioned "&File".
            if (caption == captions[i] || control->Caption() == captions[i]) {
                found = control;
                break;
            }
        }
        if (!found)
            com::Raise(com::kInvalidProcedureCall, "officehost",
                       "no menu entry " + path + ui::DidYouMean(captions[i], shown));
        if (!found->Enabled())
            com::Raise(com::kInvalidProcedureCall, "officehost",
                       "menu entry " + path + " is disabled");
        auto popup = com::Query<office::CommandBarPopup>(found);
        // The last caption must name a plain entry, and each earlier one a popup whose controls
        // become the next level. Example: menu "File" "Save" enters File's popup, then clicks
        // Save.
        if (i + 1 == captions.size()) {
            if (popup)
                com::Raise(com::kInvalidProcedureCall, "officehost",
                           path + " is a menu, not an entry");
            office::ClickButton(found);
            return;
        }
        if (!popup)
            com::Raise(com::kInvalidProcedureCall, "officehost", path + " has no entries below it");
        controls = popup->Controls();
    }
}

void Session::Quit() {
    // Every connected add-in is told of the shutdown; quit_ then ends Run's loop.
    for (LoadedAddIn& addIn : addIns_)
        addIn.connection->OnDisconnection(kHostShutdown, {});
    quit_ = true;
}

void Session::Perform(const ui::Step& step) {
    const std::string& v = step.Verb;
    const auto& args = step.Args;
    // need raises unless there are exactly n arguments, with the step's written form in the
    // message.
    auto need = [&](size_t n, const char* form) {
        if (args.size() != n)
            com::Raise(com::kInvalidProcedureCall, "officehost",
                       "\"" + v + "\" is written: " + form);
    };
    if (v == "ribbon") {
        need(1, "ribbon ID");
        ClickRibbon(args[0]);
    } else if (v == "menu") {
        // An empty menu step calls need(1) only to raise the usage error.
        if (args.empty())
            need(1, "menu \"CAPTION\" \"CAPTION\" ...");
        ClickMenu(args);
    } else if (v == "open") {
        need(1, "open \"FILE\"");
        host_->Open(args[0]);
    } else if (v == "activate") {
        need(1, "activate \"NAME\"");
        host_->Activate(args[0]);
    } else if (v == "closedoc") {
        need(1, "closedoc \"NAME\"");
        host_->Close(args[0]);
    } else if (v == "edit") {
        need(1, "edit start | edit end");
        // need(99) cannot match a single argument, so any word other than start or end raises the
        // usage error.
        if (args[0] != "start" && args[0] != "end")
            need(99, "edit start | edit end");
        host_->EditCell(args[0] == "start");
    } else if (v == "properties") {
        need(0, "properties");
        auto doc = host_->ActiveDocument();
        // For Outlook, ActiveDocument raises, so this step fails there before any listing.
        auto props = doc->CustomDocumentProperties();
        std::string listing = "custom properties of " + doc->Name() + ":\n";
        for (int32_t i = 1; i <= props->Count(); ++i) {
            auto p = props->Item(i);
            listing += "  " + p->Name() + " = " + com::CStr(p->Value()) + "\n";
        }
        if (props->Count() == 0)
            listing += "  (none)\n";
        Print(listing);
    } else if (v == "quit") {
        need(0, "quit");
        Quit();
    }
    // Work the add-ins posted runs before the person's next step.
    ui::DoEvents();
}

ui::TextWindow Session::Screen() {
    ui::TextWindow screen;
    auto app = com::Query<office::Application>(host_->Application());
    screen.title = app->Name() + " " + options_.version;
    int active = -1;
    std::vector<std::string> windows = host_->Windows(active);
    std::string line = "Windows:";
    if (windows.empty())
        line += " (none)";
    for (size_t i = 0; i < windows.size(); ++i)
        line += static_cast<int>(i) == active ? " [" + windows[i] + "]" : " " + windows[i];
    screen.parts.push_back({line + "\n"});
    for (const LoadedAddIn& addIn : addIns_)
        screen.parts.push_back({"Add-in: " + addIn.friendlyName + " (" + addIn.progId + ")\n"});
    // The add-in lines are replaced by the store note only when no add-in is connected.
    if (addIns_.empty())
        screen.parts.push_back({NoneRegisteredNote(host_->RegistryName())});
    // What the person clicks stays in view: the ribbon, or each menu bar.
    if (HasRibbon()) {
        std::ostringstream out;
        const std::string ribbonId = host_->CurrentRibbonId();
        const std::vector<RibbonView>& views = Ribbon(ribbonId);
        out << "Ribbon " << ribbonId << ":";
        size_t shown = 0;
        // Each place of the ribbon or backstage once, its controls below it, one a line.
        std::string place;
        for (const RibbonView& view : views) {
            for (const RibbonControlView& c : view.controls) {
                std::string where = (c.backstage ? "backstage " : "") + c.where;
                // A place heading is written for the first control and again whenever the place
                // differs from the previous control's. The "backstage " prefix keeps backstage
                // places apart from a ribbon tab with the same label.
                if (shown == 0 || where != place)
                    out << "\n  " << where << ":";
                place = where;
                out << "\n    [" << c.id << "] " << c.label;
                ++shown;
            }
        }
        // With no controls in any view, the ribbon line ends with a note instead of an empty list.
        out << (shown ? "\n" : " (nothing of the add-ins)\n");
        screen.parts.push_back({out.str(), true});
    } else if (auto bars = host_->CurrentCommandBars()) {
        for (const std::string& name : host_->MenuBarNames()) {
            std::ostringstream out;
            out << "Menus of " << name << ":\n";
            DrawMenu(out, bars->Item(name)->Controls(), "  ");
            screen.parts.push_back({out.str(), true});
        }
    }
    return screen;
}

void Session::Print(const std::string& text) {
    // Output goes through the terminal user when there is one; otherwise it goes straight to out_,
    // fitted to the current width.
    if (terminal_)
        terminal_->Write(text);
    else
        out_ << ui::TerminalUser::Fit(text, options_.terminalSize().width);
}

void Session::Error(const std::string& message) {
    err_ << ErrorLine(message, options_.errorWidth) << std::flush;
}

void Session::ModalMailWindowStep(ui::Form& window) {
    ReportWhatHappened();
    for (;;) {
        // Loops until the person acts on the mail window or leaves. A host step is refused with a
        // notice and asked for again, since the window must be dealt with first.
        std::optional<ui::Step> step = terminal_->NextProgramStep(Screen(), &window);
        if (!step)
            return;  // the person has left: the terminal cancelled the window, the mail unsent
        if (!step->ProgramStep)
            return;  // taken on the window
        terminal_->Report("! the mail window waits: send it or close it first\n");
    }
}

void Session::ReportWhatHappened() {
    // Each queued ribbon error is removed as it is passed to Fail, so each is handled only once.
    for (; ribbonErrors_.size() > 0; ribbonErrors_.erase(ribbonErrors_.begin()))
        Fail(ribbonErrors_.front());
    if (scripted_) {
        const auto& boxes = scripted_->MessageBoxes();
        // Each *Seen_ counter holds how many entries were already printed, so each call prints
        // only the new ones.
        for (; boxesSeen_ < boxes.size(); ++boxesSeen_) {
            Print("message box \"" + boxes[boxesSeen_].Title + "\": " + boxes[boxesSeen_].Prompt +
                  "\n");
        }
        const auto& help = scripted_->HelpSeen();
        for (; helpSeen_ < help.size(); ++helpSeen_)
            Print("help viewer: " + help[helpSeen_].File + "\n");
        if (!scripted_->Failure().empty())
            Fail(scripted_->Failure());
    }
    const auto& mails = mailOutlook_->DisplayedMails();
    for (; mailsSeen_ < mails.size(); ++mailsSeen_) {
        const auto& m = mails[mailsSeen_];
        // Outlook's To box ends its list with "; "; the line's own separator follows it.
        std::string to = m.to;
        // Example: "A; B; " becomes "A; B" before the line adds its own "; ".
        while (!to.empty() && (to.back() == ' ' || to.back() == ';'))
            to.pop_back();
        Print("mail window: To: " + to + "; Subject: " + m.subject + "; " +
              std::to_string(m.attachments.size()) + " attachment(s)\n");
    }
    // Each mail sent from a mail window, to whom and what, as the outbox holds it.
    const auto& sent = mailOutlook_->SentFiles();
    for (; sentSeen_ < sent.size(); ++sentSeen_) {
        const std::string& path = sent[sentSeen_];
        std::optional<office::MimeMail> mail;
        // An outbox file that cannot be read or parsed still gets a line that names its path.
        if (std::optional<std::vector<uint8_t>> bytes = sys::ReadFile(path))
            mail = office::ReadMimeMail(std::string(bytes->begin(), bytes->end()));
        Print("mail sent" +
              (mail ? ": To: " + mail->to + "; Subject: " + mail->subject
                    : std::string(" (the outbox file cannot be read back)")) +
              "; in " + path + "\n");
    }
    const auto& escaped = host_->Simulated().EscapedErrors();
    for (; escapedSeen_ < escaped.size(); ++escapedSeen_)
        Fail("an add-in let an error reach the host: " + escaped[escapedSeen_]);
}

int Session::Run() {
    if (!Start())
        return options_.host.empty() ? 2 : 1;
    try {
        ConnectAddIns();
        for (const std::string& file : options_.files)
            host_->Open(file);
        ReportWhatHappened();
        // For a script the host window is drawn once after the files open; at the terminal it is
        // drawn before every step instead.
        if (scripted_)
            Print(ui::TerminalUser::Draw(Screen(), options_.terminalSize().width));
    } catch (const com::Error& e) {
        Error(Describe(e));
        return 1;
    } catch (const std::exception& e) {
        Error(e.what());
        return 1;
    }
    while (!quit_ && failure_.empty()) {
        try {
            // A modeless window in front (the mail window of Save & Send) takes the toolkit's
            // steps while no dialog waits.
            ui::Form* window = ui::Forms::ActiveForm();
            std::optional<ui::Step> step = scripted_ ? scripted_->NextProgramStep(window)
                                                     : terminal_->NextProgramStep(Screen(), window);
            // A script must end with quit; running out of steps counts as a failure.
            if (!step && scripted_) {
                Fail("the script has ended without quitting " + host_->RegistryName());
                break;
            }
            if (!step) {
                // The person has left: the host closes, as when its window is closed.
                Quit();
                break;
            }
            try {
                if (step->ProgramStep)
                    Perform(*step);
                else
                    ui::DoEvents();
            } catch (const com::Error& e) {
                const std::string message =
                    (step->Line > 0 ? "line " + std::to_string(step->Line) + ": " : "") +
                    Describe(e);
                // In a script any step error ends the session; at the terminal it is reported and
                // the person goes on.
                if (scripted_)
                    Fail(message);
                else
                    terminal_->Report("! " + message + "\n");
            }
            ReportWhatHappened();
        } catch (const ui::UserError& e) {
            // A UserError from a user's step handling also becomes the session's failure.
            Fail(e.what());
        }
    }
    if (terminal_)
        terminal_->WriteReports();
    if (!failure_.empty()) {
        Error(failure_);
        // On a failure before quitting, the add-ins are still disconnected, and any error raised
        // by that is ignored.
        if (!quit_)
            com::IgnoreErrors([&] { Quit(); });
        return 1;
    }
    return 0;
}

}  // namespace officehost
