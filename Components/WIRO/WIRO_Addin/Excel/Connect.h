// Connect: the class through which Excel enters the Excel add-in. Excel creates it by its
// ProgID "VantoraVEZivireExcel.Connect" when it starts (the add-in registration asks for that),
// connects it, asks it for the ribbon (2007 and later) and raises its window events.
// Excel 2003 and older get the add-in's menus on "Worksheet Menu Bar" and "Chart Menu Bar".
#pragma once

#include <memory>

#include "Connection/ConnectBase.h"
#include "platform/com/guid.h"

namespace wiro {

inline constexpr com::GUID CLSID_ExcelConnect =
    com::GUID::Literal("{5E0B7C2A-93D4-4F61-8A2E-7B1C0D9E4A51}");

class Connect final : public ConnectBase, public office::ExcelApplicationEvents {
  public:
    // The disconnection event: removes the menus on Excel 2003 and older and lets go of the
    // menu manager and of Excel. Reports nothing: a failure only skips to letting go.
    void OnDisconnection(int32_t RemoveMode, const std::vector<com::Variant>& custom) override;
    // Excel's event when a workbook window becomes active: traced only.
    void WindowActivate(const std::shared_ptr<office::Workbook>& Wb,
                        const std::shared_ptr<office::Window>& Wn) override;

  private:
    void KeepHost(const com::ObjectPtr& application) override;
    double KeptHostVersion() override;
    void AddMenusAtStartup() override;
    void LetGoOfHost();

    std::shared_ptr<office::ExcelApplication> m_oExcelApp;
    int32_t m_lEventsCookie = 0;
};

}  // namespace wiro
