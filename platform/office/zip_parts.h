// What the zip-based document formats share (Office Open XML packages and OpenDocument files):
// reading and parsing their XML parts, editing the zip with every other entry carried over
// with its compressed data untouched, and replacing the file atomically.
#pragma once

#include <libxml/tree.h>
#include <zip.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/office/package.h"
#include "platform/sys/digest.h"
#include "platform/sys/save_copies.h"
#include "platform/sys/sys.h"

namespace office {

// Raises 5792: the file cannot be opened, it is not a valid `format` ("Office Open XML
// package"), for the reason `why`.
[[noreturn]] void RaiseCorrupt(const char* format, const std::string& path, const std::string& why,
                               const std::string& source);

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;
struct DocFree {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using XmlDocPtr = std::unique_ptr<xmlDoc, DocFree>;

// How a format matches the names of its parts: Office Open XML part names are equal when they
// differ in letter case only; OpenDocument names a zip entry by its exact name.
enum class PartNames { IgnoreCase, Exact };

// Opens the zip at `path` for reading; a file error raises as RaiseFileError, a file that is
// no zip as RaiseCorrupt.
ZipPtr OpenZipForReading(const std::string& path, const std::string& source, const char* format);
// Reads a part; nullopt when the zip has no such part. A part too large or damaged is corrupt.
std::optional<std::string> ReadZipPart(zip_t* z, const std::string& name, PartNames names,
                                       const std::string& path, const std::string& source,
                                       const char* format);
// Parses a part without network access, DTDs or entity expansion. A document carrying a DTD
// is refused. So is one with a namespace fault that a save could not write back as it stands
// (a prefix declared nowhere, a declaration the parser drops, an attribute given twice under
// two prefixes): its elements are found by namespace, and a save that declared such a prefix
// would change what the part says. The refusal names the first such fault and its line. A
// namespace name that is no valid URI is no such fault: it is kept as written.
XmlDocPtr ParseZipXml(const std::string& text, const std::string& part, const std::string& path,
                      const std::string& source, const char* format);

// True when `n` is the element `local` in the namespace `ns`.
bool Is(const xmlNode* n, const char* ns, const char* local);
// A text libxml2 allocated, as a string; the allocation is freed.
std::string Take(xmlChar* v);
std::string Attr(xmlNode* n, const char* name);
std::string Text(xmlNode* n);
std::string Serialize(xmlDoc* doc);
// A binding of the namespace `href` to a prefix, in force at the element `at`: what an element
// or attribute of that namespace written there is named with. One the document has is taken;
// else one is declared on the root element, with the prefix `preferred` or, when that prefix
// already names something at `at`, the first free one of `preferred`1, `preferred`2, ...
// Never the prefix text alone: a prefix another program bound to another namespace keeps
// its meaning.
xmlNs* PrefixedNs(xmlDoc* doc, xmlNode* at, const char* href, const char* preferred);

// A zip being edited: new contents are handed to libzip, which owns them from then on.
class ZipEdit {
  public:
    ZipEdit(zip_t* z, PartNames names, std::string path, std::string source)
        : z_(z), names_(names), path_(std::move(path)), source_(std::move(source)) {}
    // Replaces the entry `name`, matched as `names` says (or adds it at the end).
    void Put(const std::string& name, const std::string& data);
    // Raises the archive's last error, or `e`, as the failure of the save.
    [[noreturn]] void Fail();
    [[noreturn]] void Fail(zip_error_t* e);

  private:
    zip_t* z_;
    PartNames names_;
    std::string path_, source_;
};

// A zip archive edited in memory, so that the bytes of the archive with its edits are at hand
// to be written, and their digest taken, as they go into the file.
class ZipInMemory {
  public:
    // The archive that `bytes` holds, opened with zip_open's `flags` (ZIP_TRUNCATE: a new,
    // empty one); nothing when the bytes cannot be read as a zip archive.
    static std::unique_ptr<ZipInMemory> Open(const std::string& bytes, int flags);
    ~ZipInMemory();
    ZipInMemory(const ZipInMemory&) = delete;
    ZipInMemory& operator=(const ZipInMemory&) = delete;
    zip_t* get() const { return zip_; }
    // Writes the archive with the edits made through `edit` (which fails as ZipEdit::Fail
    // when that cannot be done) and answers its bytes. The archive is closed from then on.
    std::string Close(ZipEdit& edit);

  private:
    ZipInMemory() = default;
    zip_source_t* source_ = nullptr;
    zip_t* zip_ = nullptr;
};

// A temporary file beside the file a save to `to` replaces, removed unless Commit renames
// it over that file. A file that exists must be writable by the user: a write-protected
// document is refused (70) and left as it was, though its folder would allow the rename.
// A save through a symbolic link replaces the file the link leads to. What is written into it
// goes through Write, which takes the digest of the bytes as it writes them.
class TempBeside {
  public:
    TempBeside(const std::string& to, const std::string& source);
    ~TempBeside();
    TempBeside(const TempBeside&) = delete;
    TempBeside& operator=(const TempBeside&) = delete;
    // Writes the next `size` bytes of the file.
    void Write(const char* data, size_t size);
    // Copies the file `from` whole as the next bytes of the file.
    void CopyFrom(const std::string& from);
    // Renames the temporary file over the file; answers what was renamed, as its descriptor
    // told it just before, and that file held open (nothing when it could not be opened),
    // with the digest of the bytes written.
    std::optional<WrittenFile> Commit();

  private:
    std::string to_, target_, source_, path_;
    std::optional<sys::SaveCopyFolder> folder_;
    int fd_ = -1;
    bool committed_ = false;
    sys::BytesDigest digest_;
};

}  // namespace office
