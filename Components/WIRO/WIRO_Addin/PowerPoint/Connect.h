// Connect: the class through which PowerPoint enters the PowerPoint add-in (ProgID
// "VantoraVEZivirePowerPoint.Connect"). PowerPoint 2003 and older get the menus on "Menu Bar";
// on later versions every activation of a presentation window redraws the add-in's ribbon
// controls.
#pragma once

#include <memory>

#include "Connection/ConnectBase.h"
#include "platform/com/guid.h"

namespace wiro {

inline constexpr com::GUID CLSID_PowerPointConnect =
    com::GUID::Literal("{C47E1B95-0D3A-4F28-9E61-2B8D5A7F0C13}");

class Connect final : public ConnectBase, public office::PowerPointApplicationEvents {
  public:
    void OnDisconnection(int32_t RemoveMode, const std::vector<com::Variant>& custom) override;

    // PowerPoint's events.
    void PresentationClose(const std::shared_ptr<office::Presentation>& Pres) override;
    void WindowActivate(const std::shared_ptr<office::Presentation>& Pres,
                        const std::shared_ptr<office::Window>& Wn) override;

  private:
    void KeepHost(const com::ObjectPtr& application) override;
    double KeptHostVersion() override;
    void AddMenusAtStartup() override;
    std::string ControlIdTraceName() const override { return "Ctrl.Id"; }

    std::shared_ptr<office::PowerPointApplication> m_oPowerPointApp;
    int32_t m_lEventsCookie = 0;
};

}  // namespace wiro
