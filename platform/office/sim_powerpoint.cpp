/*
 * Simulates a PowerPoint application whose calls all share one HostState. Create builds that state
 * and the app, then a Presentations collection whose factory makes each SimPresentation with a
 * weak link back to the app, and command bars holding one menu bar. Most Application members pass
 * a name to Check before they return. Window activation and closing reach advised sinks through
 * one event source, and closing also drops the presentation from the collection.
 */
#include "platform/office/sim_internal.h"

namespace office {

// The application's event source, made once in the constructor, so that Advise, Unadvise and every
// Raise share the same list of sinks.
struct SimulatedPowerPoint::Sinks {
    EventSource<PowerPointApplicationEvents> events;
};

std::shared_ptr<SimulatedPowerPoint> SimulatedPowerPoint::Create(const std::string& version) {
    auto state = std::make_shared<HostState>();
    state->name = kPowerPointName;
    state->version = version;
    state->build = version + ".4266";
    auto ppt = std::make_shared<SimulatedPowerPoint>(state);
    // Weak, so a presentation does not keep the app alive; Close then locks it and skips the close
    // event once the app is gone.
    std::weak_ptr<SimulatedPowerPoint> weak = ppt;
    ppt->presentations_ = std::make_shared<SimDocuments<SimPresentation>>(
        state, "Presentations", "Presentation",
        [state, weak] { return std::make_shared<SimPresentation>(state, weak); }, nullptr);
    ppt->bars_ = std::make_shared<SimCommandBars>(state);
    ppt->bars_->AddMenuBar("Menu Bar");
    return ppt;
}

SimulatedPowerPoint::SimulatedPowerPoint(std::shared_ptr<HostState> state)
    : SimulatedHost(std::move(state)), sinks_(std::make_shared<Sinks>()) {}

std::shared_ptr<void> SimulatedPowerPoint::QueryInterface(const com::GUID& iid) {
    if (iid == Application::IID)
        return std::shared_ptr<Application>(shared_from_this(), this);
    return com::Object<SimulatedPowerPoint, PowerPointApplication>::QueryInterface(iid);
}

std::string SimulatedPowerPoint::Name() {
    return state_->Check("Application.Name"), state_->name;
}
std::string SimulatedPowerPoint::Version() {
    return state_->Check("Application.Version"), state_->version;
}
std::string SimulatedPowerPoint::Build() {
    return state_->Check("Application.Build"), state_->build;
}
Variant SimulatedPowerPoint::Run(const std::string& macroName) {
    return RunMacro(*state_, macroName);
}
std::shared_ptr<office::Presentations> SimulatedPowerPoint::Presentations() {
    return state_->Check("Application.Presentations"), presentations_;
}

// Raises instead of returning null when the collection has no active presentation.
std::shared_ptr<Presentation> SimulatedPowerPoint::ActivePresentation() {
    state_->Check("Application.ActivePresentation");
    auto p = presentations_->Active();
    if (!p)
        com::Raise(com::kObjectVariableNotSet, state_->name,
                   "PowerPoint has no active presentation.");
    return p;
}

std::shared_ptr<office::CommandBars> SimulatedPowerPoint::CommandBars() {
    return state_->Check("Application.CommandBars"), bars_;
}
int32_t SimulatedPowerPoint::Advise(std::weak_ptr<PowerPointApplicationEvents> sink) {
    return sinks_->events.Advise(std::move(sink));
}
void SimulatedPowerPoint::Unadvise(int32_t cookie) {
    sinks_->events.Unadvise(cookie);
}

// A null pres activates nothing and sends WindowActivate with a null presentation. A pres that is
// not in the collection raises before any event is sent.
void SimulatedPowerPoint::ActivateWindow(const std::shared_ptr<Presentation>& pres,
                                         const std::string& caption) {
    std::shared_ptr<Presentation> p;
    if (pres) {
        auto sp = presentations_->Find(pres.get());
        if (!sp)
            com::Raise(com::kInvalidProcedureCall, state_->name, "The presentation is not open.");
        presentations_->Activate(sp);
        p = sp;
    }
    auto window = MakeWindow(caption);
    sinks_->events.Raise(*state_,
                         [&](PowerPointApplicationEvents& s) { s.WindowActivate(p, window); });
}

void SimulatedPowerPoint::DocumentClosing(const std::shared_ptr<SimPresentation>& pres) {
    // The close event goes out before Remove, so sinks still find the presentation in
    // Presentations while they handle it.
    std::shared_ptr<Presentation> p = pres;
    sinks_->events.Raise(*state_, [&](PowerPointApplicationEvents& s) { s.PresentationClose(p); });
    presentations_->Remove(pres.get());
}

void SimPresentation::Close() {
    Check("Close");
    // Without a live app there is no event and no removal; the presentation is only marked closed.
    if (auto app = app_.lock())
        app->DocumentClosing(std::static_pointer_cast<SimPresentation>(shared_from_this()));
    closed_ = true;
}

bool SimPresentation::WantsPackage(const std::string& dest, std::optional<int32_t> format) {
    // An explicit format wins over the name, so ppSaveAsPresentation with dest "a.pptx" still
    // gives false. No format, or one not listed, falls back to dest's extension.
    if (format) {
        switch (*format) {
            case ppSaveAsPresentation:
                return false;
            case ppSaveAsOpenXMLPresentation:
            case ppSaveAsOpenXMLPresentationMacroEnabled:
                return true;
            default:
                break;  // the default format: as the name says
        }
    }
    return IsPackageExtension(LowerExtension(dest));
}

std::string SimPresentation::DefaultExtension(std::optional<int32_t> format) {
    // Only the macro-enabled format gives ".pptm"; no format or any other gives ".pptx".
    return format && *format == ppSaveAsOpenXMLPresentationMacroEnabled ? ".pptm" : ".pptx";
}

}  // namespace office
