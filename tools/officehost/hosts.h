// The four Office programs as officehost plays them: a simulated host of platform/office and
// the person's doings on it (opening, activating and closing documents, Excel's cell edit), with
// the host events each one raises.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/com/object.h"
#include "platform/office/simulated.h"

namespace officehost {

class Host {
  public:
    virtual ~Host() = default;
    // "Excel", "Word", "PowerPoint", "Outlook": the host's name in the add-in registration.
    virtual std::string RegistryName() const = 0;
    virtual com::ObjectPtr Application() = 0;
    virtual office::SimulatedHost& Simulated() = 0;
    // The ribbon the person sees now (Outlook: the active mail inspector's or the main
    // window's).
    virtual std::string CurrentRibbonId() = 0;
    // The command bars of the window in front and the names of its menu bars.
    virtual std::shared_ptr<office::CommandBars> CurrentCommandBars() = 0;
    virtual std::vector<std::string> MenuBarNames() = 0;
    // Opens a file in a new window that becomes the active one.
    virtual void Open(const std::string& path) = 0;
    // Makes the window of the named document active; closes the named document.
    virtual void Activate(const std::string& name) = 0;
    virtual void Close(const std::string& name) = 0;
    // The document in front (Outlook has none: its items keep no document properties).
    virtual std::shared_ptr<office::Document> ActiveDocument() = 0;
    // The open documents (Outlook: the open items' subjects) and the active one's index.
    virtual std::vector<std::string> Windows(int& active) = 0;
    // Excel only: the person starts or ends editing a cell.
    virtual void EditCell(bool editing);
    // Outlook itself; null for the other hosts.
    virtual std::shared_ptr<office::SimulatedOutlook> Outlook() { return nullptr; }
};

// The host named "excel", "word", "powerpoint" or "outlook" (any letter case) at a version;
// null for another name.
std::unique_ptr<Host> MakeHost(const std::string& name, const std::string& version);

}  // namespace officehost
