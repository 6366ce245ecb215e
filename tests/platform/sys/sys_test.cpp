// The system helpers: private temporary folder, folders, locale, code page, time, files.
#include "platform/sys/sys.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Sets environment variables for one test and puts back what was there.
class Env {
  public:
    void Set(const char* name, const char* value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~Env() {
        for (auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

  private:
    std::map<std::string, std::optional<std::string>> saved_;
};

class Scratch : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = fs::temp_directory_path() / "vz-sys-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }
    static void Write(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    std::string dir_;
    Env env_;
};

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode;
}

TEST_F(Scratch, TempFolderIsPrivateAndMadeOnce) {
    env_.Set("TMPDIR", dir_.c_str());
    const std::string folder = sys::TempFolder();
    EXPECT_EQ(folder, dir_ + "/vantora-" + std::to_string(getuid()) + "/");
    EXPECT_TRUE(S_ISDIR(ModeOf(folder)));
    EXPECT_EQ(ModeOf(folder) & 07777, 0700u);
    EXPECT_EQ(sys::TempFolder(), folder);
}

TEST_F(Scratch, TempFolderRefusesWhatItDidNotMakePrivate) {
    const std::string name = "vantora-" + std::to_string(getuid());
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> plant;
    };
    const std::string elsewhere = dir_ + "/elsewhere";
    fs::create_directory(elsewhere);
    std::vector<Case> cases{
        {"open folder",
         [](const std::string& p) { mkdir(p.c_str(), 0777), chmod(p.c_str(), 0777); }},
        {"symbolic link",
         [&](const std::string& p) { ASSERT_EQ(symlink(elsewhere.c_str(), p.c_str()), 0); }},
        {"file", [](const std::string& p) { Write(p, "x"); }},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string base = dir_ + "/base" + std::to_string(i);
        fs::create_directory(base);
        cases[i].plant(base + "/" + name);
        env_.Set("TMPDIR", base.c_str());
        const std::string folder = sys::TempFolder();
        ASSERT_FALSE(folder.empty()) << cases[i].what;
        EXPECT_NE(folder, base + "/" + name + "/") << cases[i].what;
        EXPECT_EQ(folder.rfind(base + "/" + name + "-", 0), 0u) << folder;
        EXPECT_TRUE(S_ISDIR(ModeOf(folder))) << cases[i].what;
        EXPECT_EQ(ModeOf(folder) & 07777, 0700u) << cases[i].what;
    }
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(Scratch, LongPathNameResolvesLinksAndDots) {
    fs::create_directories(dir_ + "/real/sub");
    fs::create_directory_symlink(dir_ + "/real", dir_ + "/link");
    const std::string real = fs::canonical(dir_ + "/real").string();
    EXPECT_EQ(sys::LongPathName(dir_ + "/link/sub/../sub/"), real + "/sub/");
    EXPECT_EQ(sys::LongPathName(dir_ + "/link/sub/missing.txt"), real + "/sub/missing.txt");
    EXPECT_EQ(sys::LongPathName(""), "");
}

TEST_F(Scratch, SpecialFoldersFollowTheEnvironment) {
    env_.Set("APPDATA", (dir_ + "/appdata/").c_str());
    env_.Set("XDG_DATA_HOME", (dir_ + "/xdg").c_str());
    env_.Set("HOME", dir_.c_str());
    EXPECT_EQ(sys::SpecialFolderPath(sys::SpecialFolder::AppData), dir_ + "/appdata");
    env_.Set("APPDATA", nullptr);
    EXPECT_EQ(sys::SpecialFolderPath(sys::SpecialFolder::AppData), dir_ + "/xdg");
    EXPECT_EQ(sys::XdgDataHome(), dir_ + "/xdg");
    env_.Set("XDG_DATA_HOME", "relative/is/ignored");
    EXPECT_EQ(sys::SpecialFolderPath(sys::SpecialFolder::AppData), dir_ + "/.local/share");
    env_.Set("APPDATA", "/");
    EXPECT_EQ(sys::SpecialFolderPath(sys::SpecialFolder::AppData), dir_ + "/.local/share");
}

TEST(Locale, UserDefaultLCIDFromTheLocaleVariables) {
    struct Case {
        const char* lcAll;
        const char* lcCtype;
        const char* lang;
        uint32_t lcid;
    };
    std::vector<Case> cases{
        {nullptr, nullptr, nullptr, 1033},
        {nullptr, nullptr, "C", 1033},
        {nullptr, nullptr, "POSIX", 1033},
        {nullptr, nullptr, "en_US.UTF-8", 1033},
        {nullptr, nullptr, "en_GB.UTF-8", 2057},
        {nullptr, nullptr, "de_DE@euro", 1031},
        {nullptr, nullptr, "fr_FR", 1036},
        {nullptr, nullptr, "ja_JP.eucJP", 1041},
        {nullptr, nullptr, "zh_CN.GB18030", 2052},
        {nullptr, nullptr, "zh_TW.Big5", 1028},
        {nullptr, nullptr, "ko_KR.UTF-8", 1042},
        {nullptr, nullptr, "ru_RU.KOI8-R", 1049},
        {nullptr, nullptr, "de_LU.UTF-8", 1031},
        {nullptr, nullptr, "xx_YY", 1033},
        {nullptr, "ja_JP.UTF-8", "de_DE", 1041},
        {"ko_KR", "ja_JP", "de_DE", 1042},
        {"", nullptr, "fr_FR", 1036},
    };
    for (const Case& c : cases) {
        Env env;
        env.Set("LC_ALL", c.lcAll);
        env.Set("LC_CTYPE", c.lcCtype);
        env.Set("LANG", c.lang);
        EXPECT_EQ(sys::UserDefaultLCID(), c.lcid) << (c.lang ? c.lang : "-");
    }
}

TEST(CodePage, Windows1252BothWays) {
    Env env;
    env.Set("VZ_ANSI_CODEPAGE", nullptr);
    EXPECT_EQ(sys::AnsiCodePage(), 1252u);
    struct Case {
        std::string utf8, ansi;
    };
    std::vector<Case> cases{
        {"plain", "plain"},
        {"\u20AC", "\x80"},
        {"\u201Aquoted\u201C\u201D", "\x82quoted\x93\x94"},
        {"\u2122\u0178\u017E", "\x99\x9F\x9E"},
        {"caf\u00E9 \u00FF", "caf\xE9 \xFF"},
        {"\u0081\u008D\u008F\u0090\u009D", "\x81\x8D\x8F\x90\x9D"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sys::Utf8ToAnsi(c.utf8), c.ansi) << c.utf8;
        EXPECT_EQ(sys::AnsiToUtf8(c.ansi), c.utf8) << c.utf8;
        EXPECT_TRUE(sys::FitsAnsi(c.utf8)) << c.utf8;
    }
    // Every byte comes back as itself.
    std::string all;
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(sys::Utf8ToAnsi(sys::AnsiToUtf8(all)), all);

    for (const std::string& outside : {std::string("\u0410\u0411"), std::string("\u0101"),
                                       std::string("\U0001F600"), std::string("bad \xC3")}) {
        EXPECT_FALSE(sys::FitsAnsi(outside)) << outside;
    }
    EXPECT_EQ(sys::Utf8ToAnsi("a\u0410b\U0001F600"), "a?b?");
}

TEST(CodePage, AnotherCodePageByName) {
    Env env;
    env.Set("VZ_ANSI_CODEPAGE", "1251");
    ASSERT_EQ(sys::AnsiCodePage(), 1251u);
    EXPECT_TRUE(sys::FitsAnsi("\u0410\u0411"));
    EXPECT_EQ(sys::Utf8ToAnsi("\u0410b\u20AC\u00E9"),
              "\xC0"
              "b\x88?");
    EXPECT_EQ(sys::AnsiToUtf8("\xC0\xC1"), "\u0410\u0411");
    env.Set("VZ_ANSI_CODEPAGE", "9999999");
    EXPECT_EQ(sys::AnsiCodePage(), 1252u);
}

// Code pages the converter knows under names of their own convert both ways; one it does not
// know converts nothing.
TEST(CodePage, CodePagesKnownUnderOtherNames) {
    struct Case {
        uint32_t codePage;
        const char* text;   // UTF-8
        const char* bytes;  // in the code page
    };
    const Case cases[] = {
        {10000, "Caf\u00E9 Gr\u00FC\u00DFe",
         "Caf\x8E Gr\x9F\xA7"
         "e"},                            // Mac Roman
        {28591, "Caf\u00E9", "Caf\xE9"},  // ISO-8859-1
        {20127, "Plain", "Plain"},        // ASCII
        {28605, "\u20AC", "\xA4"},        // ISO-8859-15
        {20866, "\u0416", "\xF6"},        // KOI8-R
        {37, "A", "\xC1"},                // EBCDIC
        {932, "\u3042", "\x82\xA0"},      // by its own number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        EXPECT_TRUE(sys::KnowsCodePage(c.codePage));
        EXPECT_EQ(sys::CodePageToUtf8(c.codePage, c.bytes), c.text);
        EXPECT_EQ(sys::Utf8ToCodePage(c.codePage, c.text), c.bytes);
        EXPECT_TRUE(sys::FitsCodePage(c.codePage, c.text));
    }
    EXPECT_FALSE(sys::FitsCodePage(20127, "Caf\u00E9"));
    EXPECT_FALSE(sys::KnowsCodePage(57002));  // ISCII: no converter
    EXPECT_FALSE(sys::FitsCodePage(57002, "A"));
}

// Character sets named as mails name them convert to UTF-8 by name, in any letter case; bytes a
// set does not define become U+FFFD, the rest is kept; a name no converter knows converts nothing.
TEST(CodePage, CharsetsByName) {
    struct Case {
        const char* charset;
        const char* bytes;
        const char* text;  // UTF-8
    };
    const Case cases[] = {
        {"ISO-8859-1", "Gr\xFC\xDF", "Gr\u00FC\u00DF"},
        {"windows-1252", "\x93Hi\x94 \x80", "\u201CHi\u201D \u20AC"},
        {"CP1252", "\x81", "\u0081"},  // as the code page converts it
        {"koi8-r", "\xF6", "\u0416"},
        {"Shift_JIS",
         "\x82\xA0"
         "a",
         "\u3042a"},                                // double-byte
        {"GB18030", "\x81\x30\x81\x30", "\u0080"},  // four-byte
        {"UTF-8", "\xF0\x9F\x98\x80|\xFF", "\U0001F600|\uFFFD"},
        {"UTF-8", "\xE2(", "\uFFFD("},  // a lead byte before ASCII: the lead byte alone
        {"us-ascii", "A\x80", "A\uFFFD"},
        {"Shift_JIS", "\x82 a", "\uFFFD a"},
        // An undefined code in the double-byte shift, and one cut off at the end: that code
        // alone, the shift kept.
        {"ISO-2022-JP", "\x1B$B0!/!0!\x1B(Bok", "\u4E9C\uFFFD\u4E9Cok"},
        {"ISO-2022-JP", "\x1B$B0!0", "\u4E9C\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.charset);
        EXPECT_EQ(sys::CharsetToUtf8(c.charset, c.bytes), std::optional<std::string>(c.text));
    }
    EXPECT_EQ(sys::CharsetToUtf8("x-no-such-set", "abc"), std::nullopt);
}

// Whatever a reader is asked to read, it holds a few conversions: every spelling the library
// reads as one name (letter case, characters it passes over) shares one; a name carrying the
// library's own flags, or what a charset token cannot hold, is an unknown set; a reader asked for
// more sets in turn than it holds opens a bounded number of conversions in all.
TEST(CodePage, AReaderHoldsAFewConversionsWhateverTheSpellings) {
    const std::string bytes = "Gr\xFC\xDF", text = "Gr\u00FC\u00DF";
    struct Case {
        std::string charset;
        bool known;  // read as ISO-8859-1
    };
    std::vector<Case> cases = {
        {"ISO-8859-1", true},
        {"iso-8859-1", true},
        {"Iso-8859-1!", true},
        {"IS!O-8859-1", true},
        {"ISO-8859-1~#$%&'+^`{}", true},
        {"latin1", true},  // the aliases the library knows
        {"L1", true},
        {"ISO_8859-1", true},
        {"ISO8859-1", true},
        {"ISO88591", true},
        {"CP819", true},
        {"IBM819", true},
        {"csISOLatin1", true},
        {"ISO-IR-100", true},
        {"ISO-8859-1//", false},  // the library's flags
        {"ISO-8859-1//0", false},
        {"ISO-8859-1//TRANSLIT", false},
        {"ISO-8859-1//IGNORE", false},
        {"ISO-8859-1/", false},
        {"UTF-8//X7", false},
        {"ISO-8859-1,", false},  // separators, blanks, controls, bytes outside ASCII
        {"ISO_8859-1:1987", false},
        {"ISO-8859-1?", false},
        {"ISO 8859-1", false},
        {" ISO-8859-1", false},
        {"ISO-8859-1\t", false},
        {"ISO-8859-1\xC3\xA9", false},
        {"!!", false},  // nothing the library reads: its locale's set
        {"", false},
        {"x-no-such-set", false},
    };
    // Endless spellings of one set: flags with a number, and the number in characters the
    // library passes over.
    for (int n = 0; n < 2000; ++n) {
        cases.push_back({"ISO-8859-1//" + std::to_string(n), false});
        std::string passedOver;
        for (int k = n; k > 0; k /= 12)
            passedOver += "!#$%&'+^`{}~"[k % 12];
        cases.push_back({"ISO-8859-1" + passedOver, true});
    }
    sys::CharsetReader reader;
    sys::conversionsOpened = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.charset);
        EXPECT_EQ(reader.ToUtf8(c.charset, bytes),
                  c.known ? std::optional<std::string>(text) : std::nullopt);
        ASSERT_LE(reader.Held(), sys::CharsetReader::kMostHeld);
    }
    EXPECT_LE(sys::conversionsOpened, 11u);  // ISO-8859-1 and its nine aliases, one again

    // Twelve sets in turn, again and again: each opened once while the reader can hold it, and
    // past its bound a set it does not hold reads as unknown.
    const char* sets[] = {"ISO-8859-2",  "ISO-8859-3",  "ISO-8859-4",  "ISO-8859-9",
                          "ISO-8859-10", "ISO-8859-13", "ISO-8859-14", "ISO-8859-15",
                          "ISO-8859-16", "CP1250",      "CP1257",      "MACINTOSH"};
    std::vector<std::optional<std::string>> alone;
    for (const char* set : sets)
        alone.push_back(sys::CharsetToUtf8(set, "Caf\x8E"));
    sys::CharsetReader many;
    sys::conversionsOpened = 0;
    for (int round = 0; round < 20; ++round) {
        for (size_t i = 0; i < std::size(sets); ++i) {
            SCOPED_TRACE(sets[i]);
            const std::optional<std::string> read = many.ToUtf8(sets[i], "Caf\x8E");
            ASSERT_TRUE(alone[i]);
            if (round == 0 || read) {
                EXPECT_EQ(read, alone[i]);
            }
            ASSERT_LE(many.Held(), sys::CharsetReader::kMostHeld);
        }
    }
    EXPECT_LE(sys::conversionsOpened, sys::CharsetReader::kMostOpened);
}

// Texts of sets that keep a state, read by one reader in turn, each read exactly as it reads
// alone: byte-order marks that differ from the text before, and texts without one; a text that
// ends in a shift (ISO-2022-JP's double bytes, UTF-7's base64) before one that starts in the
// initial state.
TEST(CodePage, EachTextReadsAsItReadsAlone) {
    struct Case {
        const char* charset;
        std::string bytes;
        const char* text;  // UTF-8; null: as the text alone reads (no mark: the library's order)
    };
    const Case cases[] = {
        {"UTF-16", std::string("\xFE\xFF\0B\0i\0g", 8), "Big"},
        {"UTF-16", std::string("\xFF\xFEL\0i\0t\0", 8), "Lit"},
        {"UTF-16", std::string("\xFE\xFF\0A\0g", 6), "Ag"},
        {"UTF-16", std::string("\0x\0y", 4), nullptr},
        {"utf16", std::string("\xFF\xFEz\0", 4), "z"},
        {"UTF-16", std::string("x\0y\0", 4), nullptr},
        {"UTF-32", std::string("\0\0\xFE\xFF\0\0\0B", 8), "B"},
        {"UTF-32", std::string("\xFF\xFE\0\0L\0\0\0", 8), "L"},
        {"UTF-32", std::string("\0\0\0x", 4), nullptr},
        {"UNICODE", std::string("\xFE\xFF\0U", 4), "U"},
        {"UNICODE", std::string("\xFF\xFEu\0", 4), "u"},
        {"UNICODE", std::string("\0v", 2), nullptr},
        {"ISO-8859-1", "\xE9", "\u00E9"},
        {"ISO-2022-JP", "\x1B$B0!", "\u4E9C"},
        {"ISO-2022-JP", "0!", "0!"},
        {"UTF-7", "+AGEAYg", "ab"},
        {"UTF-7", "AGE", "AGE"},
    };
    sys::CharsetReader reader;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.charset) + " " + std::to_string(&c - cases));
        const std::optional<std::string> alone = sys::CharsetToUtf8(c.charset, c.bytes);
        if (c.text) {
            EXPECT_EQ(alone, std::optional<std::string>(c.text));
        }
        EXPECT_EQ(reader.ToUtf8(c.charset, c.bytes), alone);
    }
}

