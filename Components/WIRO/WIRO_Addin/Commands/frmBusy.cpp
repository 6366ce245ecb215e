/*
 * Drives the busy form: a timer moves its progress bar while the form's first activation opens the
 * chosen save dialog and blocks until it closes.
 */
#include "Commands/frmBusy.h"

#include "Commands/SaveDialogLaunchers.h"
#include "Common/ClientAddinCommonFunctions.h"
#include "Common/ErrorHandling.h"

namespace wiro {

namespace {

// At 100 ms per tick and 5 per step, an empty bar reaches 100 after 20 ticks, about two seconds,
// then starts over from 0.
constexpr int32_t kTickMilliseconds = 100;
constexpr double kStep = 5;

}  // namespace

frmBusy::frmBusy() : ui::Form("frmBusy") {
    Caption = "Please Wait";
    ProgressBar1 = Add<ui::ProgressBar>("ProgressBar1");
    WaitLabel = Add<ui::Label>("WaitLabel");
    WaitLabel->Caption = "Loading . . .";
    Timer1 = Add<ui::Timer>("Timer1");
    Timer1->TimerEvent = [this] { Timer1_Timer(); };
}

void frmBusy::Form_Initialize() {
    Timer1->SetInterval(kTickMilliseconds);
}

void frmBusy::Form_Load() {
    Timer1->SetInterval(kTickMilliseconds);
}

void frmBusy::Form_Activate() {
    try {
        ProgressBar1->SetValue(0);
        Timer1->SetEnabled(true);
        if (!bWorking) {
            // Once only: a later activation (focus coming back) opens nothing.
            bWorking = true;
            // The launcher is modal, so this call returns only after the save dialog has closed;
            // the timer keeps ticking meanwhile.
            switch (lMethodType) {
                case kAssignmentDialog:
                    ShowSaveAssignmentDialog(sServer, lDeliverableID, lActivityID, lProjectID,
                                             oApplication, oOutlookInspector);
                    break;
                case kGateDocDialog:
                    ShowSaveGateDocDialog(sServer, lGateDocID, lProjectID, oApplication,
                                          oOutlookInspector);
                    break;
                case kRelatedDocDialog:
                    ShowSaveRelatedDocDialog(sServer, lRelatedDocID, lProjectID, oApplication,
                                             oOutlookInspector);
                    break;
                default:
                    break;
            }
        }
        // Drops the host references so the form no longer holds them once the dialog has closed.
        oApplication.reset();
        oOutlookInspector.reset();
    } catch (...) {
        HandleError();
    }
    // Outside the try so the form hides even after an error, which ends the save command's modal
    // Show.
    Hide();
}

void frmBusy::Form_Deactivate() {
    ProgressBar1->SetValue(0);
    Timer1->SetEnabled(false);
}

void frmBusy::Timer1_Timer() {
    Timer1->SetInterval(kTickMilliseconds);
    if (ProgressBar1->Value() < ProgressBar1->Max())
        ProgressBar1->SetValue(ProgressBar1->Value() + kStep);
    else
        ProgressBar1->SetValue(0);
    ThrottledDoEvents();
}

}  // namespace wiro
