// Simulated Office hosts: one application object per Office program, implementing the
// interfaces of platform/office/host.h over real files, for officehost and the tests.
//
// Each host has a settable Name, Version and Build (so every version branch of the add-ins
// can be driven), opens real files (see README.md for what is kept where), raises its events
// to the receivers that hooked them, and lets a test make any member fail with a chosen
// error number:
//   auto word = office::SimulatedWord::Create("14.0");
//   word->Faults().FailNext("Document.Save", 4248);   // or the bare member name "Save"
// What the hosts do that a user would see is observable: Excel's cell-edit state and
// Interactive, Word's NormalTemplate.Saved, the macros run by Run, the mails displayed with
// their attachments' bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/office/host.h"
#include "platform/office/mime_mail.h"
#include "platform/office/package.h"

namespace office {

// Planned failures of host members, shared by all objects of one host.
class Faults {
  public:
    // The next call of `member` (after `skip` calls that succeed) raises `number`.
    // `member` is "Interface.Member" ("Document.Save", "DocumentProperties.Add") or the bare
    // member name ("Save"), which matches that member of every object.
    void FailNext(const std::string& member, int32_t number, int skip = 0,
                  std::string description = {});
    // Every call of `member` raises `number` until Clear.
    void FailAlways(const std::string& member, int32_t number, std::string description = {});
    void Clear();
    // Called by every member first; raises the planned error, if any, with `source`.
    void Check(const std::string& member, const std::string& source);
    // Every member called so far, in order, as "Interface.Member".
    const std::vector<std::string>& Calls() const { return calls_; }
    int CountOf(const std::string& member) const;

  private:
    struct Plan {
        int32_t number;
        int skip;
        bool always;
        std::string description;
    };
    std::map<std::string, std::vector<Plan>> plans_;
    std::vector<std::string> calls_;
};

// A mail as the user saw it in its window.
struct DisplayedMail {
    std::string to, subject, body;
    bool modal = false;
    // The name shown (the file's name) and its content when it was attached.
    using Attachment = MimeMail::Attachment;
    std::vector<Attachment> attachments;
    // The message the mail was read from, which Send writes back with what changed (none for
    // a new mail).
    std::shared_ptr<const std::string> source = nullptr;
};

// What the four hosts share.
struct HostState {
    std::string name, version, build;
    std::string userName;  // the Author of new documents
    office::Faults faults;
    std::map<std::string, std::function<Variant()>> macros;
    std::vector<std::string> runLog;
    std::vector<std::string> escapedErrors;  // errors event receivers let through to the host
    std::map<std::string, int> newNameCounter;
    std::vector<DisplayedMail> displayedMails;
    std::string outboxFolder;            // Outlook: where Send puts each mail
    std::vector<std::string> sentFiles;  // Outlook: the files Send wrote, in order
    int ribbonInvalidations = 0;
    int commandBarChanges = 0;  // controls added, deleted or renamed on any command bar
    // The buttons added to any command bar: a click reaches every button with the same tag, so
    // one event receiver serves a menu entry shown on several bars.
    std::vector<std::weak_ptr<CommandBarControl>> addedButtons;
    // Runs when a save has put its new file in place at `path`, before the save returns.
    std::function<void(const std::string& path)> afterSave;

    void Check(const std::string& member) { faults.Check(member, name); }
    void AfterSave(const std::string& path) {
        if (afterSave)
            afterSave(path);
    }
};

// The test and driver side of a simulated host.
class SimulatedHost {
  public:
    office::Faults& Faults() { return state_->faults; }
    void SetName(const std::string& name) { state_->name = name; }
    void SetVersion(const std::string& version) { state_->version = version; }
    void SetBuild(const std::string& build) { state_->build = build; }
    void SetUserName(const std::string& user) { state_->userName = user; }
    // A macro that the open documents hold, run by Run.
    void AddMacro(const std::string& name, std::function<Variant()> body) {
        state_->macros[name] = std::move(body);
    }
    // Every name passed to Run, in order, whether the macro existed or not.
    const std::vector<std::string>& RunLog() const { return state_->runLog; }
    // The errors that event receivers let escape into the host (none, when they behave).
    const std::vector<std::string>& EscapedErrors() const { return state_->escapedErrors; }
    // Runs `hook` whenever a save of this host (a document's, a mail item's) has renamed its
    // new file into place, before the save returns: what another program does in that instant.
    void AfterEverySave(std::function<void(const std::string& path)> hook) {
        state_->afterSave = std::move(hook);
    }
    const std::shared_ptr<HostState>& State() const { return state_; }