TEST(Unicode, Utf8AndUtf16) {
    EXPECT_EQ(sys::Utf8ToUtf16("a\u00E9\u20AC\U0001F600"), u"a\u00E9\u20AC\U0001F600");
    EXPECT_EQ(sys::Utf16ToUtf8(u"a\u00E9\u20AC\U0001F600"), "a\u00E9\u20AC\U0001F600");
    EXPECT_EQ(sys::Utf16ToUtf8(std::u16string(u"x") + char16_t(0xD83D) + u"y"), "x\uFFFDy");
    EXPECT_EQ(sys::Utf16ToUtf8(std::u16string(1, char16_t(0xDE00))), "\uFFFD");
    EXPECT_EQ(sys::Utf8ToUtf16("\xC0\xAF|\xED\xA0\x80"), u"\uFFFD\uFFFD|\uFFFD\uFFFD\uFFFD");
}

TEST(Clock, NowAgreesWithTheSystemClock) {
    Env env;
    env.Set("TZ", "UTC");
    tzset();
    const time_t before = time(nullptr);
    const sys::LocalTime now = sys::Now();
    const double seconds = sys::SecondsSinceMidnight();
    tm t{};
    gmtime_r(&before, &t);
    EXPECT_EQ(now.year, t.tm_year + 1900);
    EXPECT_EQ(now.month, t.tm_mon + 1);
    EXPECT_GE(now.millisecond, 0);
    EXPECT_LT(now.millisecond, 1000);
    const double expected = t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec;
    EXPECT_GE(seconds, expected);
    EXPECT_LT(seconds, expected + 5);
    env.Set("TZ", nullptr);
    tzset();
}

