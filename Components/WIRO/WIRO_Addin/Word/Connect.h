// Connect: the class through which Word enters the Word add-in (ProgID
// "VantoraVEZivireWord.Connect"). Besides what every host does, it keeps g_oWordDoc, the
// document the add-in works on, current from Word's window and document events, and it leaves
// the Normal template's saved state as it found it around every change it makes to the menus
// and the ribbon, so Word never asks the user to save the template because of the add-in.
// Word 2003 and older get the menus on "Menu Bar", and so does every new e-mail document.
#pragma once

#include <functional>
#include <memory>

#include "Connection/ConnectBase.h"
#include "platform/com/guid.h"

namespace wiro {

inline constexpr com::GUID CLSID_WordConnect =
    com::GUID::Literal("{8A3F6D10-2C7B-4E95-B1D4-6F0E2A9C3B72}");

class Connect final : public ConnectBase, public office::WordApplicationEvents {
  public:
    // Removes the menus on Word 2003 and older (the template's saved state kept), reports a
    // failure, then lets go of the menu manager, Word and g_oWordDoc.
    void OnDisconnection(int32_t RemoveMode, const std::vector<com::Variant>& custom) override;

    // Word's events.
    void WindowActivate(const std::shared_ptr<office::WordDocument>& Doc,
                        const std::shared_ptr<office::Window>& Wn) override;
    void DocumentChange() override;
    void DocumentBeforeClose(const std::shared_ptr<office::WordDocument>& Doc,
                             bool& Cancel) override;
    void DocumentBeforeSave(const std::shared_ptr<office::WordDocument>& Doc, bool& SaveAsUI,
                            bool& Cancel) override;
    void NewDocument(const std::shared_ptr<office::WordDocument>& Doc) override;

  private:
    void KeepHost(const com::ObjectPtr& application) override;
    double KeptHostVersion() override;
    void AddMenusAtStartup() override;
    std::string ControlIdTraceName() const override { return {}; }

    // Runs `step` with the Normal template's saved state read before and written back after;
    // a failing step leaves the flag as the step left it.
    void KeepingNormalTemplateSaved(const std::function<void()>& step);
    std::shared_ptr<office::CommandBar> MenuBar();

    std::shared_ptr<office::WordApplication> m_oWordApp;
    int32_t m_lEventsCookie = 0;
};

}  // namespace wiro
