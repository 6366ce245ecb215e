// Office Open XML packages on disk: reading and writing a document's custom properties
// (docProps/custom.xml) and built-in properties (docProps/core.xml).
//
// Writing copies every other part of the package byte for byte (the zip entries are carried
// over with their compressed data untouched) and replaces the package atomically: the new
// package is written to a temporary file in the destination folder and renamed over the
// destination only when it is complete, so a failed save leaves the old file as it was.
// Every failure raises com::Error with a clear description (see errors.h for the numbers).
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/com/variant.h"
#include "platform/sys/digest.h"
#include "platform/sys/sys.h"

namespace office {

// A custom property. One read from a file remembers where it stood there and the kind of
// value it had, so that a save carries it over exactly as it was unless its value was set,
// and a value that is set keeps that kind: another program's 64-bit integer stays one.
struct CustomProperty {
    std::string name;
    int32_t type = 4;        // PropertyType
    com::Variant value;      // Long, Boolean, Date, String or Double by type
    std::string linkTarget;  // kept as read for properties linked to content
    // The kind of its value in the file, by its Office Open XML name ("lpwstr", "i8", "cy");
    // empty for a property added since.
    std::string valueType;
    // Its place among the properties of the file it was read from; -1 when added since.
    int origin = -1;
    bool changed = false;  // its value was set since it was read
};

// The kinds of value a custom property may have, by their names in a file: the Office Open
// XML names ("lpwstr", "i4", "bool", "filetime", "r8", ...) and the OpenDocument ones
// ("string", "float", "boolean", "date"); any other is one we carry over but do not write.
enum class ValueKind { Text, Integer, Real, Boolean, Date, Other };
ValueKind KindOfValueType(const std::string& valueType);
// A date of the forms 2024-02-29, 2024-02-29T10:20, 2024-02-29T10:20:30.25+02:00 or ...Z, as
// the same moment in UTC; nullopt when the text is no such date.
std::optional<com::Date> ParseDateText(const std::string& text);
// A number written in the file, read whole and without the locale; false for an empty text,
// one with anything after the number, or a number `out` cannot hold.
template <class T>
bool ParseNumber(const std::string& s, T& out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty();
}

// The text a value of `valueType` is written as; nullopt when that kind of value cannot hold
// `value` (a fraction in an integer, a number out of range) or is one we do not write.
std::optional<std::string> ValueText(const std::string& valueType, const com::Variant& value);
// True when the kind of value is one a set value can be written as.
bool WritableValueType(const std::string& valueType);
// After a save: the properties now stand in the saved file in their order, each with the
// kind of value it was written as.
void SettleCustomProperties(std::vector<CustomProperty>& custom);

// The ids of a file's custom properties, and a free one for each new property: the one after
// the largest in use, else (the largest id is taken) the lowest free one. Ids 0 and 1 and
// those from 0x80000000 on are reserved; an id out of that range that a file holds is no
// hindrance and is left to the property that has it.
class PropertyIds {
  public:
    void Use(int64_t id);
    uint32_t Next();

  private:
    std::set<uint32_t> used_;
};

// The built-in properties a package keeps in docProps/core.xml, by their names in the
// built-in collection ("Author" is dc:creator, ...). Names not in this list are kept in
// memory only.
struct BuiltinName {
    const char* name;
    const char* ns;     // namespace URI of the element
    const char* local;  // element name
    int32_t type;       // PropertyType
};
const std::vector<BuiltinName>& BuiltinNames();

struct PackageProperties {
    std::vector<CustomProperty> custom;
    // Built-in values by name, for the names of BuiltinNames(); Empty when the package has none.
    std::vector<std::pair<std::string, com::Variant>> builtin;
};

// True for the extension of an Office Open XML package the hosts open and save: documents,
// templates, shows and binary workbooks (.xlsb, whose properties are XML parts like any
// package's, though its workbook is binary records).
bool IsPackageExtension(const std::string& extensionLowerCase);

// Reads the properties of the package at `path`. A file that is not a package, a malformed
// part or a property of an unknown type raises an error; `source` is the error's source.
PackageProperties ReadPackage(const std::string& path, const std::string& source);

// What a save writes.
struct PackageWrite {
    // The package to copy; empty for a new document (a minimal package). A kind whose main
    // part is binary records (.xlsb) is written only as a copy of a package of that kind: a
    // new one, or a copy of another kind under its name or of it under another kind's name, is
    // refused with 4198 before anything is written.
    std::string from;
    std::string to;  // the destination path
    const PackageProperties* properties = nullptr;
    bool writeCustom = true;        // rewrite docProps/custom.xml from properties->custom
    std::set<std::string> builtin;  // names of built-ins to write into docProps/core.xml
    // For a new package: the kind the save asks for (".docx"), made when the name has no
    // package extension.
    std::string newExtension;
};
// The file a save put in place: its stamp as its own descriptor told it just before it took the
// file's name, and the file itself, held open by that descriptor, so that what is read of it
// later is the file the save wrote, whatever another program puts at the name; and the digest
// of the bytes the save wrote, taken as it wrote them (nothing when it could not be taken), by
// which what is read of the file is told from what another program writes into it since.
struct WrittenFile {
    sys::FileStamp stamp;
    sys::HeldFile file;
    std::optional<sys::Digest> digest;
};

// Each write answers the file it put in place (nothing when it could not be opened to be told).
std::optional<WrittenFile> WritePackage(const PackageWrite& write, const std::string& source);

// Writes `bytes` to `path` through a temporary file in the same folder and a rename.
std::optional<WrittenFile> WriteFileAtomically(const std::string& path, const std::string& bytes,
                                               const std::string& source);

}  // namespace office
