/*
 * Implements the connection steps that every host shares, on top of three globals: the trace log,
 * the menu manager and the custom names. OnConnection creates a new trace log, traces the host and
 * the add-in, and picks the customUI namespace. Only on a start-up connection does it then create
 * the menu manager and the custom names and build the menus. Each ribbon callback runs through
 * RunTracedMember, which writes the start and end events around it and sends any error to
 * HandleError. A callback made before start-up has created the menu manager fails with error 91
 * inside that wrapper, so the host never sees it.
 */
#include "Connection/ConnectBase.h"

#include "Commands/CAddInMenus.h"
#include "Common/CCustomNames.h"
#include "Common/CTraceLog.h"
#include "Common/ErrorHandling.h"
#include "Common/Globals.h"
#include "Common/HostAccess.h"
#include "platform/com/error.h"
#include "platform/ui/form.h"

namespace wiro {
namespace {

const std::string kOnConnection = "Connect.AddinInstance_OnConnection";

// An object a member is called on must be there: late-bound calls on nothing fail with 91.
template <class P>
const P& Required(const P& object) {
    // A null pointer, or a query that found no such interface, ends here with 91 instead of a
    // crash on the next call.
    if (!object)
        com::Raise(com::kObjectVariableNotSet);
    return object;
}

// The library title: "Vantora for MS Office" with the product's custom name in place of every
// "Vantora".
std::string LibraryTitle() {
    const std::string product = g_oCustomNames->GetCustomName("Vantora");
    std::string title = "Vantora for MS Office";
    const std::string word = "Vantora";
    // Searching on past the inserted name lets a custom name that itself contains "Vantora" be
    // inserted without being found and replaced again. For example, "Vantora Pro" gives "Vantora
    // Pro for MS Office" after one replacement.
    for (size_t at = title.find(word); at != std::string::npos;
         at = title.find(word, at + product.size())) {
        title.replace(at, word.size(), product);
    }
    return title;
}

std::string ControlId(const com::ObjectPtr& ctrl) {
    // A control that is not a ribbon control makes the query answer null, which also raises 91.
    return Required(com::Query<office::RibbonControl>(Required(ctrl)))->Id();
}

com::ObjectPtr ObjectArgument(const std::vector<com::Variant>& args) {
    // No argument raises invalid procedure call, and a non-object first argument raises type
    // mismatch, before any member runs.
    if (args.empty())
        com::Raise(com::kInvalidProcedureCall);
    if (!args[0].IsObject())
        com::Raise(com::kTypeMismatch);
    return args[0].AsObject();
}

}  // namespace

void ConnectBase::RunTracedMember(const std::string& eventName,
                                  const std::function<void()>& body) noexcept {
    try {
        // The start event is inside the try: with no trace log, the body never runs and
        // HandleError gets the 91.
        TraceLog().WriteEventStart(eventName);
        body();
    } catch (...) {
        HandleError();
    }
    // Only a nesting level past its limit can fail here; the host must not see it.
    com::IgnoreErrors([&] { TraceLog().WriteEventEnd(eventName); });
}

void ConnectBase::OnConnection(const com::ObjectPtr& application, int32_t connectMode,
                               const std::shared_ptr<office::AddIn>& addInInst,
                               const std::vector<com::Variant>& /*custom*/) {
    try {
        // This must come first, because every later step and the end event write to this log; each
        // connection replaces the previous one.
        g_oTraceLog = std::make_shared<CTraceLog>();
        g_oTraceLog->WriteEventStart(kOnConnection);

        auto host = com::Query<office::Application>(Required(application));
        if (!host)
            com::Raise(com::kMethodNotSupported);
        const std::string version = host->Version();
        g_oTraceLog->WriteVariable("Application Name", host->Name());
        g_oTraceLog->WriteVariable("Application Version", version);
        if (TracesBuild())
            g_oTraceLog->WriteVariable("Application Build", host->Build());
        g_oTraceLog->WriteVariable("ConnectMode", connectMode);
        g_oTraceLog->WriteVariable("AddinInst.ProgId", Required(addInInst)->ProgId());
        g_oTraceLog->WriteVariable("AddinInst.Guid", addInInst->GUID());

        // HostVersion of "16.0" gives 16, which selects the 2009 namespace; "12.0" gives 12, which
        // selects the 2006 one.
        g_sCustomUINamespace = HostVersion(version) >= 14 ? kCustomUI2009 : kCustomUI2006;

        if (connectMode == office::AddInConnection::ext_cm_Startup) {
            KeepHost(application);
            g_oAddInMenus = std::make_shared<CAddInMenus>();
            g_oAddInMenus->set_Application(host);
            // The custom names must exist before LibraryTitle, which reads them two steps later.
            g_oCustomNames = std::make_shared<CCustomNames>();
            ui::SetDefaultHelpFile(AppHelpFile());
            SetAppTitle(LibraryTitle());
            g_oAddInMenus->SetUICaptions();
            AddMenusAtStartup();
        }
    } catch (...) {
        HandleError();
    }
    // The end event is written even after a failed step, so each start event has its end.
    com::IgnoreErrors([&] { TraceLog().WriteEventEnd(kOnConnection); });
}

void ConnectBase::RunDisconnection(bool reportErrors, const std::function<void()>& removeMenus,
                                   const std::function<void()>& letGoOfHost) noexcept {
    const std::string event = "Connect.AddinInstance_OnDisconnection";
    try {
        TraceLog().WriteEventStart(event);
        removeMenus();
    } catch (...) {
        if (reportErrors)
            HandleError();
    }
    // The menu manager is released even when removing the menus failed, and before the host is let
    // go.
    g_oAddInMenus.reset();
    letGoOfHost();
    com::IgnoreErrors([&] { TraceLog().WriteEventEnd(event); });
}

std::string ConnectBase::RibbonXML(const std::string& /*RibbonID*/) {
    RequireMenuManager();
    return g_oAddInMenus->GetOfficeRibbonXML();
}

std::string ConnectBase::IRibbonExtensibility_GetCustomUI(const std::string& RibbonID) noexcept {
    std::string xml;
    RunTracedMember("Connect.IRibbonExtensibility_GetCustomUI", [&] { xml = RibbonXML(RibbonID); });
    return xml;
}

void ConnectBase::RibbonHandler(const com::ObjectPtr& Ctrl) noexcept {
    RunTracedMember("Connect.RibbonHandler", [&] {
        const std::string id = ControlId(Ctrl);
        if (const std::string name = ControlIdTraceName(); !name.empty())
            TraceLog().WriteVariable(name, id);
        RequireMenuManager();
        g_oAddInMenus->RibbonHandler2(id);
    });
}

com::Variant ConnectBase::onLoad(const com::ObjectPtr& ribbon) noexcept {
    RunTracedMember("Connect.onLoad", [&] {
        // Hosts up to version 11 have no ribbon, so their UI object is not kept.
        if (KeptHostVersion() > 11) {
            RequireMenuManager();
            g_oAddInMenus->set_rbnRibbonUI(com::Query<office::RibbonUI>(ribbon));
        }
    });
    return {};
}

com::Variant ConnectBase::Invoke(const std::string& member, const std::vector<com::Variant>& args) {
    if (member == "IRibbonExtensibility_GetCustomUI" || member == "GetCustomUI")
        return IRibbonExtensibility_GetCustomUI(args.empty() ? std::string() : com::CStr(args[0]));
    if (member == "RibbonHandler") {
        RibbonHandler(ObjectArgument(args));
        return {};
    }
    if (OffersRibbonCallbacks()) {
        if (member == "onLoad")
            return onLoad(ObjectArgument(args));
        if (member == "GetEnabled")
            return GetEnabled(ObjectArgument(args));
        if (member == "GetLabel")
            return GetLabel(ObjectArgument(args));
        if (member == "GetScreentip")
            return GetScreentip(ObjectArgument(args));
        if (member == "GetSupertip")
            return GetSupertip(ObjectArgument(args));
    }
    // This is reached for any unknown name, and for the callbacks of a class that does not offer
    // them.
    com::Raise(com::kMethodNotSupported, "Connect");
}

std::shared_ptr<office::CommandBar> ConnectBase::Bar(
    const std::shared_ptr<office::CommandBars>& bars, const std::string& name) {
    return Required(bars)->Item(name);
}

void ConnectBase::RequireMenuManager() {
    Required(g_oAddInMenus);
}

CTraceLog& ConnectBase::TraceLog() {
    return *Required(g_oTraceLog);
}

}  // namespace wiro
