// The loading, enabling, keyboard and error-report steps of the save dialogs.
#include "Dialogs/SaveDialogSteps.h"

#include <cstdio>

#include "Common/DocumentProperties.h"
#include "Common/ErrorHandling.h"
#include "Common/Globals.h"
#include "Common/HostAccess.h"
#include "platform/com/error.h"
#include "platform/sys/sys.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/text.h"

namespace wiro {

namespace {

const char kBusyFormName[] = "frmBusy";
const int16_t kKeyA = 65;
// A run-time error the save dialogs pass over without a word.
const int32_t kSilentError = 287;

}  // namespace

void UnloadBusyForm() {
    // Count is read again on every pass, and the loop stops at the first match, so at most one
    // form is unloaded.
    for (int32_t i = 0; i < ui::Forms::Count(); ++i) {
        std::shared_ptr<ui::Form> form = ui::Forms::Item(i);
        if (form->Name() == kBusyFormName) {
            form->Unload();
            break;
        }
    }
}

void MakeHostInteractive(const std::shared_ptr<office::Application>& oApp) {
    com::IgnoreErrors([&] {
        if (HostOf(oApp) == HostKind::Excel)
            AsExcel(oApp)->SetInteractive(true);
    });
}

std::string WithCRLF(const std::string& s) {
    std::string out;
    // Reserves one extra character per 16 of input for added carriage returns (34 for a
    // 32-character text); more returns simply grow the string.
    out.reserve(s.size() + s.size() / 16);
    for (size_t i = 0; i < s.size(); ++i) {
        // A line feed gets a carriage return only when the character before it is not one:
        // "a\nb\r\nc" becomes "a\r\nb\r\nc", and a leading line feed always gets one.
        if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r'))
            out += '\r';
        out += s[i];
    }
    return out;
}

std::string RefusalStart(const std::string& productWord) {
    return "Document cannot be uploaded to " + productWord;
}

std::string FormatMailDate(const com::Variant& date) {
    com::DateParts parts = com::PartsOfDate(com::CDate(date));
    char dayAndYear[16];
    // Day 3 and year 2014 give " 03, 2014", nine characters; snprintf cuts anything longer to the
    // 15 characters the buffer holds before its terminator.
    std::snprintf(dayAndYear, sizeof dayAndYear, " %02d, %04d", parts.day, parts.year);
    return sys::AbbreviatedMonthName(parts.month) + dayAndYear;
}

void SaveButtons::AfterLoad(bool bAllowed, bool bMailProgram) const {
    // The refusal path returns before the visibility line, so Save & Send keeps whatever
    // visibility an earlier load gave it and is only disabled.
    if (!bAllowed) {
        Save->SetEnabled(false);
        SaveAndSend->SetEnabled(false);
        return;
    }
    Save->SetEnabled(true);
    SaveAndSend->SetEnabled(bMailProgram);
    SaveAndSend->SetVisible(bMailProgram);
}

void EnableInputs(ui::Form& form, std::initializer_list<ui::Control*> inputs,
                  ui::CommandButton* saveAndSend, bool bEnable) {
    for (ui::Control* c : inputs)
        c->SetEnabled(bEnable);
    // A hidden Save & Send is never enabled here, so with no mail program it stays as AfterLoad
    // left it.
    if (saveAndSend->Visible())
        saveAndSend->SetEnabled(bEnable);
    EnableCloseButton(form.hWnd(), bEnable);
}

void ShowHelpContext(int32_t context) noexcept {
    try {
        ui::HtmlHelp(AppHelpFile(), ui::HH_HELP_CONTEXT, context);
    } catch (...) {
        HandleError();
    }
}

void SelectAllOnCtrlA(ui::TextBox& box, int16_t KeyCode, int16_t Shift) {
    // Shift must equal the Ctrl mask exactly, so Ctrl+Shift+A or Ctrl+Alt+A selects nothing.
    if (KeyCode == kKeyA && Shift == ui::vbCtrlMask) {
        box.SetSelStart(0);
        box.SetSelLength(ui::text::Units(box.Text()));
    }
}

void EnterStartsNewLine(ui::CommandButton& save, bool bBoxHasFocus) {
    save.SetDefault(!bBoxHasFocus);
}

void WriteLinkProperties(const std::shared_ptr<office::Application>& oApp,
                         const LinkTarget& target) {
    if (!CanWriteDocumentProperties(oApp))
        return;
    WriteDocumentProperties(oApp, target.ServerURL, target.ProjectID, target.DeliverableID,
                            target.ActivityID, target.RelatedDocID, target.GateDocumentID, 0, 0);
    MarkDocumentUnsaved(oApp);
}

void ReportSaveError(const std::vector<SaveErrorMessage>& messages) noexcept {
    try {
        // Rethrows the exception being handled so it can be sorted by type; called with no
        // exception in flight, throw; calls std::terminate.
        throw;
    } catch (const com::Error& e) {
        // The silent number is checked before the dialog's list, so an entry with that number is
        // never shown.
        if (e.Number() == kSilentError)
            return;
        for (const SaveErrorMessage& m : messages) {
            // The first entry with a matching number wins, and a failure of the message box itself
            // is swallowed so nothing escapes.
            if (m.Number == e.Number()) {
                com::IgnoreErrors([&] { ui::MsgBox(m.Text, m.Style, AppTitle()); });
                return;
            }
        }
        HandleError(e);
    } catch (...) {
        HandleError();
    }
}

}  // namespace wiro
