// The rest of the platform: folders, files, locale, code page, local time, the library's own
// folder. Windows-style operations answered the Linux way; paths use '/'.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sys {

// The user's private temporary folder, created on first use with mode 0700 and ending in '/':
// $TMPDIR (else /tmp) followed by "vantora-<uid>/". A folder of that name that is not a
// directory owned by the user with mode 0700 is not used: a fresh private folder is made
// beside it instead. Empty when no private folder can be made.
std::string TempFolder();
// The long form of a path (symbolic links and "." / ".." resolved, as far as it exists);
// the path unchanged when it cannot be resolved. A trailing '/' is kept.
std::string LongPathName(const std::string& path);

enum class SpecialFolder { AppData, LocalAppData, Personal };
// The user's application-data folder: $APPDATA when set, else $XDG_DATA_HOME, else
// ~/.local/share; no trailing '/'. Empty when none can be found (never the filesystem root).
std::string SpecialFolderPath(SpecialFolder folder);

// The user's XDG data folder ($XDG_DATA_HOME, else $HOME/.local/share).
std::string XdgDataHome();

// The user's locale id as Windows numbers it (1033 en-US, 1041 ja-JP, 2052 zh-CN, ...), from
// LC_ALL / LC_CTYPE / LANG; 1033 when none is set or known.
uint32_t UserDefaultLCID();
// The abbreviated name of a month (1 to 12) in the user's locale (LC_ALL / LC_TIME / LANG), as
// UTF-8; the C locale's ("Jan" ... "Dec") when that locale is not installed.
std::string AbbreviatedMonthName(int month);

// The ANSI code page (1252 unless VZ_ANSI_CODEPAGE names another supported one: one the
// system's iconv knows, see KnowsCodePage) and the
// conversions between UTF-8 and it. FitsAnsi is the round-trip test: true when every character
// of the text has a form in the code page.
uint32_t AnsiCodePage();
std::string Utf8ToAnsi(const std::string& utf8);  // characters without a form become '?'
std::string AnsiToUtf8(const std::string& ansi);
bool FitsAnsi(const std::string& utf8);
// True when the code page can be converted: the system's iconv knows it as "CP<number>" or
// under its own name (10000 as MACINTOSH, 20127 as US-ASCII, 28591 as ISO-8859-1, ...).
bool KnowsCodePage(uint32_t codePage);
// The conversions for any single- or double-byte code page KnowsCodePage accepts; in one it
// does not, no character converts.
std::string Utf8ToCodePage(uint32_t codePage, const std::string& utf8);
std::string CodePageToUtf8(uint32_t codePage, const std::string& bytes);
bool FitsCodePage(uint32_t codePage, const std::string& utf8);
// A text in a character set named as mails and web pages name it ("ISO-8859-1", "windows-1252",
// "KOI8-R", "Shift_JIS", any name the system's iconv knows) as UTF-8, read as a conversion fresh
// from its initial state reads it; a code the set does not define becomes U+FFFD, and the
// reading goes on after it in the state the codes before it left (an ISO-2022-JP double-byte
// shift stays). nullopt when the name is unknown, and for a name no charset token can be (a
// blank, a byte outside ASCII, a '/' or another separator, as the library's own flags carry).
std::optional<std::string> CharsetToUtf8(const std::string& charset, const std::string& bytes);
// The same for a reader of many texts in a few sets (a mail's encoded words, its parts): each
// set's conversion is opened when first asked for and kept open for the texts after, so a text of
// many pieces costs as many openings as it names sets, however they alternate and however they
// spell the set's name (letter case, characters the library passes over). What it holds stays
// bounded whatever it reads: at most kMostHeld conversions, the one used longest ago closed to
// make room. A conversion closed makes the library unload the set's code a little later, and
// loading it again takes about a millisecond; so that texts cycling through more sets than a
// reader holds cost no such loading each, a reader opens at most kMostOpened conversions in all,
// and past that a set it does not hold reads as unknown. The sets that keep a byte-order mark's
// choice past a reset (UTF-16, UTF-32) get a conversion of their own for each text.
class CharsetReader {
  public:
    static constexpr size_t kMostHeld = 8;
    static constexpr size_t kMostOpened = 32;

    CharsetReader();
    ~CharsetReader();
    CharsetReader(CharsetReader&&) noexcept;
    CharsetReader& operator=(CharsetReader&&) noexcept;
    // As CharsetToUtf8.
    std::optional<std::string> ToUtf8(const std::string& charset, const std::string& bytes);
    // The conversions it holds open now.
    size_t Held() const;

  private:
    struct Conversions;
    std::unique_ptr<Conversions> conversions_;
};
// How many conversions between character sets this thread has opened: the work a conversion
// costs before its first character, which readers of many pieces keep to a few.
inline thread_local size_t conversionsOpened = 0;