TEST(Module, PathOfTheLibraryThatHoldsAnAddress) {
    const std::string library = sys::ModulePath(reinterpret_cast<const void*>(&sys::TempFolder));
    ASSERT_FALSE(library.empty());
    EXPECT_EQ(library.front(), '/');
    EXPECT_NE(library.find("libvzsys"), std::string::npos) << library;
    EXPECT_EQ(sys::ModuleFolder(reinterpret_cast<const void*>(&sys::TempFolder)),
              library.substr(0, library.rfind('/') + 1));
    static int inProgram = 0;
    EXPECT_EQ(sys::ModulePath(&inProgram), fs::canonical("/proc/self/exe").string());
    EXPECT_EQ(sys::ModulePath(nullptr), "");
}

TEST_F(Scratch, FilesAreFoundAndReadWhole) {
    const std::string a = dir_ + "/a.bin";
    Write(a, std::string("one\0two", 7));
    EXPECT_TRUE(sys::FileExists(a));
    EXPECT_FALSE(sys::FileExists(dir_));
    EXPECT_TRUE(sys::FolderExists(dir_));
    EXPECT_FALSE(sys::FolderExists(a));
    auto data = sys::ReadFile(a);
    ASSERT_TRUE(data);
    EXPECT_EQ(std::string(data->begin(), data->end()), std::string("one\0two", 7));
    errno = 0;
    EXPECT_FALSE(sys::ReadFile(dir_ + "/none"));
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(Scratch, PrivateFilesAreNewAndTheUsersAlone) {
    const std::string path = dir_ + "/private.tmp";
    int fd = sys::CreatePrivateFile(path);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, "x", 1), 1);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    close(fd);
    EXPECT_EQ(ModeOf(path) & 07777, 0600u);
    EXPECT_EQ(fs::file_size(path), 1u);

    // Whatever already holds the name stays as it is: a file, a link to a file, a dangling link.
    Write(dir_ + "/target", "keep");
    ASSERT_EQ(symlink((dir_ + "/target").c_str(), (dir_ + "/link").c_str()), 0);
    ASSERT_EQ(symlink((dir_ + "/nowhere").c_str(), (dir_ + "/dangling").c_str()), 0);
    for (const char* taken : {"/private.tmp", "/link", "/dangling"}) {
        errno = 0;
        EXPECT_EQ(sys::CreatePrivateFile(dir_ + taken), -1) << taken;
        EXPECT_EQ(errno, EEXIST) << taken;
    }
    EXPECT_EQ(fs::file_size(path), 1u);
    EXPECT_EQ(fs::file_size(dir_ + "/target"), 4u);
    EXPECT_FALSE(sys::PathTaken(dir_ + "/nowhere"));
    errno = 0;
    EXPECT_EQ(sys::CreatePrivateFile(dir_ + "/none/file"), -1);
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace
