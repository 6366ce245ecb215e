// What the three save dialogs (deliverable or activity, related document, gate document) have
// in common: the part of the contract every opening routine sets, and the controls each of them
// has in the same design: the "Save To" frame's project row and Change button, and the row of
// Save, Save & Send, Cancel and Help. A dialog adds these where its design places them, among
// its own controls, and sets every tab index itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/office/host.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"

namespace wiro {

class SaveDialogForm : public ui::Form {
  public:
    // ---- The contract, set before Show ----
    // Server base URL.
    std::string ServerURL;
    int32_t ProjectID = 0;
    // Whether the Publish box starts ticked.
    bool AutomaticallySetPublishCheckbox = false;
    std::shared_ptr<office::Application> Application;
    // The inspector of the mail item in Outlook; null in the other hosts.
    std::shared_ptr<office::Inspector> OutlookInspector;

    // ---- The shared controls ----
    ui::Frame* SaveToFrame = nullptr;
    ui::Label* lblProject = nullptr;
    ui::TextBox* txtProject = nullptr;  // shows the project; takes no input
    ui::CommandButton* cmdChange = nullptr;
    ui::CommandButton* cmdSave = nullptr;  // the default button; disabled until a load allows
    ui::CommandButton* cmdSaveAndSend = nullptr;  // disabled until a load allows
    ui::CommandButton* cmdCancel = nullptr;       // the cancel button
    ui::CommandButton* cmdHelp = nullptr;

  protected:
    using ui::Form::Form;

    // The "Save To" frame with its project label and box.
    void AddSaveToFrame();
    // "&Change", the last control of the "Save To" frame.
    void AddChangeButton();
    // Save, Save & Send, Cancel and Help, in that order.
    void AddSaveButtons();
};

}  // namespace wiro
