#include "Common/ErrorHandling.h"

#include <exception>
#include <new>
#include <string>

#include "Common/CTraceLog.h"
#include "Common/Globals.h"
#include "platform/sys/sys.h"
#include "platform/ui/dialogs.h"

namespace wiro {

namespace {

// A row of the locale table: the character set, and for the East Asian languages the face
// and the minimum size (a row without a face takes the generic font).
struct LocaleFont {
    uint32_t lcid;
    int16_t charset;
    const char* face;  // null: generic
};

const LocaleFont kLocaleFonts[] = {
    {1025, 178, nullptr},            // Arabic
    {1028, 136, "新細明體"},         // Chinese (Traditional)
    {1029, 238, nullptr},            // Czech
    {1032, 161, nullptr},            // Greek
    {1037, 177, nullptr},            // Hebrew
    {1038, 238, nullptr},            // Hungarian
    {1041, 128, "ＭＳ Ｐゴシック"},  // Japanese
    {1042, 129, "굴림"},             // Korean
    {1045, 238, nullptr},            // Polish
    {1048, 238, nullptr},            // Romanian
    {1049, 204, nullptr},            // Russian
    {1050, 238, nullptr},            // Croatian
    {1051, 238, nullptr},            // Slovak
    {1054, 222, nullptr},            // Thai
    {1055, 162, nullptr},            // Turkish
    {1060, 238, nullptr},            // Slovenian
    {1066, 163, nullptr},            // Vietnamese
    {2052, 134, "宋体"},             // Chinese (Simplified)
};

const int16_t kDefaultCharset = 1;
const double kEastAsianMinimumSize = 9;
const double kGenericMinimumSize = 8;

}  // namespace

void HandleError(int32_t number, const std::string& description,
                 const std::string& source) noexcept {
    if (g_oTraceLog)
        g_oTraceLog->WriteError(number, description, source);
    // The box only fails when no one can answer it (a script that has run out): nothing is
    // left to report to then.
    com::IgnoreErrors([&] {
        ui::MsgBox("ERROR\r\nNumber: " + std::to_string(number) +
                       "\r\nDescription: " + description + "\r\nSource: " + source,
                   ui::vbOKOnly | ui::vbCritical, AppTitle());
    });
}

void HandleError(const com::Error& error) noexcept {
    HandleError(error.Number(), error.Description(), error.Source());
}

void HandleError() noexcept {
    HandleError(CurrentError());
}

com::Error CurrentError() {
    std::exception_ptr current = std::current_exception();
    if (!current)
        return com::Error(com::kAutomationError, "", com::DescriptionOf(com::kAutomationError));
    try {
        std::rethrow_exception(current);
    } catch (const com::Error& error) {
        return error;
    } catch (const std::bad_alloc&) {
        return com::Error(com::kOutOfMemory, "", com::DescriptionOf(com::kOutOfMemory));
    } catch (const std::exception& e) {
        return com::Error(com::kAutomationError, "", e.what());
    } catch (...) {
        return com::Error(com::kAutomationError, "", com::DescriptionOf(com::kAutomationError));
    }
}

void SetGenericFont(ui::Font& font) {
    font.Name = "";
    if (font.Size < kGenericMinimumSize)
        font.Size = kGenericMinimumSize;
}

void SetFontForLocale(ui::Font& font, uint32_t lcid) {
    for (const LocaleFont& row : kLocaleFonts) {
        if (row.lcid != lcid)
            continue;
        font.Charset = row.charset;
        if (row.face) {
            font.Name = row.face;
            if (font.Size < kEastAsianMinimumSize)
                font.Size = kEastAsianMinimumSize;
        } else {
            SetGenericFont(font);
        }
        return;
    }
    font.Charset = kDefaultCharset;
}

void SetFontForLocale(ui::Font& font) {
    SetFontForLocale(font, sys::UserDefaultLCID());
}

void SetFormFonts(ui::Form& form) {
    const uint32_t lcid = sys::UserDefaultLCID();
    SetFontForLocale(form.Font, lcid);
    for (int32_t i = 0; i < form.ControlCount(); ++i) {
        ui::Control& control = form.Controls(i);
        if (std::string(control.TypeName()) == "VSFlexGrid")
            continue;
        try {
            SetFontForLocale(control.Font(), lcid);
        } catch (const com::Error& e) {
            // A control without a font (a timer, an image) is skipped.
            if (e.Number() != com::kMethodNotSupported)
                throw;
        }
    }
}

void EnableCloseButton(int32_t hWnd, bool bEnable) {
    if (!ui::IsWindow(hWnd))
        return;
    ui::Forms::FromHWnd(hWnd)->SetCloseButtonEnabled(bEnable);
    // Other handlers may run here and unload the form: look the window up again.
    ui::DoEvents();
    if (ui::Form* form = ui::Forms::FromHWnd(hWnd))
        form->Refresh();
    ui::DoEvents();
}

}  // namespace wiro
