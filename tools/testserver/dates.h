// Date texts in the layouts the dialogs parse. Dates are kept as local time stamps
// "yyyy-mm-ddThh:mm:ss" and written per answer.
#pragma once

#include <string>

namespace testserver {

// The current local time as a stamp.
std::string nowStamp();

// Whether a text is a valid stamp.
bool isStamp(const std::string& stamp);

// "MM/dd/yyyy h:mm:ss AM": the "Date" column of a deliverable.
std::string usDateTime(const std::string& stamp);

// "MM/dd/yyyy": the "cdate" of an activity version.
std::string usDate(const std::string& stamp);

// "yyyy-mm-ddThh:mm:ss.000": the related-document and gate-document dates.
std::string isoDateTime(const std::string& stamp);

}  // namespace testserver
