/*
 * Reads and writes the custom and built-in document properties of Office Open XML zip packages,
 * and builds new minimal packages. ReadPackage finds the custom and core parts through
 * _rels/.rels. It turns each property element into a CustomProperty numbered by its position
 * (origin) and fills the built-in list from core.xml. WritePackage settles the kind with
 * KindToWrite and loads the source zip into memory. It regenerates only the custom and core parts,
 * plus content types and relationships when their text changes, and commits through a temporary
 * file beside the target. CustomXml matches each origin to an element position and writes
 * properties in vector order, so origins must be renumbered by SettleCustomProperties after a save
 * before the next one.
 */
#include "platform/office/package.h"

#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/com/error.h"
#include "platform/office/errors.h"
#include "platform/office/xml_text.h"
#include "platform/office/zip_parts.h"
#include "platform/sys/sys.h"

namespace office {
namespace {

constexpr const char* kCustomNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/custom-properties";
constexpr const char* kVtNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes";
constexpr const char* kCoreNs =
    "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
constexpr const char* kDcNs = "http://purl.org/dc/elements/1.1/";
constexpr const char* kDcTermsNs = "http://purl.org/dc/terms/";
constexpr const char* kXsiNs = "http://www.w3.org/2001/XMLSchema-instance";
constexpr const char* kRelsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr const char* kTypesNs = "http://schemas.openxmlformats.org/package/2006/content-types";
constexpr const char* kCustomRelType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom-properties";
constexpr const char* kCoreRelType =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
constexpr const char* kOfficeDocRelType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
constexpr const char* kCustomContentType =
    "application/vnd.openxmlformats-officedocument.custom-properties+xml";
constexpr const char* kCoreContentType =
    "application/vnd.openxmlformats-package.core-properties+xml";
// Written as the fmtid of every property element CustomXml adds; existing elements keep their own.
constexpr const char* kFmtid = "{D5CDD505-2E9C-101B-9397-08002B2CF9AE}";

// Names the format in every corrupt-file error raised through Corrupt.
constexpr const char* kFormat = "Office Open XML package";

[[noreturn]] void Corrupt(const std::string& path, const std::string& why,
                          const std::string& source) {
    RaiseCorrupt(kFormat, path, why, source);
}

// Part names are looked up ignoring case, so "docprops/Custom.xml" finds docProps/custom.xml; an
// absent part gives nullopt rather than raising.
std::optional<std::string> ReadPart(zip_t* z, const std::string& name, const std::string& path,
                                    const std::string& source) {
    return ReadZipPart(z, name, PartNames::IgnoreCase, path, source, kFormat);
}

XmlDocPtr ParseXml(const std::string& text, const std::string& part, const std::string& path,
                   const std::string& source) {
    return ParseZipXml(text, part, path, source, kFormat);
}

// The part names of the package relationships' targets of one type ("docProps/core.xml").
std::string PartOfRelationship(xmlDoc* rels, const char* type) {
    // Only the first matching internal relationship counts, since External targets point outside
    // the zip. Leading slashes are stripped so "/docProps/core.xml" becomes the zip entry name
    // "docProps/core.xml". An empty result means no such relationship, and callers keep their
    // default part name.
    for (xmlNode* n = xmlDocGetRootElement(rels)->children; n; n = n->next) {
        if (!Is(n, kRelsNs, "Relationship") || Attr(n, "Type") != type)
            continue;
        if (Attr(n, "TargetMode") == "External")
            continue;
        std::string target = Attr(n, "Target");
        while (!target.empty() && target.front() == '/')
            target.erase(0, 1);
        return target;
    }
    return {};
}

// ---- Values -------------------------------------------------------------------------------

std::string FormatDate(com::Date d) {
    // Always written as UTC with a trailing Z and whole seconds only, the form core.xml dates and
    // filetime values are given.
    com::DateParts p = com::PartsOfDate(d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", p.year, p.month, p.day, p.hour,
                  p.minute, p.second);
    return buf;
}

}  // namespace

// Accepts a date alone, or a date with T, hours and minutes, optional seconds, an optional
// fraction and an optional +hh:mm or -hh:mm offset; text after what is read, a trailing Z
// included, is not examined. A failed scan, or parts that make DateFromParts raise com::Error,
// gives nullopt, which callers treat as an invalid or absent date.
std::optional<com::Date> ParseDateText(const std::string& s) {
    com::DateParts p;
    int n = 0;
    // %n records how many characters the date used, so scanning continues right after it; fewer
    // than three fields means there is no date.
    if (std::sscanf(s.c_str(), "%4d-%2d-%2d%n", &p.year, &p.month, &p.day, &n) < 3)
        return std::nullopt;
    const char* c = s.c_str() + n;
    double fraction = 0;
    if (*c == 'T') {
        if (std::sscanf(c, "T%2d:%2d%n", &p.hour, &p.minute, &n) < 2)
            return std::nullopt;
        c += n;
        if (*c == ':') {
            if (std::sscanf(c, ":%2d%n", &p.second, &n) < 1)
                return std::nullopt;
            c += n;
        }
        if (*c == '.') {
            // digits starts at the dot, so ".25" reaches strtod and gives 0.25 seconds; c stops on
            // the first non-digit after it.
            const char* digits = c;
            while (std::isdigit(static_cast<unsigned char>(*++c))) {
            }
            fraction = std::strtod(std::string(digits, c).c_str(), nullptr);
        }
        if (*c == '+' || *c == '-') {
            int hours = 0, minutes = 0;
            if (std::sscanf(c + 1, "%2d:%2d", &hours, &minutes) < 2)
                return std::nullopt;
            // The offset is taken back out of the minutes to reach UTC: 10:30+02:00 leaves minute
            // 30 - 120 = -90 with hour 10, and those parts go to DateFromParts as they are.
            p.minute -= (*c == '+' ? 1 : -1) * (hours * 60 + minutes);
        }
    }
    try {
        com::Date d = com::DateFromParts(p);
        // The fraction of a second is added as a fraction of a day (0.25 s adds 0.25 / 86400), in
        // the serial's own sign, so it moves a negative serial further from zero.
        d.serial += (d.serial >= 0 ? fraction : -fraction) / 86400.0;
        return d;
    } catch (const com::Error&) {
        return std::nullopt;
    }
}

namespace {

// std::to_chars without a precision writes the shortest text that reads back as the same double,
// so 0.1 is written as "0.1" with a dot whatever the locale.
std::string FormatDouble(double d) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

// The kind a value type belongs to and, for integer kinds, the half-open range it holds; long
// double keeps bounds up to 2^64 exact.
struct KindOfValue {
    ValueKind kind;
    long double min = 0, end = 0;  // an integer kind holds min <= n < end
};

// Maps value-element and field type names to kinds; e.g. ui1 holds 0 <= n < 256 and i2 holds
// -32768 <= n < 32768. Unknown names are Other, which ValueText refuses to write, so writers fall
// back to the type's own kind.
KindOfValue KindOf(const std::string& t) {
    if (t == "lpwstr" || t == "lpstr" || t == "bstr" || t == "string")
        return {ValueKind::Text};
    if (t == "i1")
        return {ValueKind::Integer, -0x1p7L, 0x1p7L};
    if (t == "i2")
        return {ValueKind::Integer, -0x1p15L, 0x1p15L};
    if (t == "i4" || t == "int")
        return {ValueKind::Integer, -0x1p31L, 0x1p31L};
    if (t == "i8")
        return {ValueKind::Integer, -0x1p63L, 0x1p63L};
    if (t == "ui1")
        return {ValueKind::Integer, 0, 0x1p8L};
    if (t == "ui2")
        return {ValueKind::Integer, 0, 0x1p16L};
    if (t == "ui4" || t == "uint")
        return {ValueKind::Integer, 0, 0x1p32L};
    if (t == "ui8")
        return {ValueKind::Integer, 0, 0x1p64L};
    if (t == "r4" || t == "r8" || t == "decimal" || t == "float")
        return {ValueKind::Real};
    if (t == "bool" || t == "boolean")
        return {ValueKind::Boolean};
    if (t == "filetime" || t == "date")
        return {ValueKind::Date};
    return {ValueKind::Other};
}

// The kind of value this system writes for a property type.
const char* OwnValueType(int32_t type) {
    // Type 1 (int32 values) is written as i4, 2 as bool, 3 as filetime, 5 (doubles) as r8, and 4
    // or any other as lpwstr text.
    switch (type) {
        case 1:
            return "i4";
        case 2:
            return "bool";
        case 3:
            return "filetime";
        case 5:
            return "r8";
        default:
            return "lpwstr";
    }
}

CustomProperty ReadProperty(xmlNode* p, int origin, const std::string& path,
                            const std::string& source) {
    // Origin is the element's position among the part's property elements, and valueType keeps the
    // element's own type name, so a save can write the same kind back when it still holds the
    // value.
    CustomProperty prop;
    prop.name = Attr(p, "name");
    prop.linkTarget = Attr(p, "linkTarget");
    prop.origin = origin;
    if (prop.name.empty())
        Corrupt(path, "a custom property has no name", source);
    // The value is the first element child; text and comments before it are skipped, and a child
    // outside the value-types namespace counts as no value.
    xmlNode* v = p->children;
    while (v && v->type != XML_ELEMENT_NODE)
        v = v->next;
    if (!v || !v->ns || std::strcmp(reinterpret_cast<const char*>(v->ns->href), kVtNs) != 0)
        Corrupt(path, "the custom property \"" + prop.name + "\" has no value", source);
    const std::string type = reinterpret_cast<const char*>(v->name);
    prop.valueType = type;
    // The text is unescaped before any kind parses it; SetValueElement escapes text kinds again on
    // write.
    std::string text = DecodeOoxmlEscapes(Text(v));
    auto bad = [&] {
        Corrupt(path,
                "the custom property \"" + prop.name + "\" holds an invalid " + type + " value",
                source);
    };
    const KindOfValue kind = KindOf(type);
    switch (kind.kind) {
        case ValueKind::Integer: {
            int64_t i;
            uint64_t u;
            long double n;
            // The signed parse is tried first and the unsigned one only when it fails, so negative
            // numbers and large ui8 texts both get a parser.
            if (ParseNumber(text, i))
                n = static_cast<long double>(i);
            else if (ParseNumber(text, u))
                n = static_cast<long double>(u);
            else
                bad();
            // The range is that of the element's own type: "300" in a ui1 is corrupt even though
            // it parses.
            if (n < kind.min || n >= kind.end)
                bad();
            // A number a Long holds is one; a larger one reads as a Double (its file keeps
            // every digit).
            if (n >= INT32_MIN && n <= INT32_MAX) {
                prop.type = 1;
                prop.value = static_cast<int32_t>(n);
            } else {
                // Type 5 holds a double: an i8 of 5000000000 exceeds the int32 range and lands
                // here, still exact as a double.
                prop.type = 5;
                prop.value = static_cast<double>(n);
            }
            break;
        }
        case ValueKind::Real: {
            double d;
            if (!ParseNumber(text, d))
                bad();
            prop.type = 5;
            prop.value = d;
            break;
        }
        case ValueKind::Boolean:
            // Both the word and the digit form are accepted; anything else, "True" included, is
            // corrupt.
            if (text == "true" || text == "1")
                prop.value = true;
            else if (text == "false" || text == "0")
                prop.value = false;
            else
                bad();
            prop.type = 2;
            break;
        case ValueKind::Date: {
            auto d = ParseDateText(text);
            if (!d)
                bad();
            prop.type = 3;
            prop.value = *d;
            break;
        }
        case ValueKind::Text:
        case ValueKind::Other:
            // A kind of value we do not read (a currency, a vector, an error code) shows as
            // its text and is carried over as it is.
            prop.type = 4;
            prop.value = text;
            break;
    }
    return prop;
}

// The namespace `href` as a new child element of `at` is to be named with: the binding in
// force at `at` (the default namespace included), else a prefix PrefixedNs finds or declares.
// Never the prefix text alone: the file may bind our usual prefix to another namespace.
xmlNs* ElementNs(xmlDoc* doc, xmlNode* at, const char* href, const char* preferred) {
    // xmlSearchNsByHref finds a binding in scope at `at`, the default namespace included, so a
    // value under a default vt binding gets no prefix; only when none is in scope is a prefixed
    // one found or declared.
    if (xmlNs* ns = xmlSearchNsByHref(doc, at, BAD_CAST href))
        return ns;
    return PrefixedNs(doc, at, href, preferred);
}

// Writes the property's value into its property element, which is in the document already,
// as the kind of value it had in the file when that kind can hold it, else as this system's
// own kind for its type.
void SetValueElement(xmlDoc* doc, xmlNode* property, const CustomProperty& p) {
    // The file's own type is tried first, then this system's type for p.type: an i2 set to 40000
    // fails ValueText (its range ends at 32768) and is written as i4. When both fail, the
    // Variant's string form is written.
    std::string type = p.valueType.empty() ? OwnValueType(p.type) : p.valueType;
    std::optional<std::string> text = ValueText(type, p.value);
    if (!text) {
        type = OwnValueType(p.type);
        text = ValueText(type, p.value);
    }
    std::string content = text ? *text : com::CStr(p.value);
    // Only text kinds are escaped, mirroring the decode in ReadProperty.
    if (KindOf(type).kind == ValueKind::Text)
        content = EncodeOoxmlEscapes(content);
    // The first element child is the old value; it is replaced in place, so the property's
    // attributes and other children stay as they were.
    xmlNode* old = property->children;
    while (old && old->type != XML_ELEMENT_NODE)
        old = old->next;
    // The element is named by the type that succeeded, e.g. i4 in the vt namespace, with whatever
    // binding ElementNs finds at the property.
    xmlNode* value =
        xmlNewDocNode(doc, ElementNs(doc, property, kVtNs, "vt"), BAD_CAST type.c_str(), nullptr);
    xmlAddChild(value, xmlNewDocText(doc, BAD_CAST content.c_str()));
    if (old) {
        xmlReplaceNode(old, value);
        xmlFreeNode(old);
    } else {
        xmlAddChild(property, value);
    }
}

// The custom-properties part after a save: the part as it was (`existing`, null for none),
// each property that was not set carried over as its element stood, in the order of
// `props`; set ones with their new value, added ones with the next free pid, deleted ones
// gone.
std::string CustomXml(const std::string* existing, const std::vector<CustomProperty>& props,
                      const std::string& part, const std::string& path, const std::string& source) {
    XmlDocPtr doc;
    if (existing) {
        doc = ParseXml(*existing, part, path, source);
        if (!Is(xmlDocGetRootElement(doc.get()), kCustomNs, "Properties"))
            Corrupt(path, part + " is not a custom-properties part", source);
    } else {
        doc.reset(xmlNewDoc(BAD_CAST "1.0"));
        xmlNode* root = xmlNewDocNode(doc.get(), nullptr, BAD_CAST "Properties", nullptr);
        xmlDocSetRootElement(doc.get(), root);
        xmlSetNs(root, xmlNewNs(root, BAD_CAST kCustomNs, nullptr));
        xmlNewNs(root, BAD_CAST kVtNs, BAD_CAST "vt");
    }
    xmlNode* root = xmlDocGetRootElement(doc.get());
    // The properties are taken out and written back in their new order where the first of
    // them stood; whatever else the part holds (comments, another program's extension
    // elements) stays where it was. Blanks between elements are layout only and go.
    std::vector<xmlNode*> old;
    // Collects every pid already used, so added properties get ids no existing element holds.
    PropertyIds pids;
    xmlNode* place = nullptr;  // the node the properties go before; null: at the end
    for (xmlNode* n = root->children; n;) {
        // next is taken before unlinking, because xmlUnlinkNode clears n->next.
        xmlNode* next = n->next;
        if (Is(n, kCustomNs, "property")) {
            xmlUnlinkNode(n);
            old.push_back(n);
            int64_t pid;
            if (ParseNumber(Attr(n, "pid"), pid))
                pids.Use(pid);
        } else if (xmlIsBlankNode(n)) {
            xmlUnlinkNode(n);
            xmlFreeNode(n);
        } else if (!old.empty() && !place) {
            place = n;  // the first node kept after the first property
        }
        n = next;
    }
    // put keeps the rebuilt properties together before `place`, in the order of props.
    const auto put = [&](xmlNode* node) {
        if (place)
            xmlAddPrevSibling(place, node);
        else
            xmlAddChild(root, node);
    };
    // The value-types namespace is bound on the root, as in a part we write whole; a value
    // whose property element binds it otherwise takes the binding in force there.
    ElementNs(doc.get(), root, kVtNs, "vt");
    for (const auto& p : props) {
        xmlNode* node = nullptr;
        // origin indexes `old`, which counts property elements in file order just as ReadPackage
        // numbered them. Swapping the slot to null places each old element at most once, and a
        // second property with the same origin finds it empty and is written as a new element.
        if (p.origin >= 0 && static_cast<size_t>(p.origin) < old.size() && old[p.origin]) {
            std::swap(node, old[p.origin]);
            put(node);
            // Unchanged properties keep their element as it stood, with its value type and any
            // unknown attributes.
            if (p.changed)
                SetValueElement(doc.get(), node, p);
        } else {
            // A new element goes in the root's namespace, with the fixed fmtid and a pid from
            // PropertyIds.
            node = xmlNewDocNode(doc.get(), root->ns, BAD_CAST "property", nullptr);
            xmlSetProp(node, BAD_CAST "fmtid", BAD_CAST kFmtid);
            xmlSetProp(node, BAD_CAST "pid", BAD_CAST std::to_string(pids.Next()).c_str());
            xmlSetProp(node, BAD_CAST "name", BAD_CAST p.name.c_str());
            if (!p.linkTarget.empty())
                xmlSetProp(node, BAD_CAST "linkTarget", BAD_CAST p.linkTarget.c_str());
            put(node);
            SetValueElement(doc.get(), node, p);
        }
    }
    // Elements still in `old` belong to properties no longer in props; freeing them drops them
    // from the part.
    for (xmlNode* n : old)
        if (n)
            xmlFreeNode(n);
    return Serialize(doc.get());
}

// ---- Writing ------------------------------------------------------------------------------

struct NewPart {
    const char* ext;
    const char* part;
    const char* contentType;
    const char* body;
    std::vector<std::pair<const char*, std::pair<const char*, const char*>>>
        extra;  // name, (type, body)
};

// Minimal main parts for new packages: one empty paragraph, a workbook with one sheet reached
// through rId1 (defined in kWorkbookRels), and an empty presentation.
const char* kWordBody =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:body><w:p/></w:body></w:document>";
const char* kExcelBody =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
const char* kSheetBody =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<sheetData/></worksheet>";
const char* kWorkbookRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/></Relationships>";
const char* kPresentationBody =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<p:presentation xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\">"
    "<p:sldSz cx=\"12192000\" cy=\"6858000\"/><p:notesSz cx=\"6858000\" cy=\"9144000\"/>"
    "</p:presentation>";

// ext is lowercase with its dot, as MainPartFor compares after lowercasing, and part is the zip
// entry name without a leading slash.
struct MainPart {
    const char* ext;
    const char* part;
    const char* contentType;
    // A new package of this kind is made here. One whose main part is binary records (a
    // binary workbook) is not, as those records are not written here: such a package is
    // saved only as a copy of one opened as that kind, never under another kind's name (which
    // expects another main part).
    bool madeHere = true;
};
// Every kind of package the hosts open and save (documents, templates, shows and binary
// workbooks), by its extension, with its main part; a new package of a kind made here gets
// that main part.
const MainPart kMainParts[] = {
    {".docx", "word/document.xml",
     "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"},
    {".docm", "word/document.xml", "application/vnd.ms-word.document.macroEnabled.main+xml"},
    {".dotx", "word/document.xml",
     "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml"},
    {".dotm", "word/document.xml",
     "application/vnd.ms-word.template.macroEnabledTemplate.main+xml"},
    {".xlsx", "xl/workbook.xml",
     "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"},
    {".xlsm", "xl/workbook.xml", "application/vnd.ms-excel.sheet.macroEnabled.main+xml"},
    {".xltx", "xl/workbook.xml",
     "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml"},
    {".xltm", "xl/workbook.xml", "application/vnd.ms-excel.template.macroEnabled.main+xml"},
    {".xlsb", "xl/workbook.bin", "application/vnd.ms-excel.sheet.binary.macroEnabled.main", false},
    {".pptx", "ppt/presentation.xml",
     "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml"},
    {".pptm", "ppt/presentation.xml",
     "application/vnd.ms-powerpoint.presentation.macroEnabled.main+xml"},
    {".potx", "ppt/presentation.xml",
     "application/vnd.openxmlformats-officedocument.presentationml.template.main+xml"},
    {".potm", "ppt/presentation.xml",
     "application/vnd.ms-powerpoint.template.macroEnabled.main+xml"},
    {".ppsx", "ppt/presentation.xml",
     "application/vnd.openxmlformats-officedocument.presentationml.slideshow.main+xml"},
    {".ppsm", "ppt/presentation.xml",
     "application/vnd.ms-powerpoint.slideshow.macroEnabled.main+xml"},
};

const MainPart* MainPartFor(const std::string& path) {
    // The last dot or slash is found, so a dot in a folder name ("my.docs/report") gives no
    // extension, while "Report.DOCX" is lowercased to ".docx". An unknown extension gives null.
    auto dot = path.find_last_of("./");
    if (dot == std::string::npos || path[dot] != '.')
        return nullptr;
    std::string ext = sys::AsciiLower(path.substr(dot));
    for (const auto& m : kMainParts)
        if (ext == m.ext)
            return &m;
    return nullptr;
}

// The kind a package is written as: for a new one, the kind of its name, else the one the
// save asks for; for a copy, the kind of its name, which must have the main part the copy
// holds when either kind is not made here. Raises, before anything is written, when the
// package cannot be written as that kind.
const MainPart* KindToWrite(const PackageWrite& w, const std::string& source) {
    const MainPart* named = MainPartFor(w.to);
    const std::string refused = "The document cannot be saved as " + w.to + ": ";
    if (w.from.empty()) {
        const MainPart* asked = w.newExtension.empty() ? nullptr : MainPartFor(w.newExtension);
        // Both the target's name and the asked-for extension are checked, so a new .xlsb is
        // refused whichever way it is named.
        for (const MainPart* kind : {named, asked})
            if (kind && !kind->madeHere)
                com::Raise(kCannotMakeFormat, source,
                           refused + "a new " + kind->ext +
                               " file cannot be made here; only a file opened as one is saved "
                               "as one. Save it in another format.");
        if (!named && !asked)
            com::Raise(com::kInvalidProcedureCall, source,
                       "The file " + w.to + " is no Office Open XML document name.");
        // When both are known, the target's name wins over newExtension.
        return named ? named : asked;
    }
    const MainPart* held = MainPartFor(w.from);
    // Only a change of main part matters: .docx to .dotm share word/document.xml and pass. .xlsb
    // to .xlsx differ (workbook.bin against workbook.xml) and raise at the check on held, since
    // .xlsx is made here.
    if (held && named && std::strcmp(held->part, named->part) != 0) {
        if (!named->madeHere)
            com::Raise(kCannotMakeFormat, source,
                       refused + "a " + named->ext + " is saved only from a file opened as one, " +
                           "and " + w.from + " is a " + held->ext +
                           " file. Save it in another format.");
        if (!held->madeHere)
            com::Raise(kCannotMakeFormat, source,
                       refused + "a " + held->ext + " is saved only as a " + held->ext +
                           " here, since its binary records cannot be written as a " + named->ext +
                           " file.");
    }
    // For a copy this is null when `to` has no known extension; WritePackage reads the kind only
    // for a new package.
    return named;
}

// Makes sure [Content_Types].xml names `part` with `contentType`.
std::string WithOverride(const std::string& types, const std::string& part, const char* contentType,
                         const std::string& path, const std::string& source) {
    XmlDocPtr doc = ParseXml(types, "[Content_Types].xml", path, source);
    xmlNode* root = xmlDocGetRootElement(doc.get());
    std::string partName = "/" + part;
    // PartName is compared ignoring case, as part names are looked up that way.
    for (xmlNode* n = root->children; n; n = n->next)
        if (Is(n, kTypesNs, "Override") &&
            sys::AsciiLower(Attr(n, "PartName")) == sys::AsciiLower(partName)) {
            // Returning the input text unchanged lets WritePackage tell by string comparison that
            // [Content_Types].xml needs no rewrite.
            if (Attr(n, "ContentType") == contentType)
                return types;
            xmlSetProp(n, BAD_CAST "ContentType", BAD_CAST contentType);
            return Serialize(doc.get());
        }
    // With no override yet, one is appended after the existing entries.
    xmlNode* o = xmlNewChild(root, root->ns, BAD_CAST "Override", nullptr);
    xmlSetProp(o, BAD_CAST "PartName", BAD_CAST partName.c_str());
    xmlSetProp(o, BAD_CAST "ContentType", BAD_CAST contentType);
    return Serialize(doc.get());
}

// Adds a package relationship of `type` to `part` to _rels/.rels when it has none.
std::string WithRelationship(const std::string& rels, const char* type, const std::string& part,
                             const std::string& path, const std::string& source) {
    XmlDocPtr doc = ParseXml(rels, "_rels/.rels", path, source);
    xmlNode* root = xmlDocGetRootElement(doc.get());
    std::set<std::string> ids;
    for (xmlNode* n = root->children; n; n = n->next) {
        if (!Is(n, kRelsNs, "Relationship"))
            continue;
        // Any relationship of this type is enough, whatever its target, and the text comes back
        // unchanged.
        if (Attr(n, "Type") == type)
            return rels;
        ids.insert(Attr(n, "Id"));
    }
    // Takes the lowest free rIdN: with rId1 and rId3 taken, rId2 is chosen.
    int k = 1;
    while (ids.count("rId" + std::to_string(k)))
        ++k;
    std::string id = "rId" + std::to_string(k);
    xmlNode* r = xmlNewChild(root, root->ns, BAD_CAST "Relationship", nullptr);
    xmlSetProp(r, BAD_CAST "Id", BAD_CAST id.c_str());
    xmlSetProp(r, BAD_CAST "Type", BAD_CAST type);
    xmlSetProp(r, BAD_CAST "Target", BAD_CAST part.c_str());
    return Serialize(doc.get());
}

// Rewrites core.xml only for the built-in names in `names`; every other element stays. An empty
// value removes the element, a date is written as UTC text, and any other value as its string
// form.
std::string CoreXml(const std::string* existing, const PackageProperties& props,
                    const std::set<std::string>& names, const std::string& path,
                    const std::string& source) {
    XmlDocPtr doc;
    if (existing) {
        doc = ParseXml(*existing, "docProps/core.xml", path, source);
    } else {
        doc.reset(xmlNewDoc(BAD_CAST "1.0"));
        // A new part binds cp, dc, dcterms, dcmitype and xsi on the root, so the children added
        // below find their prefixes there.
        xmlNode* root = xmlNewNode(nullptr, BAD_CAST "coreProperties");
        xmlDocSetRootElement(doc.get(), root);
        xmlSetNs(root, xmlNewNs(root, BAD_CAST kCoreNs, BAD_CAST "cp"));
        xmlNewNs(root, BAD_CAST kDcNs, BAD_CAST "dc");
        xmlNewNs(root, BAD_CAST kDcTermsNs, BAD_CAST "dcterms");
        xmlNewNs(root, BAD_CAST "http://purl.org/dc/dcmitype/", BAD_CAST "dcmitype");
        xmlNewNs(root, BAD_CAST kXsiNs, BAD_CAST "xsi");
    }
    xmlNode* root = xmlDocGetRootElement(doc.get());
    for (const auto& b : BuiltinNames()) {
        if (!names.count(b.name))
            continue;
        com::Variant value;
        // The last entry of props.builtin with this name is the value written.
        for (const auto& [n, v] : props.builtin)
            if (n == b.name)
                value = v;
        xmlNode* el = nullptr;
        // The first element with this namespace and local name is the one changed or removed.
        for (xmlNode* n = root->children; n && !el; n = n->next)
            if (Is(n, b.ns, b.local))
                el = n;
        if (value.IsEmpty()) {
            if (el) {
                xmlUnlinkNode(el);
                xmlFreeNode(el);
            }
            continue;
        }
        std::string text = b.type == 3 ? FormatDate(com::CDate(value)) : com::CStr(value);
        if (!el) {
            const char* prefix = std::strcmp(b.ns, kDcNs) == 0        ? "dc"
                                 : std::strcmp(b.ns, kDcTermsNs) == 0 ? "dcterms"
                                                                      : "cp";
            el = xmlNewChild(root, ElementNs(doc.get(), root, b.ns, prefix), BAD_CAST b.local,
                             nullptr);
            if (b.type == 3) {
                // The type is a qualified name: its prefix is the one that means the dcterms
                // namespace at this element, whatever its text.
                xmlNs* terms = PrefixedNs(doc.get(), root, kDcTermsNs, "dcterms");
                if (!terms)
                    com::Raise(com::kOutOfMemory, source);
                const std::string type =
                    reinterpret_cast<const char*>(terms->prefix) + std::string(":W3CDTF");
                xmlSetNsProp(el, PrefixedNs(doc.get(), root, kXsiNs, "xsi"), BAD_CAST "type",
                             BAD_CAST type.c_str());
            }
        }
        // Clearing the content first drops the old text and any child elements, so the element
        // ends with a single text node.
        xmlNodeSetContent(el, nullptr);
        xmlAddChild(el, xmlNewText(BAD_CAST text.c_str()));
    }
    return Serialize(doc.get());
}

}  // namespace

// Null means the kind cannot hold the value. That is an Other type, or an integer kind given a
// fraction or an out-of-range number (2.5 or 300 for ui1), or a conversion that raises com::Error.
// Callers then fall back to the property's own type.
std::optional<std::string> ValueText(const std::string& valueType, const com::Variant& value) {
    try {
        const KindOfValue kind = KindOf(valueType);
        switch (kind.kind) {
            case ValueKind::Text:
                return com::CStr(value);
            case ValueKind::Integer: {
                const double d = com::CDbl(value);
                if (d != std::trunc(d) || d < kind.min || d >= kind.end)
                    return std::nullopt;
                // Negative numbers go through int64 and others through uint64, so the ui8 range
                // below 2^64 converts without a signed overflow.
                return d < 0 ? std::to_string(static_cast<int64_t>(d))
                             : std::to_string(static_cast<uint64_t>(d));
            }
            case ValueKind::Real:
                return FormatDouble(com::CDbl(value));
            case ValueKind::Boolean:
                return com::CBool(value) ? "true" : "false";
            case ValueKind::Date:
                return FormatDate(com::CDate(value));
            case ValueKind::Other:
                return std::nullopt;
        }
    } catch (const com::Error&) {
    }
    return std::nullopt;
}

void PropertyIds::Use(int64_t id) {
    // Ids below 2 or above INT32_MAX are not recorded, so they never steer Next.
    if (id >= 2 && id <= INT32_MAX)
        used_.insert(static_cast<uint32_t>(id));
}

uint32_t PropertyIds::Next() {
    // Takes one above the highest id in use: with 2 and 5 used, the next is 6. When that would
    // pass INT32_MAX, the lowest free id from 2 upward is taken instead.
    uint32_t id = used_.empty() ? 2 : *used_.rbegin() + 1;
    if (id > INT32_MAX)
        for (id = 2; used_.count(id); ++id) {
        }
    // Recording the id makes successive calls in one save return different ids.
    used_.insert(id);
    return id;
}

ValueKind KindOfValueType(const std::string& valueType) {
    return KindOf(valueType).kind;
}

bool WritableValueType(const std::string& valueType) {
    return KindOf(valueType).kind != ValueKind::Other;
}

void SettleCustomProperties(std::vector<CustomProperty>& custom) {
    for (size_t i = 0; i < custom.size(); ++i) {
        CustomProperty& p = custom[i];
        // Brings the vector in line with the file just written. An empty type, or a changed value
        // its type cannot hold, takes this system's own type (a ui1 set to 300 becomes i4). Origin
        // becomes the index, which is the element's new position since CustomXml writes in vector
        // order, and no property stays marked changed.
        if (p.valueType.empty() || (p.changed && !ValueText(p.valueType, p.value)))
            p.valueType = OwnValueType(p.type);
        p.origin = static_cast<int>(i);
        p.changed = false;
    }
}

// Each built-in name with the namespace and local name of its core.xml element and its type, 3 for
// dates and 4 for text; ReadPackage fills props.builtin in this order.
const std::vector<BuiltinName>& BuiltinNames() {
    static const std::vector<BuiltinName> names = {
        {"Title", kDcNs, "title", 4},
        {"Subject", kDcNs, "subject", 4},
        {"Author", kDcNs, "creator", 4},
        {"Keywords", kCoreNs, "keywords", 4},
        {"Comments", kDcNs, "description", 4},
        {"Last Author", kCoreNs, "lastModifiedBy", 4},
        {"Revision Number", kCoreNs, "revision", 4},
        {"Last Print Date", kCoreNs, "lastPrinted", 3},
        {"Creation Date", kDcTermsNs, "created", 3},
        {"Last Save Time", kDcTermsNs, "modified", 3},
        {"Category", kCoreNs, "category", 4},
        {"Content Status", kCoreNs, "contentStatus", 4},
    };
    return names;
}

bool IsPackageExtension(const std::string& ext) {
    // Compared exactly, so callers pass the extension lowercased with its dot, as ".docx".
    for (const auto& m : kMainParts)
        if (ext == m.ext)
            return true;
    return false;
}

PackageProperties ReadPackage(const std::string& path, const std::string& source) {
    ZipPtr z = OpenZipForReading(path, source, kFormat);
    // A zip without [Content_Types].xml raises as corrupt; the relationships, custom and core
    // parts may each be missing.
    if (!ReadPart(z.get(), "[Content_Types].xml", path, source))
        Corrupt(path, "it has no [Content_Types].xml", source);
    PackageProperties props;
    // Default part names, used when _rels/.rels is absent or has no relationship of that type.
    std::string customPart = "docProps/custom.xml", corePart = "docProps/core.xml";
    if (auto rels = ReadPart(z.get(), "_rels/.rels", path, source)) {
        XmlDocPtr doc = ParseXml(*rels, "_rels/.rels", path, source);
        if (!Is(xmlDocGetRootElement(doc.get()), kRelsNs, "Relationships"))
            Corrupt(path, "_rels/.rels is not a relationships part", source);
        std::string c = PartOfRelationship(doc.get(), kCustomRelType);
        if (!c.empty())
            customPart = c;
        c = PartOfRelationship(doc.get(), kCoreRelType);
        if (!c.empty())
            corePart = c;
    }
    if (auto custom = ReadPart(z.get(), customPart, path, source)) {
        XmlDocPtr doc = ParseXml(*custom, customPart, path, source);
        xmlNode* root = xmlDocGetRootElement(doc.get());
        if (!Is(root, kCustomNs, "Properties"))
            Corrupt(path, customPart + " is not a custom-properties part", source);
        // origin counts only property elements, the numbering CustomXml uses to find each one
        // again.
        int origin = 0;
        for (xmlNode* n = root->children; n; n = n->next)
            if (Is(n, kCustomNs, "property"))
                props.custom.push_back(ReadProperty(n, origin++, path, source));
    }
    // Every built-in name gets an entry, empty until core.xml supplies it, so a missing part or
    // element reads as empty.
    for (const auto& b : BuiltinNames())
        props.builtin.emplace_back(b.name, com::Variant());
    if (auto core = ReadPart(z.get(), corePart, path, source)) {
        XmlDocPtr doc = ParseXml(*core, corePart, path, source);
        xmlNode* root = xmlDocGetRootElement(doc.get());
        for (auto& [name, value] : props.builtin) {
            const BuiltinName* b = nullptr;
            for (const auto& x : BuiltinNames())
                if (name == x.name)
                    b = &x;
            for (xmlNode* n = root->children; n; n = n->next) {
                if (!Is(n, b->ns, b->local))
                    continue;
                std::string text = Text(n);
                // A date that does not parse leaves the value empty instead of raising, text is
                // taken as it is, and only the first matching element is read.
                if (b->type == 3) {
                    if (auto d = ParseDateText(text))
                        value = *d;
                } else {
                    value = text;
                }
                break;
            }
        }
    }
    return props;
}

std::optional<WrittenFile> WritePackage(const PackageWrite& w, const std::string& source) {
    // The kind is settled before any temporary file is made, so a refused save writes nothing.
    const MainPart* main = KindToWrite(w, source);
    TempBeside temp(w.to, source);
    // A new package starts from an empty in-memory zip; a copy loads the whole source file into
    // memory and is edited there.
    std::unique_ptr<ZipInMemory> zip =
        w.from.empty() ? ZipInMemory::Open({}, ZIP_TRUNCATE)
                       : ZipInMemory::Open(ReadFileOrRaise(w.from, "read", source), 0);
    if (!zip) {
        if (w.from.empty())
            com::Raise(com::kOutOfMemory, source);
        Corrupt(w.from, "it cannot be read as a zip archive", source);
    }
    zip_t* z = zip->get();
    ZipEdit edit(z, PartNames::IgnoreCase, w.to, source);

    std::string types, rels;
    // A new package gets default content types for .rels and .xml, an override and an
    // officeDocument relationship for its main part, and that part's minimal body.
    if (w.from.empty()) {
        types = std::string(
                    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<Types "
                    "xmlns=\"") +
                kTypesNs +
                "\"><Default Extension=\"rels\" "
                "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";
        types = WithOverride(types, main->part, main->contentType, w.to, source);
        rels = std::string(
                   "<?xml version=\"1.0\" encoding=\"UTF-8\" "
                   "standalone=\"yes\"?>\r\n<Relationships xmlns=\"") +
               kRelsNs + "\"></Relationships>";
        rels = WithRelationship(rels, kOfficeDocRelType, main->part, w.to, source);
        std::string part = main->part;
        // The main part's folder picks the body: word/ or xl/, and any other gets the presentation
        // body.
        if (part.rfind("word/", 0) == 0) {
            edit.Put(part, kWordBody);
        } else if (part.rfind("xl/", 0) == 0) {
            edit.Put(part, kExcelBody);
            edit.Put("xl/_rels/workbook.xml.rels", kWorkbookRels);
            edit.Put("xl/worksheets/sheet1.xml", kSheetBody);
            types = WithOverride(
                types, "xl/worksheets/sheet1.xml",
                "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml", w.to,
                source);
        } else {
            edit.Put(part, kPresentationBody);
        }
    } else {
        auto t = ReadPart(z, "[Content_Types].xml", w.from, source);
        if (!t)
            Corrupt(w.from, "it has no [Content_Types].xml", source);
        types = *t;
        auto r = ReadPart(z, "_rels/.rels", w.from, source);
        // A copy without _rels/.rels is given an empty one to add relationships to; it is put in
        // the zip only if a relationship is added.
        rels = r ? *r
                 : std::string(
                       "<?xml version=\"1.0\" encoding=\"UTF-8\" "
                       "standalone=\"yes\"?>\r\n<Relationships xmlns=\"") +
                       kRelsNs + "\"></Relationships>";
    }
    std::string customPart = "docProps/custom.xml", corePart = "docProps/core.xml";
    {
        // The parts are located through the relationships of the package being written, as
        // ReadPackage finds them.
        XmlDocPtr doc = ParseXml(rels, "_rels/.rels", w.to, source);
        std::string c = PartOfRelationship(doc.get(), kCustomRelType);
        if (!c.empty())
            customPart = c;
        c = PartOfRelationship(doc.get(), kCoreRelType);
        if (!c.empty())
            corePart = c;
    }
    std::string newTypes = types, newRels = rels;
    // Custom properties are rewritten only when asked for and given; CustomXml starts from the
    // existing part, so untouched properties keep their elements.
    if (w.writeCustom && w.properties) {
        auto existing = ReadPart(z, customPart, w.to, source);
        edit.Put(customPart, CustomXml(existing ? &*existing : nullptr, w.properties->custom,
                                       customPart, w.to, source));
        newTypes = WithOverride(newTypes, customPart, kCustomContentType, w.to, source);
        newRels = WithRelationship(newRels, kCustomRelType, customPart, w.to, source);
    }
    // Core properties are rewritten only when some built-in names are to be written.
    if (!w.builtin.empty() && w.properties) {
        auto existing = ReadPart(z, corePart, w.to, source);
        edit.Put(corePart,
                 CoreXml(existing ? &*existing : nullptr, *w.properties, w.builtin, w.to, source));
        newTypes = WithOverride(newTypes, corePart, kCoreContentType, w.to, source);
        newRels = WithRelationship(newRels, kCoreRelType, corePart, w.to, source);
    }
    // Content types and relationships are put back only when an edit changed their text or the
    // package is new, so an unchanged copy keeps those entries as they were.
    if (newTypes != types || w.from.empty())
        edit.Put("[Content_Types].xml", newTypes);
    if (newRels != rels || w.from.empty())
        edit.Put("_rels/.rels", newRels);
    // Close gives the zip's bytes with the edits applied; they go to the temporary file, and
    // Commit puts it at w.to.
    const std::string bytes = zip->Close(edit);
    temp.Write(bytes.data(), bytes.size());
    return temp.Commit();
}

std::optional<WrittenFile> WriteFileAtomically(const std::string& path, const std::string& bytes,
                                               const std::string& source) {
    // The bytes go to a temporary file beside `path`, and Commit puts it in place and gives the
    // result returned.
    TempBeside temp(path, source);
    temp.Write(bytes.data(), bytes.size());
    return temp.Commit();
}

void RaiseFileError(int err, const std::string& what, const std::string& path,
                    const std::string& source) {
    std::string detail = std::strerror(err);
    // errno values are grouped into disk-full, permission, path-not-found and a general access
    // error, each message naming the action, the path and strerror's text; e.g. EROFS raises
    // kPermissionDenied.
    switch (err) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            com::Raise(com::kDiskFull, source,
                       "Disk full: could not " + what + " " + path + " (" + detail + ")");
        case EACCES:
        case EPERM:
        case EROFS:
            com::Raise(com::kPermissionDenied, source,
                       "Permission denied: could not " + what + " " + path + " (" + detail + ")");
        case ENOENT:
        case ENOTDIR:
            com::Raise(com::kPathNotFound, source,
                       "Path not found: could not " + what + " " + path + " (" + detail + ")");
        default:
            com::Raise(
                kFileAccessError, source,
                "Path/File access error: could not " + what + " " + path + " (" + detail + ")");
    }
}

std::string ReadFileOrRaise(const std::string& path, const std::string& what,
                            const std::string& source) {
    std::optional<std::string> bytes = sys::ReadTextFile(path);
    // errno is read straight after the failed read, before any other call can change it.
    if (!bytes)
        RaiseFileError(errno, what, path, source);
    return std::move(*bytes);
}

}  // namespace office
