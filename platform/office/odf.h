// OpenDocument files (.odt, .ods, .odp): their custom properties are the user-defined fields
// of meta.xml, typed as office suites type them ("string", "float", "boolean", "date").
//
// Writing edits meta.xml alone: every other entry of the zip is carried over byte for byte,
// and every field that was not set stays as it stood. A file without meta.xml gets one, and
// its manifest the entry for it. The file is replaced atomically, as packages are. Failures
// raise com::Error: a file that is no OpenDocument file raises 5792 naming the file; a field
// whose name or text holds a character XML cannot hold raises 4198 before anything is written.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/office/package.h"

namespace office {

// True for the extensions of OpenDocument text, spreadsheet and presentation files.
bool IsOpenDocumentExtension(const std::string& extensionLowerCase);

// Makes `value` the value of `p`, a "float" field (a number that may hold a fraction): a whole
// number a Long holds as a Number (a Long), any other as a Float (a Double). So a field reads
// from its file, and so it takes a value set since: a fraction is kept, though the field held
// a whole number before.
void SetFloatValue(CustomProperty& p, double value);

// The user-defined fields of the OpenDocument file at `path`.
std::vector<CustomProperty> ReadOpenDocument(const std::string& path, const std::string& source);

// Writes the OpenDocument file `from` to `to` with its fields made `custom` (when
// `writeCustom`; else the file as it is); answers the file it put in place, as WritePackage
// does.
std::optional<WrittenFile> WriteOpenDocument(const std::string& from, const std::string& to,
                                             const std::vector<CustomProperty>& custom,
                                             bool writeCustom, const std::string& source);

}  // namespace office
