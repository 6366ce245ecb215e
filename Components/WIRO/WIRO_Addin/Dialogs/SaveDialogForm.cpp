/*
 * Creates the controls the save dialogs share, each by the form's Add with its control name. The
 * project row and the Change button take the frame as their parent, so AddSaveToFrame must run
 * before AddChangeButton.
 */
#include "Dialogs/SaveDialogForm.h"

namespace wiro {

void SaveDialogForm::AddSaveToFrame() {
    SaveToFrame = Add<ui::Frame>("SaveToFrame");
    SaveToFrame->Caption = "Save To";
    lblProject = Add<ui::Label>("lblProject", SaveToFrame);
    lblProject->Caption = "Project";
    txtProject = Add<ui::TextBox>("txtProject", SaveToFrame);
    // The project box shows its text but takes no input.
    txtProject->SetEnabled(false);
}

void SaveDialogForm::AddChangeButton() {
    cmdChange = Add<ui::CommandButton>("cmdChange", SaveToFrame);
    cmdChange->Caption = "&Change";
}

void SaveDialogForm::AddSaveButtons() {
    cmdSave = Add<ui::CommandButton>("cmdSave");
    cmdSave->Caption = "&Save";
    cmdSave->SetEnabled(false);
    // Save answers Enter as the default button and Cancel answers Escape, while both Save buttons
    // start disabled.
    cmdSave->SetDefault(true);
    cmdSaveAndSend = Add<ui::CommandButton>("cmdSaveAndSend");
    cmdSaveAndSend->Caption = "Sa&ve && Send";
    cmdSaveAndSend->SetEnabled(false);
    cmdCancel = Add<ui::CommandButton>("cmdCancel");
    cmdCancel->Caption = "Cancel";
    cmdCancel->SetCancel(true);
    cmdHelp = Add<ui::CommandButton>("cmdHelp");
    cmdHelp->Caption = "Help";
}

}  // namespace wiro
