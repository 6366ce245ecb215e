#include "platform/office/odf.h"

#include <cstring>
#include <optional>

#include "platform/com/error.h"
#include "platform/office/errors.h"
#include "platform/office/xml_text.h"
#include "platform/office/zip_parts.h"

namespace office {
namespace {

constexpr const char* kFormat = "OpenDocument file";
constexpr const char* kOfficeNs = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr const char* kMetaNs = "urn:oasis:names:tc:opendocument:xmlns:meta:1.0";
constexpr const char* kManifestNs = "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0";
constexpr const char* kMetaPart = "meta.xml";
constexpr const char* kManifestPart = "META-INF/manifest.xml";

std::string MetaAttr(xmlNode* n, const char* name) {
    return Take(xmlGetNsProp(n, BAD_CAST name, BAD_CAST kMetaNs));
}

// The office:meta element of a meta.xml document; nullptr when it has none.
xmlNode* MetaElement(xmlDoc* doc) {
    for (xmlNode* n = xmlDocGetRootElement(doc)->children; n; n = n->next)
        if (Is(n, kOfficeNs, "meta"))
            return n;
    return nullptr;
}

// A meta.xml part, parsed and checked to be a document-meta part.
XmlDocPtr ParseMeta(const std::string& text, const std::string& path, const std::string& source) {
    XmlDocPtr doc = ParseZipXml(text, kMetaPart, path, source, kFormat);
    if (!Is(xmlDocGetRootElement(doc.get()), kOfficeNs, "document-meta"))
        RaiseCorrupt(kFormat, path, "meta.xml is no document-meta part", source);
    return doc;
}

// The zip, checked to be an OpenDocument file by its mimetype entry.
ZipPtr OpenOpenDocument(const std::string& path, const std::string& source) {
    ZipPtr z = OpenZipForReading(path, source, kFormat);
    auto type = ReadZipPart(z.get(), "mimetype", PartNames::Exact, path, source, kFormat);
    if (!type || type->rfind("application/vnd.oasis.opendocument.", 0) != 0)
        RaiseCorrupt(kFormat, path, "it has no OpenDocument mimetype", source);
    return z;
}

CustomProperty ReadField(xmlNode* n, int origin, const std::string& path,
                         const std::string& source) {
    CustomProperty p;
    p.name = MetaAttr(n, "name");
    p.origin = origin;
    if (p.name.empty())
        RaiseCorrupt(kFormat, path, "a user-defined field has no name", source);
    p.valueType = MetaAttr(n, "value-type");
    if (p.valueType.empty())
        p.valueType = "string";
    const std::string text = Text(n);
    auto bad = [&] {
        RaiseCorrupt(
            kFormat, path,
            "the user-defined field \"" + p.name + "\" holds an invalid " + p.valueType + " value",
            source);
    };
    switch (KindOfValueType(p.valueType)) {
        case ValueKind::Real: {
            double d = 0;
            if (!ParseNumber(text, d))
                bad();
            SetFloatValue(p, d);
            break;
        }
        case ValueKind::Boolean:
            if (text != "true" && text != "false")
                bad();
            p.type = 2;
            p.value = text == "true";
            break;
        case ValueKind::Date: {
            auto d = ParseDateText(text);
            if (!d)
                bad();
            p.type = 3;
            p.value = *d;
            break;
        }
        default:
            // Texts, and kinds we do not write (a time, a percentage), show as their text and
            // are carried over as they are.
            p.type = 4;
            p.value = text;
    }
    return p;
}

// The OpenDocument kind of value a property is written as: the kind it has in the file when
// that kind can hold its value, else the kind of its type.
std::pair<const char*, std::string> FieldValue(const CustomProperty& p) {
    auto named = [](ValueKind k) -> const char* {
        switch (k) {
            case ValueKind::Integer:
            case ValueKind::Real:
                return "float";
            case ValueKind::Boolean:
                return "boolean";
            case ValueKind::Date:
                return "date";
            case ValueKind::Text:
                return "string";
            default:
                return nullptr;
        }
    };
    if (const char* type = p.valueType.empty() ? nullptr : named(KindOfValueType(p.valueType)))
        if (auto text = ValueText(type, p.value))
            return {type, *text};
    const char* own = p.type == 1 || p.type == 5 ? "float"
                      : p.type == 2              ? "boolean"
                      : p.type == 3              ? "date"
                                                 : "string";
    return {own, ValueText(own, p.value).value_or(com::CStr(p.value))};
}

void SetField(xmlDoc* doc, xmlNode* field, const CustomProperty& p) {
    auto [type, text] = FieldValue(p);
    xmlSetNsProp(field, PrefixedNs(doc, field, kMetaNs, "meta"), BAD_CAST "value-type",
                 BAD_CAST type);
    xmlNodeSetContent(field, nullptr);
    xmlAddChild(field, xmlNewDocText(doc, BAD_CAST text.c_str()));
}

// meta.xml after a save: the part as it was (`existing`, null for none), each field not set
// as it stood and in its place, set ones with their new value, deleted ones gone, and added
// ones after the last field.
std::string MetaXml(const std::string* existing, const std::vector<CustomProperty>& custom,
                    const std::string& version, const std::string& path,
                    const std::string& source) {
    XmlDocPtr doc;
    if (existing) {
        doc = ParseMeta(*existing, path, source);
    } else {
        doc.reset(xmlNewDoc(BAD_CAST "1.0"));
        xmlNode* root = xmlNewDocNode(doc.get(), nullptr, BAD_CAST "document-meta", nullptr);
        xmlDocSetRootElement(doc.get(), root);
        xmlNs* office = xmlNewNs(root, BAD_CAST kOfficeNs, BAD_CAST "office");
        xmlSetNs(root, office);
        if (!version.empty())
            xmlSetNsProp(root, office, BAD_CAST "version", BAD_CAST version.c_str());
    }
    xmlNode* root = xmlDocGetRootElement(doc.get());
    xmlNode* meta = MetaElement(doc.get());
    if (!meta)
        meta = xmlNewChild(root, root->ns, BAD_CAST "meta", nullptr);
    xmlNs* metaNs = nullptr;  // what new fields are named with, once there is one

    std::vector<xmlNode*> old;
    for (xmlNode* n = meta->children; n; n = n->next)
        if (Is(n, kMetaNs, "user-defined"))
            old.push_back(n);
    std::vector<bool> kept(old.size(), false);
    xmlNode* last = old.empty() ? nullptr : old.back();
    for (const CustomProperty& p : custom) {
        if (p.origin >= 0 && static_cast<size_t>(p.origin) < old.size()) {
            kept[static_cast<size_t>(p.origin)] = true;
            if (p.changed)
                SetField(doc.get(), old[static_cast<size_t>(p.origin)], p);
            continue;
        }
        // A prefix that means the meta namespace where the field stands, never "meta" for
        // whatever it means there.
        if (!metaNs)
            metaNs = PrefixedNs(doc.get(), meta, kMetaNs, "meta");
        xmlNode* field = xmlNewDocNode(doc.get(), metaNs, BAD_CAST "user-defined", nullptr);
        last = last ? xmlAddNextSibling(last, field) : xmlAddChild(meta, field);
        xmlSetNsProp(field, metaNs, BAD_CAST "name", BAD_CAST p.name.c_str());
        SetField(doc.get(), field, p);
    }
    for (size_t i = 0; i < old.size(); ++i)
        if (!kept[i]) {
            xmlUnlinkNode(old[i]);
            xmlFreeNode(old[i]);
        }
    return Serialize(doc.get());
}

// The manifest (its text, and `doc` parsed from it) with an entry for meta.xml, when it has
// none.
std::string ManifestWithMeta(const std::string& manifest, xmlDoc* doc, const std::string& path,
                             const std::string& source) {
    xmlNode* root = xmlDocGetRootElement(doc);
    if (!Is(root, kManifestNs, "manifest"))
        RaiseCorrupt(kFormat, path, "its manifest is no manifest", source);
    for (xmlNode* n = root->children; n; n = n->next)
        if (Is(n, kManifestNs, "file-entry") &&
            Take(xmlGetNsProp(n, BAD_CAST "full-path", BAD_CAST kManifestNs)) == kMetaPart)
            return manifest;
    xmlNode* entry = xmlNewChild(root, root->ns, BAD_CAST "file-entry", nullptr);
    // An attribute without a prefix is in no namespace, even where the manifest's namespace is
    // the default one: the entry's attributes are named with a prefix bound to it.
    xmlNs* ns = PrefixedNs(doc, entry, kManifestNs, "manifest");
    xmlSetNsProp(entry, ns, BAD_CAST "full-path", BAD_CAST kMetaPart);
    xmlSetNsProp(entry, ns, BAD_CAST "media-type", BAD_CAST "text/xml");
    return Serialize(doc);
}

}  // namespace

void SetFloatValue(CustomProperty& p, double value) {
    // A whole number a Long holds is one: ids stay numbers of their kind.
    if (value >= INT32_MIN && value <= INT32_MAX && value == static_cast<int32_t>(value)) {
        p.type = 1;
        p.value = static_cast<int32_t>(value);
    } else {
        p.type = 5;
        p.value = value;
    }
}

bool IsOpenDocumentExtension(const std::string& ext) {
    return ext == ".odt" || ext == ".ods" || ext == ".odp";
}

std::vector<CustomProperty> ReadOpenDocument(const std::string& path, const std::string& source) {
    ZipPtr z = OpenOpenDocument(path, source);
    std::vector<CustomProperty> custom;
    auto text = ReadZipPart(z.get(), kMetaPart, PartNames::Exact, path, source, kFormat);
    if (!text)
        return custom;
    XmlDocPtr doc = ParseMeta(*text, path, source);
    xmlNode* meta = MetaElement(doc.get());
    int origin = 0;
    for (xmlNode* n = meta ? meta->children : nullptr; n; n = n->next)
        if (Is(n, kMetaNs, "user-defined"))
            custom.push_back(ReadField(n, origin++, path, source));
    return custom;
}

std::optional<WrittenFile> WriteOpenDocument(const std::string& from, const std::string& to,
                                             const std::vector<CustomProperty>& custom,
                                             bool writeCustom, const std::string& source) {
    OpenOpenDocument(from, source);  // checked before anything is written
    // A field XML cannot hold would leave a file that no program reads again.
    for (const CustomProperty& p : custom)
        if (writeCustom && (!XmlCanHold(p.name) || !XmlCanHold(FieldValue(p).second)))
            com::Raise(kFormatWithoutProperties, source,
                       "The document cannot be saved as " + to + ": the custom property \"" +
                           p.name + "\" holds a character that an OpenDocument file cannot keep.");
    TempBeside temp(to, source);
    if (!writeCustom) {
        temp.CopyFrom(from);
        return temp.Commit();
    }
    std::unique_ptr<ZipInMemory> zip = ZipInMemory::Open(ReadFileOrRaise(from, "read", source), 0);
    if (!zip)
        RaiseCorrupt(kFormat, from, "it cannot be read as a zip archive", source);
    zip_t* z = zip->get();
    ZipEdit edit(z, PartNames::Exact, to, source);
    auto existing = ReadZipPart(z, kMetaPart, PartNames::Exact, from, source, kFormat);
    std::string version;
    if (!existing) {
        auto manifest = ReadZipPart(z, kManifestPart, PartNames::Exact, from, source, kFormat);
        if (!manifest)
            RaiseCorrupt(kFormat, from, "it has no manifest", source);
        XmlDocPtr m = ParseZipXml(*manifest, kManifestPart, from, source, kFormat);
        version = Take(
            xmlGetNsProp(xmlDocGetRootElement(m.get()), BAD_CAST "version", BAD_CAST kManifestNs));
        edit.Put(kManifestPart, ManifestWithMeta(*manifest, m.get(), from, source));
    }
    edit.Put(kMetaPart, MetaXml(existing ? &*existing : nullptr, custom, version, from, source));
    const std::string bytes = zip->Close(edit);
    temp.Write(bytes.data(), bytes.size());
    return temp.Commit();
}

}  // namespace office
