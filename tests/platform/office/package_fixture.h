// Small real Office Open XML packages for the tests, made with libzip, and ways to look
// inside a saved package: a part's text, its raw compressed bytes, a fresh folder per test.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace office_fixture {

// A fresh, empty folder below the system temporary folder, removed at the end of the test.
class TempDir {
  public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vz-office-XXXXXX").string();
        path_ = mkdtemp(tmpl.data());
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& Path() const { return path_; }
    std::vector<std::string> Files() const { return FilesIn(path_); }
    static std::vector<std::string> FilesIn(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

  private:
    std::string path_;
};

// While it lives, the process acts as an unprivileged user when it runs as root, so that
// file permissions hold for it as they hold for a user (root may write any file). The
// folders it works in must be open to that user. Nothing changes for an ordinary user.
class AsUnprivilegedUser {
  public:
    static constexpr uid_t kNobody = 65534;
    AsUnprivilegedUser() {
        if (geteuid() != 0)
            return;
        switched_ = setegid(kNobody) == 0 && seteuid(kNobody) == 0;
    }
    ~AsUnprivilegedUser() {
        if (switched_) {
            [[maybe_unused]] int rc = seteuid(0);
            rc = setegid(0);
        }
    }
    AsUnprivilegedUser(const AsUnprivilegedUser&) = delete;
    AsUnprivilegedUser& operator=(const AsUnprivilegedUser&) = delete;
    // False when running as root and the switch failed: permissions would not hold.
    bool Holds() const { return geteuid() != 0; }

  private:
    bool switched_ = false;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Another program's write into the file at `path` in place: `bytes` over its start, through a
// descriptor of its own, the file otherwise kept (the same file, of the same size when `bytes`
// is no longer). False when that cannot be done.
inline bool WriteInPlace(const std::string& path, const std::string& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written =
        pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
    close(fd);
    return written;
}

using Parts = std::vector<std::pair<std::string, std::string>>;

// Writes a zip of the given parts in the order given, deflated but for the part named
// `stored` (an OpenDocument file's mimetype), which is stored as it is.
inline void WriteZip(const std::string& path, const Parts& parts, const std::string& stored = {}) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    for (const auto& [name, data] : parts) {
        zip_source_t* s = zip_source_buffer(z, data.data(), data.size(), 0);
        zip_int64_t i = zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_UTF_8);
        zip_set_file_compression(z, static_cast<zip_uint64_t>(i),
                                 name == stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 9);
    }
    zip_close(z);
}

// Gives the entry `from` of the zip at `path` the name `to`, of the same length, in the zip's
// bytes: so a zip comes to hold a name twice, which libzip never writes.
inline void RenameEntryInPlace(const std::string& path, const std::string& from,
                               const std::string& to) {
    std::string bytes = ReadFile(path);
    for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at))
        bytes.replace(at, from.size(), to);
    WriteFile(path, bytes);
}

inline const char* kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";