// The text with the letters A to Z in lower case; every other byte unchanged (names of
// extensions, ProgIDs and package parts compare this way).
std::string AsciiLower(std::string text);
// Whether the two texts are equal once their letters A to Z are in lower case.
bool AsciiEqualsIgnoreCase(std::string_view a, std::string_view b);
// Whether `text` starts with `prefix` so compared.
bool AsciiStartsWithIgnoreCase(std::string_view text, std::string_view prefix);

// The one letter-case folding of names that people type and compare without regard to case
// (registry key and value names, server addresses, custom-name tokens): the lower-case form
// of a UTF-8 text, where ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic capitals become
// their small letters; every other character (and any byte that is not valid UTF-8) is kept.
// Registry stores keep names folded this way: the folding must not change.
std::string FoldCase(std::string_view utf8);

// UTF-8 and UTF-16 (code units), for the places that count in code units.
std::u16string Utf8ToUtf16(const std::string& utf8);
std::string Utf16ToUtf8(const std::u16string& utf16);  // a lone surrogate becomes U+FFFD

// Local time now, with the milliseconds.
struct LocalTime {
    int year, month, day, hour, minute, second, millisecond;
};
LocalTime Now();
// Seconds since local midnight, with fractions (the language's Timer).
double SecondsSinceMidnight();

// The folder of the library (or program) that holds `addressInside`, ending in '/'; the file
// name of that library. Empty when it cannot be found.
std::string ModuleFolder(const void* addressInside);
std::string ModulePath(const void* addressInside);

// Files. The name of a file in its folder: what follows the last '/' of its path.
std::string BaseName(const std::string& path);
// FileExists is true for anything but a folder.
bool FileExists(const std::string& path);
// True when the folder holds any entry of that name: a file, a folder, or a symbolic link,
// dangling or not. A name that is taken cannot be created.
bool PathTaken(const std::string& path);
bool FolderExists(const std::string& path);
// The longest name, in bytes, that an entry of the folder may have (255 where it cannot be
// told). Windows counts 255 UTF-16 characters instead, so a name outside ASCII that fits there
// may not fit here.
size_t LongestFileName(const std::string& folder);
// The start of the file name `name` that leaves `room` bytes for what is added to it, in a
// folder whose names may have `longest` bytes: the whole name when it fits, else its start,
// cut at the end of a character.
std::string FileNameStart(const std::string& name, size_t room, size_t longest);
// The identity of a file: the device and the inode that hold it. Two names lead to the same
// file exactly when their identities are equal; a file put in the place of another has an
// identity of its own.
struct FileIdentity {
    uint64_t device = 0, inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
// The identity of the file `path` leads to, following symbolic links as opening it would;
// nullopt (errno kept) when there is none. The same of an open file.
std::optional<FileIdentity> IdentityOf(const std::string& path);
std::optional<FileIdentity> IdentityOf(int fd);
// What tells that a file was written or replaced since it was last seen: its identity, its
// length and the time it was last written. nullopt (errno kept) when there is none. The same
// of an open file.
struct FileStamp {
    FileIdentity identity;
    int64_t size = 0, seconds = 0, nanoseconds = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
std::optional<FileStamp> StampOf(const std::string& path);
std::optional<FileStamp> StampOf(int fd);
// A file held open: the very file the descriptor was opened on, whatever stands at its name
// since, read through it. The descriptor is closed when the holder goes (errno kept as it was).
class HeldFile {
  public:
    HeldFile() = default;
    explicit HeldFile(int fd) noexcept : fd_(fd) {}  // takes the descriptor; -1 holds nothing
    ~HeldFile();
    HeldFile(HeldFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    HeldFile& operator=(HeldFile&& other) noexcept;
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Another descriptor of the same open file (close-on-exec), for a holder of its own; holds
    // nothing (errno says why) when none can be made.
    HeldFile Duplicate() const;

  private:
    int fd_ = -1;
};
// Copies the open file `from` whole, from its start, into `to` at its current offset; false
// (errno says why) when a read or a write fails.
bool CopyOpenFile(int from, int to);
// For tests: makes every identity that StampOf and IdentityOf read of the file `impostor`
// read as `as`, as when the file system gives a new file the number of a removed one. An
// impostor of nullopt ends it.
void PretendIdentityForTests(std::optional<FileIdentity> impostor, FileIdentity as = {});
// Reads the whole file; nullopt (errno kept) when it cannot be read. ReadTextFile gives the
// same bytes as a string, read into it directly, so that a large file is not held twice.
std::optional<std::vector<uint8_t>> ReadFile(const std::string& path);
std::optional<std::string> ReadTextFile(const std::string& path);
// Creates a new file that only the user may read and write (mode 0600), for the files that hold
// the user's documents, pictures fetched for them or their trace: exclusively (any entry of the
// name, a symbolic link included, makes it fail with EEXIST and is never followed) and
// close-on-exec. Answers the descriptor, open for reading and writing, or -1 with errno set.
int CreatePrivateFile(const std::string& path);

}  // namespace sys
