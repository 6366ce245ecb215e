// Legacy binary documents (.doc, .xls, .ppt): OLE2 compound files whose custom properties
// live in the user-defined section of the "\005DocumentSummaryInformation" property set.
//
// Reading gives those properties; writing makes the file again with that section rebuilt and
// every other stream and storage carried over unchanged (the container through libgsf).
// A property that was not set is carried over byte for byte, of whatever kind it is; a set
// one keeps its kind of value when that kind can hold it. Names and texts are written in the
// code page of the file's section; when a new name has no form there, the section is written
// anew in Unicode (code page 1200) with every name and text it keeps converted, so that all
// read back as given. Failures raise com::Error: a file that is not a sound compound file or
// property set raises 5792 naming the file; a section that cannot be converted without a loss
// (a code page without converter, bytes it does not define, texts of a kind not read) refuses
// the new name with 4198, naming the file and the name, before anything is written. So does a
// date to be written as a FILETIME that falls before 1 January 1601, where FILETIMEs begin:
// it is never written as another date.
#pragma once

#include <string>
#include <vector>

#include "platform/office/package.h"

namespace office {

// True when the bytes start with the OLE2 compound-file signature.
bool IsCompoundFile(const std::string& bytes);

// The custom properties of the compound file `bytes` (read from `path`).
std::vector<CustomProperty> ReadLegacyProperties(const std::string& bytes, const std::string& path,
                                                 const std::string& source);

// `bytes` with its custom properties made `custom`. Each property written anew records the
// kind of value it was written as.
std::string WriteLegacyProperties(const std::string& bytes, std::vector<CustomProperty>& custom,
                                  const std::string& path, const std::string& source);

// The empty document a new legacy file of a host starts from: "Document" (Word), "Workbook"
// (Excel) or "Presentation" (PowerPoint); empty for another kind.
std::string EmptyLegacyFile(const std::string& documentKind);

}  // namespace office
