#include "platform/office/zip_parts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include "platform/com/error.h"
#include "platform/office/errors.h"

namespace office {
namespace {

constexpr zip_uint64_t kMaxPartSize = 16u << 20;  // property and relationship parts are small

std::string FolderOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// The file a save to `path` writes: the path itself, or where its symbolic links lead (a
// save replaces the document, never the link to it). Links are followed as the system
// follows them, up to its limit; a link that leads nowhere gives the path it names.
std::string WriteTarget(const std::string& path) {
    std::string target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return target;
        std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        ssize_t n = readlink(target.c_str(), link.data(), link.size());
        if (n <= 0 || static_cast<size_t>(n) >= link.size())
            return target;
        link.resize(static_cast<size_t>(n));
        target = link.front() == '/' ? link : FolderOf(target) + "/" + link;
    }
    return target;
}

zip_flags_t NameFlags(PartNames names) {
    return names == PartNames::IgnoreCase ? ZIP_FL_NOCASE : 0;
}

// The first element or attribute name under `n` whose prefix is bound to no namespace (the
// parser keeps such a name whole, prefix and all, in no namespace); empty for none.
std::string UndeclaredName(const xmlNode* n) {
    for (; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        if (!n->ns && std::strchr(reinterpret_cast<const char*>(n->name), ':'))
            return reinterpret_cast<const char*>(n->name);
        for (const xmlAttr* a = n->properties; a; a = a->next)
            if (!a->ns && std::strchr(reinterpret_cast<const char*>(a->name), ':'))
                return reinterpret_cast<const char*>(a->name);
        if (std::string inner = UndeclaredName(n->children); !inner.empty())
            return inner;
    }
    return {};
}

// A namespace fault libxml2 reported while it parsed a part.
struct NamespaceFault {
    int code = 0, line = 0;
    std::string message;
};

// The namespace faults of one parse, in the order met. The parser hands its own context as
// the user data of its handlers; the faults hang on its private pointer.
struct NamespaceFaults {
    std::vector<NamespaceFault> faults;
    bool lost = false;  // one could not be kept (no memory)
};

void CollectNamespaceFault(void* userData, xmlErrorPtr e) {
    auto* to = static_cast<NamespaceFaults*>(static_cast<xmlParserCtxt*>(userData)->_private);
    if (!to || !e || e->domain != XML_FROM_NAMESPACE || e->level < XML_ERR_ERROR)
        return;
    try {
        NamespaceFault f;
        f.code = e->code;
        f.line = e->line;
        f.message = e->message ? e->message : "";
        while (!f.message.empty() && (f.message.back() == '\n' || f.message.back() == ' '))
            f.message.pop_back();
        to->faults.push_back(std::move(f));
    } catch (...) {
        to->lost = true;  // never through the parser
    }
}

// True for a fault after which the tree still holds what the text says, so that a save
// writes the part back as it was: a namespace name that is no valid URI is kept as written,
// and no namespace we look for has such a name. Every other fault leaves the tree saying
// something else (a declaration dropped, a name whose prefix means nothing, an attribute
// given twice), and a save would change the part's meaning.
bool WritesBackSoundly(const NamespaceFault& f) {
    return f.code == XML_WAR_NS_URI || f.code == XML_WAR_NS_URI_RELATIVE;
}

// The fault and its line, for a refusal. A prefix declared nowhere is named by the name it
// stands in, found in the tree as it reads (an element before its attributes).
std::string Described(const NamespaceFault& f, const xmlDoc* doc) {
    const std::string name = f.code == XML_NS_ERR_UNDEFINED_NAMESPACE
                                 ? UndeclaredName(xmlDocGetRootElement(doc))
                                 : std::string();
    return (name.empty() ? f.message : "the prefix of " + name + " is declared nowhere") +
           " (line " + std::to_string(f.line) + ")";
}

// Why a zip that libzip's consistency check refused for a name it holds twice is no valid
// file, naming the first such part: the zip is opened once more without that check to find it.
std::string PartHeldTwice(const std::string& path) {
    int err = 0;
    ZipPtr z(zip_open(path.c_str(), ZIP_RDONLY, &err));
    std::set<std::string> seen;
    for (zip_int64_t i = 0, n = z ? zip_get_num_entries(z.get(), 0) : 0; i < n; ++i)
        if (const char* name = zip_get_name(z.get(), static_cast<zip_uint64_t>(i), 0))
            if (!seen.insert(name).second)
                return std::string("it holds the part ") + name + " twice";
    return "it holds a part twice";
}

}  // namespace

void RaiseCorrupt(const char* format, const std::string& path, const std::string& why,
                  const std::string& source) {
    com::Raise(
        kCorruptFile, source,
        "The file " + path + " cannot be opened: it is not a valid " + format + " (" + why + ").");
}

