// What every dialog and entry point of the add-ins shares: the error reporter, the dialog fonts
// chosen by the user's locale, and the switch of a dialog's Close box.
#pragma once

#include <cstdint>

#include "platform/com/error.h"
#include "platform/ui/form.h"

namespace wiro {

// The error reporter: every event handler, command and ribbon callback that catches a run-time
// error hands it here. It writes an error record to the trace log, then shows the modal box
//   ERROR
//   Number: <number, signed decimal>
//   Description: <description>
//   Source: <source>
// with the critical icon, an OK button and the library's title. Raises nothing, so the handler
// goes on to its end trace and returns normally.
void HandleError(int32_t number, const std::string& description,
                 const std::string& source) noexcept;
void HandleError(const com::Error& error) noexcept;
// The error being handled: call inside a catch block. A C++ exception that is no run-time
// error is reported as one (CurrentError).
void HandleError() noexcept;

// The error being handled as a run-time error: call inside a catch block. A C++ exception that
// is no run-time error becomes one: out of memory as error 7, anything else as error 440.
com::Error CurrentError();

// The dialog fonts by the user's default locale: SetFormFonts sets the character set (and for
// some languages the face and a minimum size) of the dialog's font and of every control's font;
// controls without a font are skipped, and a "VSFlexGrid" keeps its own.
void SetFormFonts(ui::Form& form);
void SetFontForLocale(ui::Font& font);
// The same for a given locale id (1041 Japanese, 1049 Russian, ...).
void SetFontForLocale(ui::Font& font, uint32_t lcid);
// The platform's face for the character set, at least 8 points.
void SetGenericFont(ui::Font& font);

// Greys (false) or restores (true) the Close box of the window `hWnd`, so that the user cannot
// close a dialog while it talks to the server, and lets pending messages run around redrawing
// the title bar. A handle that names no window does nothing.
void EnableCloseButton(int32_t hWnd, bool bEnable);

}  // namespace wiro
