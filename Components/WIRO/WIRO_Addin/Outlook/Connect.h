// Connect: the class through which Outlook enters the Outlook add-in (ProgID
// "VantoraVEZivireOutlook.Connect"). The add-in's commands live in the windows of open mail
// items (inspectors), not in Outlook's main window: on Outlook 2003 and older each new
// inspector of a mail edited in Outlook's own editor gets the menus, and on Outlook 2010 and
// later only the mail inspectors' ribbons get the add-in's XML. The class offers the ribbon
// only GetCustomUI and RibbonHandler.
#pragma once

#include <memory>

#include "Connection/ConnectBase.h"
#include "platform/com/guid.h"

namespace wiro {

inline constexpr com::GUID CLSID_OutlookConnect =
    com::GUID::Literal("{1D9C4E7B-6A25-4B03-8F7C-E35A0B2D9146}");

class Connect final : public ConnectBase, public office::InspectorsEvents {
  public:
    // Lets go of the menu manager, Outlook and its inspectors; the inspectors' menus go with
    // their inspectors.
    void OnDisconnection(int32_t RemoveMode, const std::vector<com::Variant>& custom) override;

    // Outlook's event when an item's window opens.
    void NewInspector(const std::shared_ptr<office::Inspector>& Inspector) override;

  private:
    void KeepHost(const com::ObjectPtr& application) override;
    double KeptHostVersion() override;
    bool TracesBuild() const override { return false; }
    std::string ControlIdTraceName() const override { return {}; }
    bool OffersRibbonCallbacks() const override { return false; }
    std::string RibbonXML(const std::string& RibbonID) override;

    std::shared_ptr<office::OutlookApplication> m_oOutlookApp;
    std::shared_ptr<office::Inspectors> m_oOutlookInspectors;
    int32_t m_lEventsCookie = 0;
};

}  // namespace wiro
