// What the four connection classes share: how a host program enters an add-in library.
//
// The host creates the library's `Connect` by its ProgID, raises the connection event on it,
// asks it for the ribbon's customUI and calls the ribbon's callbacks by name, and raises the
// disconnection event when it lets the add-in go. ConnectBase holds the steps every host takes
// alike; each library's `Connect` adds what is its host's own (which application interface it
// keeps, which events it hooks, which command bars carry the menus, how it lets go).
//
// Every member traces a start and an end event ("Connect.<member>") and hands a run-time error
// to HandleError in between, so no error reaches the host.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/object.h"
#include "platform/com/variant.h"
#include "platform/office/host.h"

namespace wiro {

class CTraceLog;

class ConnectBase : public com::Object<ConnectBase, office::AddInConnection,
                                       office::RibbonExtensibility, office::DispatchByName> {
  public:
    // The connection event. Creates a new trace log (in every connect mode), traces the host
    // and the add-in instance and sets the customUI namespace from the host's version; only a
    // start-up connection (connect mode 1) then keeps the host (KeepHost), creates the menu
    // manager and the custom names, sets the library's help file and title, builds the captions
    // and adds the menus (AddMenus). A failing step skips the ones after it.
    void OnConnection(const com::ObjectPtr& application, int32_t connectMode,
                      const std::shared_ptr<office::AddIn>& addInInst,
                      const std::vector<com::Variant>& custom) final;

    // The ribbon: the customUI XML for a ribbon id (the empty text after an error).
    std::string GetCustomUI(const std::string& ribbonId) final {
        return IRibbonExtensibility_GetCustomUI(ribbonId);
    }
    virtual std::string IRibbonExtensibility_GetCustomUI(const std::string& RibbonID) noexcept;
    // The clicked control's id goes to the menu manager's command.
    virtual void RibbonHandler(const com::ObjectPtr& Ctrl) noexcept;
    // Fixed answers: the ribbon XML names none of these, but the interface offers them.
    bool GetEnabled(const com::ObjectPtr&) noexcept { return false; }
    std::string GetLabel(const com::ObjectPtr&) noexcept { return {}; }
    std::string GetScreentip(const com::ObjectPtr&) noexcept { return {}; }
    std::string GetSupertip(const com::ObjectPtr&) noexcept { return {}; }
    // Keeps the ribbon's UI object with the menu manager (which invalidates it) on hosts with a
    // ribbon. Answers Empty.
    com::Variant onLoad(const com::ObjectPtr& ribbon) noexcept;

    // The ribbon's callbacks by name; a member this class does not offer raises 438.
    com::Variant Invoke(const std::string& member, const std::vector<com::Variant>& args) override;

  protected:
    ConnectBase() = default;

    // Keeps the application as the host's own interface and hooks its events; raises type
    // mismatch when the application is not that host's.
    virtual void KeepHost(const com::ObjectPtr& application) = 0;
    // The version of the kept host, as HostVersion reads it (a run-time error when none is
    // kept).
    virtual double KeptHostVersion() = 0;
    // Adds the command-bar menus at start-up when the host's version asks for them.
    virtual void AddMenusAtStartup() {}
    // Whether the connection traces the host's build number (Outlook has none).
    virtual bool TracesBuild() const { return true; }
    // The name = value line RibbonHandler writes with the control's id; empty for none.
    virtual std::string ControlIdTraceName() const { return "Ctrl.ID"; }
    // Whether the class offers onLoad and the four fixed-value callbacks (Outlook does not).
    virtual bool OffersRibbonCallbacks() const { return true; }
    // The customUI XML of this host for the ribbon id; the menu manager must exist.
    virtual std::string RibbonXML(const std::string& RibbonID);

    // The command bar `name` of the application's command-bar collection.
    static std::shared_ptr<office::CommandBar> Bar(const std::shared_ptr<office::CommandBars>& bars,
                                                   const std::string& name);
    // Raises error 91 when the library's menu manager does not exist.
    static void RequireMenuManager();
    // The library's trace log; error 91 before the first connection.
    static CTraceLog& TraceLog();
    // Runs one member: writes the start event `eventName`, runs `body`, hands a run-time error
    // of the body to HandleError, then writes the end event. Never raises.
    static void RunTracedMember(const std::string& eventName,
                                const std::function<void()>& body) noexcept;
    // The disconnection event's shape: the start event and `removeMenus`, whose run-time error
    // goes to HandleError when `reportErrors` (Excel reports none); then, whatever happened,
    // the menu manager is let go, `letGoOfHost` runs and the end event is written.
    static void RunDisconnection(bool reportErrors, const std::function<void()>& removeMenus,
                                 const std::function<void()>& letGoOfHost) noexcept;
    // A weak reference to this object as the receiver `Events` of a host's events.
    template <class Self, class Events>
    std::weak_ptr<Events> EventSink() {
        return std::weak_ptr<Events>(std::static_pointer_cast<Self>(shared_from_this()));
    }
};

}  // namespace wiro