ZipPtr OpenZipForReading(const std::string& path, const std::string& source, const char* format) {
    int err = 0;
    ZipPtr z(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err));
    if (!z) {
        if (err == ZIP_ER_OPEN || err == ZIP_ER_READ || err == ZIP_ER_NOENT) {
            int sys = errno;
            RaiseFileError(err == ZIP_ER_NOENT ? ENOENT : sys, "open", path, source);
        }
        if (err == ZIP_ER_EXISTS)  // libzip's "File already exists"
            RaiseCorrupt(format, path, PartHeldTwice(path), source);
        zip_error_t ze;
        zip_error_init_with_code(&ze, err);
        std::string why = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        RaiseCorrupt(format, path, why, source);
    }
    return z;
}

std::optional<std::string> ReadZipPart(zip_t* z, const std::string& name, PartNames names,
                                       const std::string& path, const std::string& source,
                                       const char* format) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(z, name.c_str(), NameFlags(names), &st) != 0)
        return std::nullopt;
    if (!(st.valid & ZIP_STAT_SIZE) || st.size > kMaxPartSize)
        RaiseCorrupt(format, path, name + " is too large", source);
    zip_file_t* f = zip_fopen(z, name.c_str(), NameFlags(names));
    if (!f)
        RaiseCorrupt(format, path, name + " cannot be read", source);
    std::string data(st.size, '\0');
    zip_int64_t got = data.empty() ? 0 : zip_fread(f, data.data(), data.size());
    zip_fclose(f);
    if (got < 0 || static_cast<zip_uint64_t>(got) != st.size)
        RaiseCorrupt(format, path, name + " is damaged", source);
    return data;
}

