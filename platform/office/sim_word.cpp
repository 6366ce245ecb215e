/*
 * Simulates Word's application object over one shared HostState: Create wires a document
 * collection, command bars and a Normal template to that state, and the documents report back
 * through weak links so that adding, closing and saving raise the application's events. Each
 * property of the application and the template calls the state's Check first, so a planned fault
 * raises before any value is read or changed. Events reach the receivers registered by Advise in a
 * fixed order for each action. The Normal template's Saved flag is tied to the host's command-bar
 * change counter.
 */
#include "platform/office/errors.h"
#include "platform/office/sim_internal.h"

namespace office {
namespace {

class SimTemplate final : public SimObject<SimTemplate, Template> {
  public:
    explicit SimTemplate(std::shared_ptr<HostState> host) : host_(std::move(host)) {}
    // Word keeps menu customisations in the Normal template: a change to any command bar since
    // the flag was last set makes the template unsaved.
    bool Saved() override {
        host_->Check("Template.Saved");
        // True only when the flag was set and no command bar changed since then: SetSaved(true) at
        // commandBarChanges 3 stores 3, and one added control makes the counter 4, so Saved turns
        // false without any call here.
        return saved_ && savedAt_ == host_->commandBarChanges;
    }
    void SetSaved(bool saved) override {
        host_->Check("Template.Saved");
        saved_ = saved;
        // Recording the counter lets SetSaved(true) clear that staleness; SetSaved(false) reads
        // false whatever the counter does.
        savedAt_ = host_->commandBarChanges;
    }

