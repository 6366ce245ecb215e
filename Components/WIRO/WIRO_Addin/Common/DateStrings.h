// Server date texts: ParseDateString reads the calendar date of a text that the server sends,
// by the name of the text's layout.
#pragma once

#include <string>

#include "platform/com/variant.h"

namespace wiro {

// A date (time 00:00) read from `DateText` by the layout `FormatName` (one of the 58 names
// below, matched exactly); a name outside the table reads the text split at `Delimiter` in
// the day, month and year order of the user's locale. A text that cannot be read gives the
// zero date (30 December 1899); it never raises. The time of day in the text is never used.
com::Variant ParseDateString(const std::string& DateText, const std::string& FormatName,
                             const std::string& Delimiter);

// The layouts the callers name.
inline constexpr const char* kDateFormatUTC = "UTC";
inline constexpr const char* kDateFormatUS = "MM/dd/yyyy";
inline constexpr const char* kDateFormatUSTime = "MM/dd/yyyy H:m:ss AMPM";

}  // namespace wiro