XmlDocPtr ParseZipXml(const std::string& text, const std::string& part, const std::string& path,
                      const std::string& source, const char* format) {
    std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> ctxt(xmlNewParserCtxt(),
                                                                      &xmlFreeParserCtxt);
    if (!ctxt)
        com::Raise(com::kOutOfMemory, source);
    NamespaceFaults faults;
    ctxt->_private = &faults;
    ctxt->sax->serror = CollectNamespaceFault;
    XmlDocPtr doc(xmlCtxtReadMemory(ctxt.get(), text.data(), static_cast<int>(text.size()), nullptr,
                                    nullptr,
                                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc || !xmlDocGetRootElement(doc.get()))
        RaiseCorrupt(format, path, part + " is not well-formed XML", source);
    if (doc->intSubset || doc->extSubset)
        RaiseCorrupt(format, path, part + " carries a document type declaration", source);
    if (!ctxt->nsWellFormed) {
        const auto& all = faults.faults;
        const auto unsound = std::find_if(all.begin(), all.end(),
                                          [](const auto& f) { return !WritesBackSoundly(f); });
        if (unsound != all.end() || all.empty() || faults.lost)
            RaiseCorrupt(
                format, path,
                part + " is not namespace-well-formed XML" +
                    (unsound != all.end() ? ": " + Described(*unsound, doc.get()) : std::string()),
                source);
    }
    return doc;
}

bool Is(const xmlNode* n, const char* ns, const char* local) {
    return n && n->type == XML_ELEMENT_NODE && n->ns && n->ns->href &&
           std::strcmp(reinterpret_cast<const char*>(n->ns->href), ns) == 0 &&
           std::strcmp(reinterpret_cast<const char*>(n->name), local) == 0;
}

std::string Take(xmlChar* v) {
    if (!v)
        return {};
    std::string s(reinterpret_cast<char*>(v));
    xmlFree(v);
    return s;
}

std::string Attr(xmlNode* n, const char* name) {
    return Take(xmlGetProp(n, reinterpret_cast<const xmlChar*>(name)));
}

std::string Text(xmlNode* n) {
    return Take(xmlNodeGetContent(n));
}

std::string Serialize(xmlDoc* doc) {
    xmlChar* buf = nullptr;
    int len = 0;
    xmlDocDumpMemoryEnc(doc, &buf, &len, "UTF-8");
    std::string s(reinterpret_cast<char*>(buf), static_cast<size_t>(len));
    xmlFree(buf);
    return s;
}

xmlNs* PrefixedNs(xmlDoc* doc, xmlNode* at, const char* href, const char* preferred) {
    for (xmlNode* n = at; n && n->type == XML_ELEMENT_NODE; n = n->parent)
        for (xmlNs* ns = n->nsDef; ns; ns = ns->next)
            if (ns->prefix && ns->href &&
                std::strcmp(reinterpret_cast<const char*>(ns->href), href) == 0 &&
                xmlSearchNs(doc, at, ns->prefix) == ns)  // not bound anew further in
                return ns;
    // A prefix that names nothing at `at` names nothing on the way up either, so declared on
    // the root it is in force at `at`.
    std::string prefix = preferred;
    for (int i = 1; xmlSearchNs(doc, at, BAD_CAST prefix.c_str()); ++i)
        prefix = preferred + std::to_string(i);
    return xmlNewNs(xmlDocGetRootElement(doc), BAD_CAST href, BAD_CAST prefix.c_str());
}

void ZipEdit::Put(const std::string& name, const std::string& data) {
    void* copy = std::malloc(data.empty() ? 1 : data.size());
    if (!copy)
        com::Raise(com::kOutOfMemory, source_);
    std::memcpy(copy, data.data(), data.size());
    zip_source_t* src = zip_source_buffer(z_, copy, data.size(), 1);
    if (!src) {
        std::free(copy);
        Fail();
    }
    zip_int64_t idx = zip_name_locate(z_, name.c_str(), NameFlags(names_));
    if (idx >= 0) {
        if (zip_file_replace(z_, static_cast<zip_uint64_t>(idx), src, ZIP_FL_ENC_UTF_8) != 0) {
            zip_source_free(src);
            Fail();
        }
    } else if (zip_file_add(z_, name.c_str(), src, ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(src);
        Fail();
    }
}

void ZipEdit::Fail() {
    Fail(zip_get_error(z_));
}

void ZipEdit::Fail(zip_error_t* e) {
    if (zip_error_system_type(e) == ZIP_ET_SYS)
        RaiseFileError(zip_error_code_system(e), "save", path_, source_);
    com::Raise(kFileAccessError, source_,
               "The file " + path_ + " could not be saved: " + zip_error_strerror(e));
}

TempBeside::TempBeside(const std::string& to, const std::string& source)
    : to_(to), target_(WriteTarget(to)), source_(source) {
    struct stat st;
    const bool exists = stat(target_.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        RaiseFileError(EISDIR, "save", to, source);
    if (exists && faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0)
        RaiseFileError(errno, "save", to, source);
    std::string base =
        target_.substr(target_.rfind('/') == std::string::npos ? 0 : target_.rfind('/') + 1);
    // Held until the copy is renamed or removed; stale copies of a killed save go first.
    folder_.emplace(FolderOf(target_), base);
    path_ = folder_->CopyTemplate();
    fd_ = mkstemp(path_.data());
    if (fd_ < 0)
        RaiseFileError(errno, "save", to, source);
    // The new file takes the mode of the file it replaces; a new file the usual mode.
    mode_t mode;
    if (exists) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd_, mode);
}

TempBeside::~TempBeside() {
    if (fd_ >= 0)
        close(fd_);
    if (!committed_)
        unlink(path_.c_str());
}

void TempBeside::Write(const char* data, size_t size) {
    digest_.Add(data, size);
    while (size > 0) {
        ssize_t n = write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            RaiseFileError(errno, "save", to_, source_);
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void TempBeside::CopyFrom(const std::string& from) {
    sys::HeldFile in(open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in)
        RaiseFileError(errno, "read", from, source_);
    char buf[1 << 16];
    for (;;) {
        ssize_t n = read(in.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            RaiseFileError(errno, "read", from, source_);
        }
        if (n == 0)
            break;
        Write(buf, static_cast<size_t>(n));
    }
}

std::optional<WrittenFile> TempBeside::Commit() {
    // The file renamed is known by its descriptor before it takes the file's name, and held.
    std::optional<WrittenFile> written;
    sys::HeldFile file(open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    if (file) {
        if (fsync(file.get()) != 0)
            RaiseFileError(errno, "save", to_, source_);
        if (std::optional<sys::FileStamp> stamp = sys::StampOf(file.get()))
            written = WrittenFile{*stamp, std::move(file), digest_.Finish()};
    }
    if (rename(path_.c_str(), target_.c_str()) != 0)
        RaiseFileError(errno, "save", to_, source_);
    committed_ = true;
    return written;
}

std::unique_ptr<ZipInMemory> ZipInMemory::Open(const std::string& bytes, int flags) {
    std::unique_ptr<ZipInMemory> zip(new ZipInMemory);
    // The source owns its bytes (none for no bytes): writing the archive anew in it frees what
    // it held. (When it cannot be made, the library may or may not have freed them: they are
    // left, as only a failed allocation does that.)
    void* data = nullptr;
    if (!bytes.empty()) {
        data = std::malloc(bytes.size());
        if (!data)
            return nullptr;
        std::memcpy(data, bytes.data(), bytes.size());
    }
    zip->source_ = zip_source_buffer_create(data, bytes.size(), 1, nullptr);
    if (!zip->source_)
        return nullptr;
    // Kept past the archive's end: the source holds the archive as written.
    zip_source_keep(zip->source_);
    zip->zip_ = zip_open_from_source(zip->source_, flags, nullptr);
    if (!zip->zip_)
        return nullptr;
    return zip;
}

ZipInMemory::~ZipInMemory() {
    if (zip_)
        zip_discard(zip_);
    if (source_)
        zip_source_free(source_);
}

std::string ZipInMemory::Close(ZipEdit& edit) {
    if (zip_close(zip_) != 0)
        edit.Fail();
    zip_ = nullptr;
    std::string written;
    zip_stat_t st;
    zip_stat_init(&st);
    bool ok = zip_source_stat(source_, &st) == 0 && (st.valid & ZIP_STAT_SIZE) &&
              zip_source_open(source_) == 0;
    if (ok) {
        written.resize(static_cast<size_t>(st.size));
        ok = zip_source_read(source_, written.data(), st.size) == static_cast<zip_int64_t>(st.size);
        zip_source_close(source_);
    }
    if (!ok)
        edit.Fail(zip_source_error(source_));
    return written;
}

}  // namespace office
