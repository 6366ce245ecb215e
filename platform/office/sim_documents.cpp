/*
 * Implements document properties and the file side of simulated documents. SimProperties and
 * SimProperty view a shared PropStore through a builtin flag and an index, so a property object
 * points to a position, not a copy, and checks on each access that the position still exists.
 * Assignments coerce values to the property's type and mark the store dirty, and these marks
 * decide what WriteTo writes. DocCore opens a file as a package, an OpenDocument file or raw
 * legacy bytes, depending on its extension, and stamps it. A save refuses a file changed since
 * that stamp, then records the written file's stamp, descriptor and digest.
 */
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/office/errors.h"
#include "platform/office/legacy.h"
#include "platform/office/odf.h"
#include "platform/office/sim_internal.h"
#include "platform/sys/sys.h"
#include "platform/sys/utf8.h"

namespace office {

// Skips leading spaces only, then reads decimal digits up to the first non-digit: " 16.0" gives
// 16, "12abc" 12, and "" or "x1" give 0. The loop stops once the value passes 100000, so a long
// run of digits cannot overflow n; the result may then be somewhat above that limit.
int MajorVersion(const std::string& version) {
    int n = 0;
    size_t i = 0;
    while (i < version.size() && version[i] == ' ')
        ++i;
    for (; i < version.size() && std::isdigit(static_cast<unsigned char>(version[i])); ++i) {
        n = n * 10 + (version[i] - '0');
        if (n > 100000)
            break;
    }
    return n;
}

// The dot must come after the last slash: "/a.b/c" gives "", while "/x/f.DOCX" gives ".docx". A
// name that ends in a dot gives ".".
std::string LowerExtension(const std::string& path) {
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return sys::AsciiLower(path.substr(dot));
}

sys::HeldFile DuplicateSaved(const sys::HeldFile& saved, const std::string& source) {
    if (!saved)
        return {};
    // Each call hands out a fresh duplicate, so the document keeps its own descriptor. If the
    // duplicate fails, the message includes strerror(errno).
    sys::HeldFile copy = saved.Duplicate();
    if (!copy)
        com::Raise(kFileAccessError, source,
                   std::string("The saved file cannot be handed over: ") + std::strerror(errno));
    return copy;
}

namespace {

// Any name that is not in the built-in list counts as a string property.
int32_t BuiltinType(const std::string& name) {
    for (const auto& b : BuiltinNames())
        if (name == b.name)
            return b.type;
    return msoPropertyTypeString;
}

}  // namespace

// Converts with the com conversion helpers, and their errors pass through unchanged. Strings must
// also be valid UTF-8.
Variant CoerceProperty(int32_t type, const Variant& value, const std::string& source) {
    switch (type) {
        case msoPropertyTypeNumber:
            return Variant(com::CLng(value));
        case msoPropertyTypeBoolean:
            return Variant(com::CBool(value));
        case msoPropertyTypeDate:
            return Variant(com::CDate(value));
        case msoPropertyTypeFloat:
            return Variant(com::CDbl(value));
        case msoPropertyTypeString: {
            std::string s = com::CStr(value);
            if (!sys::utf8::IsValid(s))
                com::Raise(com::kInvalidProcedureCall, source,
                           "The property value is not valid text.");
            return Variant(s);
        }
        default:
            com::Raise(com::kInvalidProcedureCall, source,
                       "Unknown property type " + std::to_string(type) + ".");
    }
}

// ---- Properties ---------------------------------------------------------------------------

// A property object whose property has gone (deleted meanwhile) answers error 5.
void SimProperty::Valid() const {
    // Only the index is checked. After a property in front of this one is deleted, this object
    // addresses the property that moved into its slot.
    if (index_ >= (builtin_ ? store_->props.builtin.size() : store_->props.custom.size()))
        com::Raise(com::kInvalidProcedureCall, host_->name, "The property no longer exists.");
}

std::string SimProperty::Name() {
    host_->Check("DocumentProperty.Name");
    Valid();
    return builtin_ ? store_->props.builtin.at(index_).first : store_->props.custom.at(index_).name;
}

Variant SimProperty::Value() {
    host_->Check("DocumentProperty.Value");
    Valid();
    return builtin_ ? store_->props.builtin.at(index_).second
                    : store_->props.custom.at(index_).value;
}

void SimProperty::SetValue(const Variant& value) {
    host_->Check("DocumentProperty.Value");
    Valid();
    if (builtin_) {
        auto& [name, v] = store_->props.builtin.at(index_);
        // An Empty value clears a built-in property without any conversion; any other value is
        // converted to the type BuiltinType gives for its name.
        v = value.IsEmpty() ? value : CoerceProperty(BuiltinType(name), value, host_->name);
        // Only built-in names recorded here are rewritten by a later save into an existing
        // package.
        store_->builtinDirty.insert(name);
    } else {
        auto& p = store_->props.custom.at(index_);
        // A number read from a kind of value that holds fractions (a whole number in an
        // OpenDocument "float" reads as a Long) takes a fraction as that kind does.
        const bool fractions =
            p.type == msoPropertyTypeNumber && KindOfValueType(p.valueType) == ValueKind::Real;
        // For example, a Number property whose file kind is real takes 2.5 as a Float. It keeps
        // 2.5 instead of converting it as a Long.
        Variant v = CoerceProperty(fractions ? msoPropertyTypeFloat : p.type, value, host_->name);
        // A property keeps the kind of value it has in its file; a value that kind cannot
        // hold is refused as an assignment out of range is.
        if (WritableValueType(p.valueType) && !ValueText(p.valueType, v))
            com::Raise(
                com::kOverflow, host_->name,
                "The value does not fit the property \"" + p.name + "\" (" + p.valueType + ").");
        // SetFloatValue stores the double in that case; any other property keeps the coerced
        // Variant as it is.
        if (fractions)
            SetFloatValue(p, com::CDbl(v));
        else
            p.value = std::move(v);
        // changed marks this one property and customDirty marks the store; the next save reads
        // both.
        p.changed = true;
        store_->customDirty = true;
    }
}

int32_t SimProperty::Type() {
    host_->Check("DocumentProperty.Type");
    Valid();
    return builtin_ ? BuiltinType(store_->props.builtin.at(index_).first)
                    : store_->props.custom.at(index_).type;
}

void SimProperty::Delete() {
    host_->Check("DocumentProperty.Delete");
    // Only custom properties can be deleted. This method checks the bounds itself instead of
    // calling Valid.
    if (builtin_)
        com::Raise(com::kInvalidProcedureCall, host_->name,
                   "Built-in properties cannot be deleted.");
    auto& custom = store_->props.custom;
    if (index_ >= custom.size())
        com::Raise(com::kInvalidProcedureCall, host_->name);
    // Erasing shifts every later property down one index. SimProperty objects for them now address
    // their neighbours, and one that pointed at the last property now fails Valid.
    custom.erase(custom.begin() + static_cast<std::ptrdiff_t>(index_));
    store_->customDirty = true;
}

int32_t SimProperties::Count() {
    host_->Check("DocumentProperties.Count");
    return static_cast<int32_t>(builtin_ ? store_->props.builtin.size()
                                         : store_->props.custom.size());
}

std::shared_ptr<DocumentProperty> SimProperties::Item(int32_t index) {
    host_->Check("DocumentProperties.Item");
    if (index < 1 || index > static_cast<int32_t>(builtin_ ? store_->props.builtin.size()
                                                           : store_->props.custom.size()))
        com::Raise(com::kInvalidProcedureCall, host_->name);
    // Each call makes a new SimProperty, so two Item calls for one index give two objects over the
    // same slot.
    return std::make_shared<SimProperty>(host_, store_, builtin_, static_cast<size_t>(index - 1));
}

// The name match is exact and the first match wins; a missing name raises.
std::shared_ptr<DocumentProperty> SimProperties::Item(const std::string& name) {
    host_->Check("DocumentProperties.Item");
    if (builtin_) {
        for (size_t i = 0; i < store_->props.builtin.size(); ++i)
            if (store_->props.builtin[i].first == name)
                return std::make_shared<SimProperty>(host_, store_, true, i);
    } else {
        for (size_t i = 0; i < store_->props.custom.size(); ++i)
            if (store_->props.custom[i].name == name)
                return std::make_shared<SimProperty>(host_, store_, false, i);
    }
    com::Raise(com::kInvalidProcedureCall, host_->name,
               "The document has no property named \"" + name + "\".");
}

std::shared_ptr<DocumentProperty> SimProperties::Add(const std::string& name, bool linkToContent,
                                                     int32_t type, const Variant& value) {
    host_->Check("DocumentProperties.Add");
    if (builtin_)
        com::Raise(com::kInvalidProcedureCall, host_->name, "Built-in properties cannot be added.");
    // Linked properties are refused outright, as are empty names and names that are not valid
    // UTF-8.
    if (name.empty() || !sys::utf8::IsValid(name) || linkToContent)
        com::Raise(com::kInvalidProcedureCall, host_->name, "Invalid property name or link.");
    for (const auto& p : store_->props.custom)
        if (p.name == name)
            com::Raise(com::kInvalidProcedureCall, host_->name,
                       "A property named \"" + name + "\" already exists.");
    CustomProperty p;
    p.name = name;
    p.type = type;
    // The value is converted before anything is stored, so a failed conversion leaves the
    // collection unchanged.
    p.value = CoerceProperty(type, value, host_->name);
    store_->props.custom.push_back(std::move(p));
    store_->customDirty = true;
    // The new property was appended, so its index is the last one, size minus one.
    return std::make_shared<SimProperty>(host_, store_, false, store_->props.custom.size() - 1);
}

// ---- Documents ----------------------------------------------------------------------------

void DocCore::NewBlank(const std::string& name) {
    newName_ = name;
    // Every built-in name starts with an Empty value.
    for (const auto& b : BuiltinNames())
        store_->props.builtin.emplace_back(b.name, Variant());
    // When the host has a user name, Author and Last Author take it; otherwise they stay Empty.
    if (!host_->userName.empty()) {
        for (auto& [n, v] : store_->props.builtin)
            if (n == "Author" || n == "Last Author")
                v = host_->userName;
    }
    saved_ = true;
}

void DocCore::OpenFrom(const std::string& fileName) {
    std::string path = Resolve(fileName);
    // Taken before the file is read: a change while it is read counts as one made after.
    std::optional<sys::FileStamp> stamp = sys::StampOf(path);
    const std::string ext = LowerExtension(path);
    // A package carries both built-in and custom properties. Other formats give only custom ones,
    // so their built-ins are filled with Empty values below.
    if (IsPackageExtension(ext)) {
        store_->props = ReadPackage(path, host_->name);
        isPackage_ = true;
    } else {
        if (IsOpenDocumentExtension(ext)) {
            store_->props.custom = ReadOpenDocument(path, host_->name);
            isOpenDocument_ = true;
        } else {
            // Any other file is read whole and kept, so a later save can write its bytes back. Its
            // custom properties are read only when it is a compound file.
            legacyBytes_ = ReadFileOrRaise(path, "open", host_->name);
            if (IsCompoundFile(*legacyBytes_))
                store_->props.custom = ReadLegacyProperties(*legacyBytes_, path, host_->name);
        }
        for (const auto& b : BuiltinNames())
            store_->props.builtin.emplace_back(b.name, Variant());
        isPackage_ = false;
    }
    // The path and stamp are set only after reading succeeds, so an open that raises leaves them
    // as they were.
    path_ = path;
    stamp_ = stamp;
    saved_ = true;
}

std::string DocCore::Resolve(const std::string& fileName) const {
    // Relative names are joined to the working directory as written, with no normalising:
    // "a/../b.docx" keeps its "..".
    if (!fileName.empty() && fileName.front() == '/')
        return fileName;
    char cwd[4096];
    // If getcwd fails, for example on a directory path longer than the buffer, the name comes back
    // still relative.
    if (!getcwd(cwd, sizeof cwd))
        return fileName;
    return std::string(cwd) + "/" + fileName;
}

std::string DocCore::PathOf() const {
    if (path_.empty())
        return {};
    auto slash = path_.rfind('/');
    // "/d/f.xlsx" gives "/d", and a file at the root such as "/f.xlsx" gives "/".
    return slash == 0 ? "/" : path_.substr(0, slash);
}

std::string DocCore::NameOf() const {
    if (path_.empty())
        return newName_;
    // Returns everything after the last slash, or the window name for a document that has never
    // been saved.
    return path_.substr(path_.rfind('/') + 1);
}

std::string DocCore::FullNameOf() const {
    return path_.empty() ? newName_ : path_;
}

void DocCore::WriteTo(const std::string& dest, bool asPackage, const std::string& newExtension) {
    // The save would put this document's properties in the places they had in the file it
    // read, or write back the bytes it read, over what another program wrote since. A file
    // that is gone is left to the write, which says so or writes it anew.
    if (!path_.empty() && stamp_) {
        // A stamp that can no longer be read, as for a deleted file, lets the save go on; only a
        // readable stamp that differs refuses it.
        std::optional<sys::FileStamp> now = sys::StampOf(path_);
        if (now && *now != *stamp_)
            com::Raise(kFileAccessError, host_->name,
                       "The document cannot be saved: the file " + path_ +
                           " was changed by another program after it was opened here. Open it "
                           "again, then save.");
    }
    std::optional<WrittenFile> written;
    if (asPackage) {
        PackageWrite w;
        // A package is rebuilt from the file it was read from only when that file was a package;
        // otherwise the writer starts a new one.
        w.from = isPackage_ ? path_ : std::string();
        w.to = dest;
        w.properties = &store_->props;
        w.newExtension = newExtension;
        // Custom properties are written when they changed, or when the package is new and has any.
        // For example, a legacy file with two custom properties, first saved as a package, writes
        // both even though neither changed.
        w.writeCustom = store_->customDirty || (w.from.empty() && !store_->props.custom.empty());
        w.builtin = store_->builtinDirty;
        // A new package gets every non-Empty built-in, not only the ones recorded in builtinDirty.
        if (w.from.empty())
            for (const auto& [n, v] : store_->props.builtin)
                if (!v.IsEmpty())
                    w.builtin.insert(n);
        written = WritePackage(w, host_->name);
        // After a package save, a later save to an OpenDocument name is refused below.
        isOpenDocument_ = false;
    } else if (IsOpenDocumentExtension(LowerExtension(dest))) {
        // OpenDocument output is built from the file that was read (path_), so only a document
        // opened as one may be saved under that kind of name.
        if (!isOpenDocument_)
            com::Raise(kFormatWithoutProperties, host_->name,
                       "The document cannot be saved as " + dest +
                           ": only a file opened as an OpenDocument file is saved as one.");
        written =
            WriteOpenDocument(path_, dest, store_->props.custom, store_->customDirty, host_->name);
    } else {
        // A document that is no legacy file yet starts from the empty one of its host; its
        // properties are all new to that file.
        const std::string base = legacyBytes_ ? *legacyBytes_ : EmptyLegacyFile(iface_);
        if (!legacyBytes_)
            for (auto& p : store_->props.custom)
                p.origin = -1;
        // The custom properties are written into the compound file's bytes. Those new bytes then
        // become legacyBytes_, the base of later saves.
        if (IsCompoundFile(base)) {
            std::string bytes =
                WriteLegacyProperties(base, store_->props.custom, dest, host_->name);
            written = WriteFileAtomically(dest, bytes, host_->name);
            legacyBytes_ = std::move(bytes);
        } else {
            // A binary file of another kind is written as it was read: it has no place for
            // custom properties, so a document that has some is not saved at all.
            if (!store_->props.custom.empty())
                com::Raise(kFormatWithoutProperties, host_->name,
                           "The document cannot be saved as " + dest +
                               ": the format of this file cannot keep the document's custom "
                               "properties. Save it in a format that can (.docx, .xlsx, .pptx, "
                               ".doc, .xls, .ppt, .odt, .ods, .odp) and try again.");
            // The bytes go out unchanged and stay the base of later saves.
            written = WriteFileAtomically(dest, base, host_->name);
            legacyBytes_ = base;
        }
        isOpenDocument_ = false;
    }
    // AfterSave runs before the document takes the new name.
    host_->AfterSave(dest);
    path_ = dest;
    // The file this save wrote, as it was before it took the name; what stands at the name now
    // may be another program's.
    stamp_ = written ? std::optional(written->stamp) : sys::StampOf(dest);
    // When the writer gave no result, the held file is reset to empty, so LastSavedFile then
    // answers nothing.
    savedFile_ = written ? std::move(written->file) : sys::HeldFile();
    savedDigest_ = written ? written->digest : std::nullopt;
    isPackage_ = asPackage;
    // These marks are cleared only after a write that did not raise. A failed save therefore keeps
    // them for the next attempt.
    SettleCustomProperties(store_->props.custom);
    store_->customDirty = false;
    store_->builtinDirty.clear();
    saved_ = true;
}

}  // namespace office