  private:
    std::shared_ptr<HostState> host_;
    // Starts saved, matched against a counter value of 0.
    bool saved_ = true;
    int savedAt_ = 0;
};

}  // namespace

struct SimulatedWord::Sinks {
    EventSource<WordApplicationEvents> events;
};

std::shared_ptr<SimulatedWord> SimulatedWord::Create(const std::string& version) {
    auto state = std::make_shared<HostState>();
    state->name = kWordName;
    state->version = version;
    // The build is the version with a fixed suffix: Create("14.0") gives "14.0.4266".
    state->build = version + ".4266";
    auto word = std::make_shared<SimulatedWord>(state);
    // The documents' factory and callback hold the application only weakly, since the application
    // owns documents_ and a strong capture would keep both alive.
    std::weak_ptr<SimulatedWord> weak = word;
    word->documents_ = std::make_shared<SimDocuments<SimWordDocument>>(
        state, "Documents", "Document",
        [state, weak] { return std::make_shared<SimWordDocument>(state, weak); },
        [weak](const std::shared_ptr<SimWordDocument>& d, bool isNew) {
            // Only a newly made document raises NewDocument, and nothing is raised once the
            // application is gone.
            if (auto w = weak.lock(); w && isNew)
                w->DocumentAdded(d);
        });
    word->bars_ = std::make_shared<SimCommandBars>(state);
    word->bars_->AddMenuBar("Menu Bar");
    word->normal_ = std::make_shared<SimTemplate>(state);
    return word;
}

SimulatedWord::SimulatedWord(std::shared_ptr<HostState> state)
    : SimulatedHost(std::move(state)), sinks_(std::make_shared<Sinks>()) {}

std::shared_ptr<void> SimulatedWord::QueryInterface(const com::GUID& iid) {
    // Application is answered with an aliasing pointer that shares ownership of this object but
    // points at its Application base; every other interface goes to the base lookup.
    if (iid == Application::IID)
        return std::shared_ptr<Application>(shared_from_this(), this);
    return com::Object<SimulatedWord, WordApplication>::QueryInterface(iid);
}

std::string SimulatedWord::Name() {
    // The comma operator runs Check first, so a planned fault raises before the name is returned;
    // the properties below follow the same pattern.
    return state_->Check("Application.Name"), state_->name;
}
std::string SimulatedWord::Version() {
    return state_->Check("Application.Version"), state_->version;
}
std::string SimulatedWord::Build() {
    return state_->Check("Application.Build"), state_->build;
}
Variant SimulatedWord::Run(const std::string& macroName) {
    return RunMacro(*state_, macroName);
}
std::shared_ptr<office::Documents> SimulatedWord::Documents() {
    return state_->Check("Application.Documents"), documents_;
}

std::shared_ptr<WordDocument> SimulatedWord::ActiveDocument() {
    state_->Check("Application.ActiveDocument");
    auto d = documents_->Active();
    // With no active document Word raises kNoDocumentOpen instead of returning null.
    if (!d)
        com::Raise(kNoDocumentOpen, state_->name,
                   "This command is not available because no document is open.");
    return d;
}

bool SimulatedWord::Visible() {
    return state_->Check("Application.Visible"), visible_;
}
void SimulatedWord::SetVisible(bool visible) {
    state_->Check("Application.Visible"), visible_ = visible;
}
std::shared_ptr<Template> SimulatedWord::NormalTemplate() {
    return state_->Check("Application.NormalTemplate"), normal_;
}
std::shared_ptr<office::CommandBars> SimulatedWord::CommandBars() {
    return state_->Check("Application.CommandBars"), bars_;
}
int32_t SimulatedWord::Advise(std::weak_ptr<WordApplicationEvents> sink) {
    return sinks_->events.Advise(std::move(sink));
}
void SimulatedWord::Unadvise(int32_t cookie) {
    sinks_->events.Unadvise(cookie);
}

std::shared_ptr<WordDocument> SimulatedWord::NewMailDocument() {
    // Adds through the collection, so the add callback set up in Create raises NewDocument.
    return documents_->AddNew(wdDocumentEmail);
}

void SimulatedWord::ActivateWindow(const std::shared_ptr<WordDocument>& doc) {
    // Find matches by object identity among the open documents; a closed or foreign document
    // raises kInvalidProcedureCall.
    auto d = documents_->Find(doc.get());
    if (!d)
        com::Raise(com::kInvalidProcedureCall, state_->name, "The document is not open.");
    documents_->Activate(d);
    auto window = MakeWindow(d->NameOf());
    // Receivers get WindowActivate with a window captioned by the document's name, then
    // DocumentChange; the document is already active when both run.
    sinks_->events.Raise(*state_, [&](WordApplicationEvents& s) { s.WindowActivate(d, window); });
    sinks_->events.Raise(*state_, [&](WordApplicationEvents& s) { s.DocumentChange(); });
}

void SimulatedWord::DocumentAdded(const std::shared_ptr<SimWordDocument>& doc) {
    std::shared_ptr<WordDocument> d = doc;
    sinks_->events.Raise(*state_, [&](WordApplicationEvents& s) { s.NewDocument(d); });
}

void SimulatedWord::DocumentClosing(const std::shared_ptr<SimWordDocument>& doc) {
    std::shared_ptr<WordDocument> d = doc;
    bool cancel = false;
    // Receivers hear of the close while the document is still in the collection.
    sinks_->events.Raise(*state_,
                         [&](WordApplicationEvents& s) { s.DocumentBeforeClose(d, cancel); });
    documents_->Remove(doc.get());
    // DocumentChange follows only when another document is active after the removal; closing the
    // last one raises nothing more.
    if (documents_->Active())
        sinks_->events.Raise(*state_, [&](WordApplicationEvents& s) { s.DocumentChange(); });
}

bool SimulatedWord::DocumentSaving(const std::shared_ptr<SimWordDocument>& doc, bool saveAs) {
    std::shared_ptr<WordDocument> d = doc;
    // The UI flag starts as saveAs and receivers may change it or set cancel; a set cancel makes
    // this return false.
    bool ui = saveAs, cancel = false;
    sinks_->events.Raise(*state_,
                         [&](WordApplicationEvents& s) { s.DocumentBeforeSave(d, ui, cancel); });
    return !cancel;
}

void SimWordDocument::Close() {
    // Check comes first, so a planned Close fault leaves the document open and raises no event.
    Check("Close");
    auto self = std::static_pointer_cast<SimWordDocument>(shared_from_this());
    if (auto app = app_.lock())
        app->DocumentClosing(self);
    // Marked closed after the application has removed it and raised its events; without a living
    // application only the flag changes.
    closed_ = true;
}

bool SimWordDocument::BeforeSave(bool saveAs) {
    auto app = app_.lock();
    // A document whose application is gone saves without asking anyone.
    return !app || app->DocumentSaving(
                       std::static_pointer_cast<SimWordDocument>(shared_from_this()), saveAs);
}

bool SimWordDocument::WantsPackage(const std::string& dest, std::optional<int32_t> format) {
    // An explicit format decides for the binary and the XML formats; no format, or any other one,
    // falls back to the destination's extension.
    if (format) {
        switch (*format) {
            case wdFormatDocument:
                return false;
            case wdFormatXMLDocument:
            case wdFormatXMLDocumentMacroEnabled:
            case wdFormatDocumentDefault:
                return true;
            default:
                break;
        }
    }
    return IsPackageExtension(LowerExtension(dest));
}

std::string SimWordDocument::DefaultExtension(std::optional<int32_t> format) {
    // Only the macro-enabled format gives .docm; every other format, and none, gives .docx.
    return format && *format == wdFormatXMLDocumentMacroEnabled ? ".docm" : ".docx";
}

}  // namespace office
