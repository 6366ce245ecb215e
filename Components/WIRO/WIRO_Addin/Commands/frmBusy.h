// The "Please Wait" form that stands between a save command and its save dialog.
//
// A save command creates one, sets its public properties and shows it modally. When the form
// first becomes active it opens the save dialog that lMethodType names, through the dialog
// launchers, and waits for it; meanwhile its progress bar runs from 0 to 100 and starts again.
// The dialog unloads the busy form once it has loaded its target; when the dialog has closed,
// the busy form lets go of the host objects and hides itself, and the command unloads it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/office/host.h"
#include "platform/ui/form.h"

namespace wiro {

class frmBusy : public ui::Form {
  public:
    // Which save dialog the form opens (any other value: none).
    static constexpr int32_t kAssignmentDialog = 0;
    static constexpr int32_t kGateDocDialog = 1;
    static constexpr int32_t kRelatedDocDialog = 2;

    frmBusy();

    // The host application (every method type).
    std::shared_ptr<office::Application> oApplication;
    // The target's project (every method type).
    int32_t lProjectID = 0;
    // The save dialog has been opened, or must not be: False from the save commands, True for
    // the preloading, which opens nothing.
    bool bWorking = false;
    int32_t lMethodType = 0;
    // The server base URL (every method type).
    std::string sServer;
    // The inspector of the mail item in Outlook; null in the other hosts.
    std::shared_ptr<office::Inspector> oOutlookInspector;
    // The related document (method type 2; 0 or less: a new one).
    int32_t lRelatedDocID = 0;
    // The gate document (method type 1).
    int32_t lGateDocID = 0;
    // The deliverable and the activity (method type 0).
    int32_t lDeliverableID = 0;
    int32_t lActivityID = 0;

    ui::ProgressBar* ProgressBar1;
    ui::Label* WaitLabel;
    ui::Timer* Timer1;

  protected:
    // Starts the bar and, the first time only, opens the save dialog and waits for it; then
    // lets go of the host objects and hides the form. Errors are reported, and the form hides.
    void Form_Activate() override;
    // Resets the bar and stops the timer.
    void Form_Deactivate() override;
    void Form_Initialize() override;
    void Form_Load() override;

  private:
    // Advances the bar by 5, from 100 back to 0, and lets the host process its messages.
    void Timer1_Timer();
};

}  // namespace wiro