// The main part of each kind of package.
struct Kind {
    std::string ext, part, contentType;
};
inline Kind KindOf(const std::string& ext) {
    static const Kind kinds[] = {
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
        {".xlsb", "xl/workbook.bin", "application/vnd.ms-excel.sheet.binary.macroEnabled.main"},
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
    for (const Kind& k : kinds)
        if (k.ext == ext)
            return k;
    return {ext, kinds[0].part, kinds[0].contentType};
}

// The records of a binary workbook: a record is its type and its length, each in 7-bit groups
// with the high bit set on all but the last, followed by its data.
inline std::string BinaryRecord(uint32_t type, const std::string& data = {}) {
    std::string out;
    for (uint32_t n : {type, static_cast<uint32_t>(data.size())}) {
        do {
            const uint8_t group = n & 0x7F;
            n >>= 7;
            out += static_cast<char>(group | (n ? 0x80 : 0));
        } while (n);
    }
    return out + data;
}
inline std::string LittleEndian32(uint32_t n) {
    std::string out;
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((n >> (8 * i)) & 0xFF);
    return out;
}
// A length-counted UTF-16LE text of ASCII characters.
inline std::string BinaryText(const std::string& ascii) {
    std::string out = LittleEndian32(static_cast<uint32_t>(ascii.size()));
    for (char c : ascii)
        out += std::string{c, '\0'};
    return out;
}
// The binary parts of the smallest workbook an office suite reads: one sheet "Sheet1" whose
// cell A1 holds 42.
inline Parts BinaryWorkbookParts() {
    const std::string book = BinaryRecord(0x83) + BinaryRecord(0x8F) +  // book, sheet list
                             BinaryRecord(0x9C, LittleEndian32(0) + LittleEndian32(1) +
                                                    BinaryText("rId1") + BinaryText("Sheet1")) +
                             BinaryRecord(0x90) + BinaryRecord(0x84);
    const std::string row = LittleEndian32(0) + LittleEndian32(0) + std::string("\x2C\x01", 2) +
                            std::string(7, '\0');  // row 1, 15 points high
    const std::string cell = LittleEndian32(0) + LittleEndian32(0) +
                             LittleEndian32((42 << 2) | 2);  // A1: the whole number 42
    const std::string sheet = BinaryRecord(0x81) + BinaryRecord(0x94, std::string(16, '\0')) +
                              BinaryRecord(0x91) + BinaryRecord(0x00, row) +
                              BinaryRecord(0x02, cell) + BinaryRecord(0x92) + BinaryRecord(0x82);
    return {{"xl/workbook.bin", book},
            {"xl/_rels/workbook.bin.rels",
             std::string(kXmlHead) +
                 "<Relationships "
                 "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                 "<Relationship Id=\"rId1\" "
                 "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                 "worksheet\" Target=\"worksheets/sheet1.bin\"/></Relationships>"},
            {"xl/worksheets/sheet1.bin", sheet}};
}

// A package of `ext` with a main part (a binary workbook's parts for ".xlsb"), core properties
// (Author "Ada Author", a title and a keyword), an image and, when `customXml` is given, that
// custom-properties part.
inline Parts PackageParts(const std::string& ext,
                          const std::optional<std::string>& customXml = {}) {
    Kind k = KindOf(ext);
    std::string types =
        std::string(kXmlHead) +
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Default Extension=\"png\" ContentType=\"image/png\"/>"
        "<Override PartName=\"/" +
        k.part + "\" ContentType=\"" + k.contentType +
        "\"/>"
        "<Override PartName=\"/docProps/core.xml\" "
        "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>";
    if (customXml)
        types +=
            "<Override PartName=\"/docProps/custom.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.custom-properties+xml\"/>";
    // A binary workbook's parts are records, not XML.
    const bool binary = k.part.ends_with(".bin");
    if (binary)
        types +=
            "<Override PartName=\"/xl/worksheets/sheet1.bin\" "
            "ContentType=\"application/vnd.ms-excel.worksheet\"/>";
    types += "</Types>";
    std::string rels =
        std::string(kXmlHead) +
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "officeDocument\" Target=\"" +
        k.part +
        "\"/>"
        "<Relationship Id=\"rId2\" "
        "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
        "core-properties\" Target=\"docProps/core.xml\"/>";
    if (customXml)
        rels +=
            "<Relationship Id=\"rId3\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
            "custom-properties\" Target=\"docProps/custom.xml\"/>";
    rels += "</Relationships>";
    std::string core =
        std::string(kXmlHead) +
        "<cp:coreProperties "
        "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
        "<dc:title>Quarterly plan</dc:title><dc:creator>Ada Author</dc:creator>"
        "<cp:keywords>plan</cp:keywords>"
        "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2021-03-04T05:06:07Z</dcterms:created>"
        "</cp:coreProperties>";
    std::string image("\x89PNG\r\n\x1a\n", 8);
    for (int i = 0; i < 500; ++i)
        image += static_cast<char>(i * 7);
    Parts parts = {{"[Content_Types].xml", types}, {"_rels/.rels", rels}};
    if (binary) {
        for (auto& part : BinaryWorkbookParts())
            parts.push_back(std::move(part));
    } else {
        parts.emplace_back(k.part,
                           std::string(kXmlHead) + "<main>" + std::string(3000, 'x') + "</main>");
    }
    parts.emplace_back("docProps/core.xml", core);
    parts.emplace_back("media/image1.png", image);
    if (customXml)
        parts.emplace_back("docProps/custom.xml", *customXml);
    return parts;
}

inline void WritePackage(const std::string& path,
                         const std::optional<std::string>& customXml = {}) {
    auto dot = path.rfind('.');
    WriteZip(path, PackageParts(path.substr(dot), customXml));
}

// A custom-properties part holding `inner` (property elements).
inline std::string CustomXml(const std::string& inner) {
    return std::string(kXmlHead) +
           "<Properties "
           "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties\" "
           "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">" +
           inner + "</Properties>";
}

// A part's text; nullopt when the package has none.
inline std::optional<std::string> PartText(const std::string& path, const std::string& name) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
    if (!z)
        return std::nullopt;
    zip_stat_t st;
    std::optional<std::string> out;
    if (zip_stat(z, name.c_str(), 0, &st) == 0) {
        zip_file_t* f = zip_fopen(z, name.c_str(), 0);
        std::string data(st.size, '\0');
        zip_fread(f, data.data(), data.size());
        zip_fclose(f);
        out = data;
    }
    zip_discard(z);
    return out;
}

// Every entry's name with its raw (still compressed) bytes, CRC and compression method.
inline std::map<std::string, std::string> RawEntries(const std::string& path) {
    std::map<std::string, std::string> out;
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
    if (!z)
        return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
        zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), ZIP_FL_COMPRESSED);
        std::string data(st.comp_size, '\0');
        zip_fread(f, data.data(), data.size());
        zip_fclose(f);
        out[st.name] = std::to_string(st.crc) + "/" + std::to_string(st.comp_method) + "/" + data;
    }
    zip_discard(z);
    return out;
}

}  // namespace office_fixture