  protected:
    explicit SimulatedHost(std::shared_ptr<HostState> state) : state_(std::move(state)) {}
    std::shared_ptr<HostState> state_;
};

class SimCommandBars;
class SimDocumentList;
template <class D>
class SimDocuments;
class SimWordDocument;
class SimWorkbook;
class SimPresentation;

// A document window, as the events hand it.
std::shared_ptr<Window> MakeWindow(const std::string& caption);

// The ribbon UI object a host hands to an add-in's onLoad; counts the invalidations.
class SimulatedRibbonUI final : public com::Object<SimulatedRibbonUI, RibbonUI> {
  public:
    explicit SimulatedRibbonUI(std::shared_ptr<HostState> host) : host_(std::move(host)) {}
    void Invalidate() override;
    int Invalidations() const { return invalidations_; }

  private:
    std::shared_ptr<HostState> host_;
    int invalidations_ = 0;
};

// A ribbon control as the ribbon hands it to a callback.
std::shared_ptr<RibbonControl> MakeRibbonControl(const std::string& id);
// The add-in instance a host hands to OnConnection.
std::shared_ptr<AddIn> MakeAddIn(const std::string& progId, const std::string& guid);

// Finds a command-bar control by its path of ids below a bar, for tests:
// FindControl(bars, "Worksheet Menu Bar", {30002, 18}) is Excel's File > New.
std::shared_ptr<CommandBarControl> FindControl(const std::shared_ptr<CommandBars>& bars,
                                               const std::string& bar, std::vector<int32_t> ids);
// Clicks a command-bar button as the user would: raises its Click event.
void ClickButton(const std::shared_ptr<CommandBarControl>& button);

// ---- Word --------------------------------------------------------------------------------

class SimulatedWord final : public com::Object<SimulatedWord, WordApplication>,
                            public SimulatedHost {
  public:
    static std::shared_ptr<SimulatedWord> Create(const std::string& version = "16.0");
    explicit SimulatedWord(std::shared_ptr<HostState> state);
    std::shared_ptr<void> QueryInterface(const com::GUID& iid) override;

    std::string Name() override;
    std::string Version() override;
    std::string Build() override;
    Variant Run(const std::string& macroName) override;
    std::shared_ptr<office::Documents> Documents() override;
    std::shared_ptr<WordDocument> ActiveDocument() override;
    bool Visible() override;
    void SetVisible(bool visible) override;
    std::shared_ptr<Template> NormalTemplate() override;
    std::shared_ptr<office::CommandBars> CommandBars() override;
    int32_t Advise(std::weak_ptr<WordApplicationEvents> sink) override;
    void Unadvise(int32_t cookie) override;

    // A new e-mail message composed in Word (Kind 2); raises NewDocument.
    std::shared_ptr<WordDocument> NewMailDocument();
    // Makes the document's window the active one; raises WindowActivate and DocumentChange.
    void ActivateWindow(const std::shared_ptr<WordDocument>& doc);

    // Used by the documents.
    void DocumentAdded(const std::shared_ptr<SimWordDocument>& doc);
    void DocumentClosing(const std::shared_ptr<SimWordDocument>& doc);
    bool DocumentSaving(const std::shared_ptr<SimWordDocument>& doc, bool saveAs);

  private:
    std::shared_ptr<SimDocuments<SimWordDocument>> documents_;
    std::shared_ptr<SimCommandBars> bars_;
    std::shared_ptr<Template> normal_;
    bool visible_ = true;
    struct Sinks;
    std::shared_ptr<Sinks> sinks_;
};

// ---- Excel -------------------------------------------------------------------------------

class SimulatedExcel final : public com::Object<SimulatedExcel, ExcelApplication>,
                             public SimulatedHost {
  public:
    static std::shared_ptr<SimulatedExcel> Create(const std::string& version = "16.0");
    explicit SimulatedExcel(std::shared_ptr<HostState> state);
    std::shared_ptr<void> QueryInterface(const com::GUID& iid) override;

    std::string Name() override;
    std::string Version() override;
    std::string Build() override;
    Variant Run(const std::string& macroName) override;
    std::shared_ptr<office::Workbooks> Workbooks() override;
    std::shared_ptr<Workbook> ActiveWorkbook() override;
    std::shared_ptr<office::CommandBars> CommandBars() override;
    bool Interactive() override;
    void SetInteractive(bool interactive) override;
    int32_t Advise(std::weak_ptr<ExcelApplicationEvents> sink) override;
    void Unadvise(int32_t cookie) override;

    // The user starts or ends editing a cell: Excel disables File > New meanwhile.
    void SetCellEditing(bool editing);
    bool CellEditing() const { return cellEditing_; }
    // Every value Interactive was set to, in order.
    const std::vector<bool>& InteractiveLog() const { return interactiveLog_; }
    void ActivateWindow(const std::shared_ptr<Workbook>& workbook);

    void DocumentClosing(const SimWorkbook* workbook);

  private:
    std::shared_ptr<SimDocuments<SimWorkbook>> workbooks_;
    std::shared_ptr<SimCommandBars> bars_;
    bool interactive_ = true;
    bool cellEditing_ = false;
    std::vector<bool> interactiveLog_;
    struct Sinks;
    std::shared_ptr<Sinks> sinks_;
};

// ---- PowerPoint --------------------------------------------------------------------------

class SimulatedPowerPoint final : public com::Object<SimulatedPowerPoint, PowerPointApplication>,
                                  public SimulatedHost {
  public:
    static std::shared_ptr<SimulatedPowerPoint> Create(const std::string& version = "16.0");
    explicit SimulatedPowerPoint(std::shared_ptr<HostState> state);
    std::shared_ptr<void> QueryInterface(const com::GUID& iid) override;

    std::string Name() override;
    std::string Version() override;
    std::string Build() override;
    Variant Run(const std::string& macroName) override;
    std::shared_ptr<office::Presentations> Presentations() override;
    std::shared_ptr<Presentation> ActivePresentation() override;
    std::shared_ptr<office::CommandBars> CommandBars() override;
    int32_t Advise(std::weak_ptr<PowerPointApplicationEvents> sink) override;
    void Unadvise(int32_t cookie) override;

    // Activates a window showing `pres` (null: a window without a presentation).
    void ActivateWindow(const std::shared_ptr<Presentation>& pres, const std::string& caption);

    void DocumentClosing(const std::shared_ptr<SimPresentation>& pres);

  private:
    std::shared_ptr<SimDocuments<SimPresentation>> presentations_;
    std::shared_ptr<SimCommandBars> bars_;
    struct Sinks;
    std::shared_ptr<Sinks> sinks_;
};

// ---- Outlook -----------------------------------------------------------------------------

class SimulatedOutlook final : public com::Object<SimulatedOutlook, OutlookApplication>,
                               public SimulatedHost {
  public:
    static std::shared_ptr<SimulatedOutlook> Create(const std::string& version = "16.0");
    explicit SimulatedOutlook(std::shared_ptr<HostState> state);
    std::shared_ptr<void> QueryInterface(const com::GUID& iid) override;

    std::string Name() override;
    std::string Version() override;
    std::string Build() override;                        // raises 438, as Outlook has no Build
    Variant Run(const std::string& macroName) override;  // raises 438
    std::shared_ptr<office::Inspectors> Inspectors() override;
    std::shared_ptr<Inspector> ActiveInspector() override;
    std::shared_ptr<OutlookItem> CreateItem(int32_t itemType) override;

    // An item of another class than mail (an appointment 26, a contact 40).
    std::shared_ptr<OutlookItem> CreateOtherItem(int32_t itemClass, const std::string& subject);
    // Opens an inspector on `item` and makes it the active one; raises NewInspector.
    std::shared_ptr<Inspector> OpenInspector(const std::shared_ptr<OutlookItem>& item,
                                             bool isWordMail = false);
    void CloseInspector(const std::shared_ptr<Inspector>& inspector);
    // Opens a mail message file (MIME) as a mail item in a new inspector (NewInspector); a
    // file that is no mail message raises 5792.
    std::shared_ptr<Inspector> OpenMailFile(const std::string& path);
    // The mails shown by Display, in order, as they were when shown.
    const std::vector<DisplayedMail>& DisplayedMails() const { return state_->displayedMails; }
    // The folder where the mail window's Send puts each mail as a MIME file (made when the
    // first mail is sent): by default "vantora/outlook/Outbox" in the user's XDG data folder.
    const std::string& OutboxFolder() const { return state_->outboxFolder; }
    void SetOutboxFolder(const std::string& folder) { state_->outboxFolder = folder; }
    // The files Send wrote, in order.
    const std::vector<std::string>& SentFiles() const { return state_->sentFiles; }

  private:
    std::shared_ptr<class SimInspectors> inspectors_;
};

// The class id under which the simulated Outlook is created by its ProgID.
inline constexpr com::GUID kOutlookClassId =
    com::GUID::Literal("{6C1E2A01-5D0B-4E55-9F21-0A11C0DE0100}");
// The open command of the mailto protocol that installing Outlook writes.
inline constexpr const char* kOutlookMailtoCommand = "\"OUTLOOK.EXE\" -c IPM.Note /m \"%1\"";
// Installs `outlook`: makes it what programs reach by the class name "Outlook.Application" (the
// running Outlook, GetActiveObject, when `running`, and in any case what creating the class
// gives, so that a test sees every mail composed through it), and makes it the default mail
// program: the default value of HKEY_CURRENT_USER\Software\Classes\mailto\shell\open\command
// becomes kOutlookMailtoCommand. Raises when that value cannot be written. The process offers
// Outlook from then until it removes it or ends.
void RegisterOutlook(const std::shared_ptr<SimulatedOutlook>& outlook, bool running = true);
// Removes the class, and the mailto command when it is still the one installed and no other
// process on the registry store still offers Outlook (those processes share the command).
void UnregisterOutlook();

}  // namespace office
