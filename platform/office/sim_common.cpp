/*
 * Makes small simulated objects through factories that return only their interfaces: a window with
 * a caption, a ribbon control with an id, and an add-in with a program id and GUID. Each of these
 * holds fixed values. The file also counts ribbon invalidations and runs macros registered in the
 * host's macro table.
 */
#include "platform/office/sim_internal.h"

namespace office {
namespace {

class SimWindow final : public SimObject<SimWindow, Window> {
  public:
    explicit SimWindow(std::string caption) : caption_(std::move(caption)) {}
    std::string Caption() override { return caption_; }

  private:
    std::string caption_;
};

class SimRibbonControl final : public SimObject<SimRibbonControl, RibbonControl> {
  public:
    explicit SimRibbonControl(std::string id) : id_(std::move(id)) {}
    std::string Id() override { return id_; }

  private:
    std::string id_;
};

class SimAddIn final : public SimObject<SimAddIn, AddIn> {
  public:
    SimAddIn(std::string progId, std::string guid)
        : progId_(std::move(progId)), guid_(std::move(guid)) {}
    std::string ProgId() override { return progId_; }
    std::string GUID() override { return guid_; }

  private:
    std::string progId_, guid_;
};

}  // namespace

std::shared_ptr<Window> MakeWindow(const std::string& caption) {
    return std::make_shared<SimWindow>(caption);
}

std::shared_ptr<RibbonControl> MakeRibbonControl(const std::string& id) {
    return std::make_shared<SimRibbonControl>(id);
}

std::shared_ptr<AddIn> MakeAddIn(const std::string& progId, const std::string& guid) {
    return std::make_shared<SimAddIn>(progId, guid);
}

void SimulatedRibbonUI::Invalidate() {
    host_->Check("RibbonUI.Invalidate");
    // The count is kept twice: once on this ribbon object and once across the whole host.
    ++invalidations_;
    ++host_->ribbonInvalidations;
}

// Runs a macro the documents hold, recording the call.
Variant RunMacro(HostState& host, const std::string& macroName) {
    host.Check("Application.Run");
    // The name is logged before the lookup, so a call for a missing macro still appears in runLog.
    host.runLog.push_back(macroName);
    auto it = host.macros.find(macroName);
    if (it == host.macros.end())
        com::Raise(1004, host.name,
                   "Cannot run the macro '" + macroName + "'. The macro may not be available.");
    // The macro's own result or error passes straight back to the caller.
    return it->second();
}

}  // namespace office
