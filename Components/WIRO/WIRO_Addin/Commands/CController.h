// CController: the automation class of every add-in library. A macro or another program creates
// it (ProgID: the library's name, ".CController") and calls one of its methods to run a save
// command as the menus and the ribbon do, traced under the event name "Custom".
#pragma once

#include <string>

#include "platform/com/guid.h"
#include "platform/com/inproc_server.h"
#include "platform/com/object.h"

namespace wiro {

class _CController : public virtual com::IUnknown {
  public:
    static constexpr com::GUID IID = com::GUID::Literal("{0E4C2B7D-6A31-4F58-8D92-3B7E5A1C9F42}");
    virtual void SaveAsAssignement() = 0;
    virtual void SaveGateDoc() = 0;
    virtual void SaveRelatedDoc() = 0;
};

// Stateless. Each method runs its save command of g_oAddInMenus; an error that comes back
// (mainly: the library has no menu manager, as Office did not load it at start-up) is shown in
// a plain box titled "VantoraVEZivire" and goes no further.
class CController : public com::Object<CController, _CController> {
  public:
    void SaveAsAssignement() override;
    void SaveGateDoc() override;
    void SaveRelatedDoc() override;

  private:
    static void ShowErrorMessage(const std::string& sMessage) noexcept;
};

// The registration of CController in the add-in library `libraryName`, with its class id.
com::ClassInfo CControllerClass(const std::string& libraryName, const com::GUID& clsid);

}  // namespace wiro
