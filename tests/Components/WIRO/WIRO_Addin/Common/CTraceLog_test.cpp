// The trace log: the settings switch, where the file goes, and the exact bytes it holds.
#include "Common/CTraceLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/com/error.h"

namespace fs = std::filesystem;
using wiro::CTraceLog;

namespace {

// A private folder with a library folder (for settings.config) and an application-data folder.
class TraceLogTest : public ::testing::Test {
  protected:
    // Each test gets its own folder from mkdtemp, so settings and logs never leak between tests;
    // APPDATA is pointed at the appdata folder and the ANSI code page is fixed at 1252 so the
    // byte-exact tests have one known output.
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "tracelog-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the buffer in place, so tmpl then names the created
        // folder; a null result means no folder exists and the test stops here.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        root_ = tmpl;
        fs::create_directories(root_ / "lib");
        fs::create_directories(root_ / "appdata");
        ::setenv("APPDATA", (root_ / "appdata").c_str(), 1);
        ::setenv("VZ_ANSI_CODEPAGE", "1252", 1);
    }
    // Removes the whole tree, including the logs, links and settings files a test left behind.
    void TearDown() override { fs::remove_all(root_); }

    // The library file is never created; the log reads settings.config from this path's folder and
    // builds the log file name from its file name.
    std::string LibraryPath() const {
        return (root_ / "lib" / "libVantoraVEZivireExcel.so").string();
    }
    fs::path LogFolder() const { return root_ / "appdata" / "Norvale" / "Vantora for MS Office"; }

    // Binary mode keeps the \r\n of the settings text unchanged; the temporary stream is closed at
    // the end of the statement, so the file is complete before MakeLog runs.
    void WriteSettings(const std::string& text) {
        std::ofstream(root_ / "lib" / "settings.config", std::ios::binary) << text;
    }
    // The switch sits after another setting, so the log has to find it by name rather than by
    // position.
    void EnableTracing() {
        WriteSettings(
            "<?xml version=\"1.0\"?>\r\n<settings>\r\n"
            "  <setting name=\"Other\" value=\"0\"/>\r\n"
            "  <setting name=\"EnableTraceLogs\" value=\"True\"/>\r\n</settings>\r\n");
    }

    // A trace log whose clock reads `time`.
    std::shared_ptr<CTraceLog> MakeLog(sys::LocalTime time = {2014, 6, 3, 9, 5, 7, 0}) {
        // The clock lambda captures the time by value, so the file name and every time stamp come
        // from this one fixed moment and the expected bytes can be built in advance.
        return std::make_shared<CTraceLog>(
            CTraceLog::Setup{LibraryPath(), [time] { return time; }});
    }

    // Binary mode so the \r\n line ends are compared exactly as written.
    static std::string ReadAll(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path root_;
};

// The time stamp a log of MakeLog's default clock writes.
std::string StampOf(const sys::LocalTime& t) {
    // The expected stamp goes through the same date-to-text conversion, so these tests do not
    // depend on the date format of the machine.
    return com::CStr(
        com::Variant(com::DateFromParts({t.year, t.month, t.day, t.hour, t.minute, t.second})));
}

TEST_F(TraceLogTest, SettingsValueDecidesWhetherTracingIsOn) {
    struct Case {
        const char* settings;
        bool on;
    };
    // Only the exact name EnableTraceLogs inside a settings root counts, and its value must be 1,
    // -1 or True in any letter case; anything else, a missing value or a malformed document leaves
    // tracing off.
    const Case cases[] = {
        {"<settings><setting name='EnableTraceLogs' value='1'/></settings>", true},
        {"<settings><setting name='EnableTraceLogs' value='True'/></settings>", true},
        {"<settings><setting name='EnableTraceLogs' value='tRUE'/></settings>", true},
        {"<settings><setting name='EnableTraceLogs' value='-1'/></settings>", true},
        {"<settings><setting name='EnableTraceLogs' value='0'/></settings>", false},
        {"<settings><setting name='EnableTraceLogs' value='False'/></settings>", false},
        {"<settings><setting name='EnableTraceLogs' value='yes'/></settings>", false},
        {"<settings><setting name='EnableTraceLogs' value=''/></settings>", false},
        {"<settings><setting name='EnableTraceLogs'/></settings>", false},
        {"<settings><setting name='enabletracelogs' value='1'/></settings>", false},
        {"<config><setting name='EnableTraceLogs' value='1'/></config>", false},
        // Only the first setting of the name counts.
        {"<settings><setting name='EnableTraceLogs' value='0'/>"
         "<setting name='EnableTraceLogs' value='1'/></settings>",
         false},
        {"<settings><setting name='EnableTraceLogs' value='1'>", false},  // malformed
        {"", false},
        // A default from the document type is not applied: no DTD processing.
        {"<!DOCTYPE settings [<!ATTLIST setting value CDATA 'True'>]>"
         "<settings><setting name='EnableTraceLogs'/></settings>",
         false},
        // An external entity is never fetched.
        {"<!DOCTYPE settings [<!ENTITY on SYSTEM 'on.txt'>]>"
         "<settings><setting name='EnableTraceLogs' value='&on;'/></settings>",
         false},
    };
    // If the external entity were resolved it would yield True and turn tracing on, so the
    // expected false shows that the file is never read.
    std::ofstream(root_ / "lib" / "on.txt") << "True";
    // Each case builds a fresh log and then deletes the folder it made, so fs::exists reflects
    // only the current case; the reset closes the log before its folder is removed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        WriteSettings(c.settings);
        auto log = MakeLog();
        EXPECT_EQ(log->IsEnabled(), c.on);
        EXPECT_EQ(fs::exists(LogFolder()), c.on);
        log.reset();
        fs::remove_all(root_ / "appdata" / "Norvale");
    }
}

// Without settings.config every write is a no-op: no folder, no file, no failure.
TEST_F(TraceLogTest, WithoutSettingsNothingIsCreatedOrWritten) {
    auto log = MakeLog();
    EXPECT_FALSE(log->IsEnabled());
    log->WriteEventStart("Connect.AddinInstance_OnConnection");
    log->WriteLine("text");
    log->WriteError(5, "Invalid procedure call or argument", "Source");
    log->WriteVariable("ConnectMode", com::Variant(int32_t{1}));
    log->WriteEventEnd("Connect.AddinInstance_OnConnection");
    EXPECT_TRUE(log->bTimeStamp());
    EXPECT_TRUE(fs::is_empty(root_ / "appdata"));
}

// The lib prefix and the .so suffix are dropped when present, as the officehost case shows; the
// date and the time are joined by a double underscore and nothing is zero-padded, so 09:05:07
// becomes 9_5_7.
TEST_F(TraceLogTest, FileNameCarriesLibraryAndLocalTimeWithoutLeadingZeros) {
    EXPECT_EQ(
        CTraceLog::LogFileName("/opt/vz/libVantoraVEZivireExcel.so", {2014, 6, 3, 9, 5, 7, 0}),
        "VantoraVEZivireExcel_2014_6_3__9_5_7.log");
    EXPECT_EQ(
        CTraceLog::LogFileName("/opt/vz/libVantoraVEZivireWord.so", {2026, 12, 31, 23, 59, 0, 0}),
        "VantoraVEZivireWord_2026_12_31__23_59_0.log");
    EXPECT_EQ(CTraceLog::LogFileName("/opt/vz/officehost", {2026, 1, 1, 0, 0, 0, 0}),
              "officehost_2026_1_1__0_0_0.log");

    // With tracing on, the file is created when the log is constructed, before any line is
    // written.
    EnableTracing();
    auto log = MakeLog();
    EXPECT_EQ(log->LogFilePath(),
              (LogFolder() / "VantoraVEZivireExcel_2014_6_3__9_5_7.log").string());
    EXPECT_TRUE(fs::is_regular_file(log->LogFilePath()));
}

// The log holds event names, server error texts and file paths: its folders and its file are
// the user's alone, whatever the process's umask lets through.
TEST_F(TraceLogTest, FoldersAndFileAreTheUsersAlone) {
    // With umask 0 every requested mode passes through, so the modes checked below are exactly the
    // ones the log asks for; lstat does not follow links, so a link would not pass as the file.
    const mode_t before = ::umask(0);
    EnableTracing();
    auto log = MakeLog();
    ::umask(before);
    auto mode = [](const fs::path& p) {
        struct stat st {};
        EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
        return st.st_mode & 07777;
    };
    ASSERT_FALSE(log->LogFilePath().empty());
    EXPECT_EQ(mode(root_ / "appdata" / "Norvale"), 0700u);
    EXPECT_EQ(mode(LogFolder()), 0700u);
    EXPECT_EQ(mode(log->LogFilePath()), 0600u);
}

// Nested events, a variable, an indented line and an error record, byte for byte.
TEST_F(TraceLogTest, NestedEventsAndErrorRecordHaveTheExactLayout) {
    // Each line is the stamp, a tab, then one tab per level: a start writes at the current level
    // and then goes one deeper, an end goes back one level and then writes its line plus an empty
    // line, and the error record writes its heading at the current level with fixed single tabs
    // after it.
    EnableTracing();
    auto log = MakeLog();
    ASSERT_FALSE(log->LogFilePath().empty());
    log->WriteEventStart("A");
    log->WriteVariable("Application Name", com::Variant("Microsoft Excel"));
    log->WriteEventStart("B");
    log->WriteError(-2147170653, "Project closed", "Server");
    // The extra count adds tabs to the level: level three plus two gives five tabs.
    log->WriteLine("indented", 2);
    log->WriteEventEnd("B");
    log->WriteVariable("ConnectMode", com::Variant(int32_t{1}));
    log->WriteEventEnd("A");
    const std::string path = log->LogFilePath();
    // Destroying the log closes the file, so all of its bytes are on disk before they are read.
    log.reset();

    const std::string s = StampOf({2014, 6, 3, 9, 5, 7, 0}) + "\t";
    const std::string expected =
        s + "\t--> A\r\n" + s + "\t\tApplication Name = Microsoft Excel\r\n" + s + "\t\t--> B\r\n" +
        s +
        "\t\t\tERROR HAS OCCURED\r\n"
        "\r\n"
        "\tNumber = -2147170653\r\n"
        "\tDescription = Project closed\r\n"
        "\tSource = Server\r\n"
        "\r\n" +
        s + "\t\t\t\t\tindented\r\n" + s + "\t\t<-- B\r\n" + s + "\t\t\r\n" + s +
        "\t\tConnectMode = 1\r\n" + s + "\t<-- A\r\n" + s + "\t\r\n";
    EXPECT_EQ(ReadAll(path), expected);
}

TEST_F(TraceLogTest, TimeStampIsLocalDateAndTime) {
    std::string stamp = StampOf({2014, 6, 3, 9, 5, 7, 0});
    EXPECT_THAT(stamp, ::testing::ContainsRegex("2014"));
    EXPECT_THAT(stamp, ::testing::ContainsRegex("5:07"));
    EXPECT_NE(stamp.find(' '), std::string::npos);
}

// An end without a start gives an empty indent, and the next start counts up again from that lower
// level.
TEST_F(TraceLogTest, UnmatchedEndLeavesTheLevelNegative) {
    EnableTracing();
    auto log = MakeLog();
    log->WriteEventEnd("X");
    EXPECT_EQ(log->GetTabs(), "");
    log->WriteLine("flat");
    log->WriteEventStart("Y");
    EXPECT_EQ(log->GetTabs(), "\t");
    log->WriteLine("one");
    const std::string path = log->LogFilePath();
    log.reset();
    const std::string s = StampOf({2014, 6, 3, 9, 5, 7, 0}) + "\t";
    EXPECT_EQ(ReadAll(path),
              s + "<-- X\r\n" + s + "\r\n" + s + "flat\r\n" + s + "--> Y\r\n" + s + "\tone\r\n");
}

// The level follows the events also while tracing is off.
TEST_F(TraceLogTest, DisabledLogStillCountsTheLevel) {
    // A disabled log still keeps the level: it starts at one tab and each start adds one.
    auto log = MakeLog();
    EXPECT_EQ(log->GetTabs(), "\t");
    log->WriteEventStart("A");
    log->WriteEventStart("B");
    EXPECT_EQ(log->GetTabs(), "\t\t\t");
    log->WriteEventEnd("B");
    EXPECT_EQ(log->GetTabs(), "\t\t");
}

// The value is turned into text even while tracing is off, so Null fails with kInvalidUseOfNull
// and an object fails with kTypeMismatch in both passes.
TEST_F(TraceLogTest, ValueWithoutTextFormFailsEvenWhenDisabled) {
    for (bool enabled : {false, true}) {
        SCOPED_TRACE(enabled);
        if (enabled)
            EnableTracing();
        auto log = MakeLog();
        try {
            log->WriteVariable("v", com::Variant::Null());
            ADD_FAILURE() << "a Null value was traced";
        } catch (const com::Error& e) {
            EXPECT_EQ(e.Number(), com::kInvalidUseOfNull);
        }
        try {
            log->WriteVariable("o", com::Variant(com::AsUnknown(MakeLog())));
            ADD_FAILURE() << "an object was traced";
        } catch (const com::Error& e) {
            EXPECT_EQ(e.Number(), com::kTypeMismatch);
        }
    }
}

// The UTF-8 text is written in code page 1252: é becomes 0xE9, the euro sign becomes 0x80, and a
// character that has no 1252 form becomes "?".
TEST_F(TraceLogTest, LinesAreWrittenInTheAnsiCodePage) {
    EnableTracing();
    auto log = MakeLog();
    log->WriteVariable("Wn.Caption", com::Variant("Caf\xC3\xA9 \xE2\x82\xAC \xE6\x97\xA5"));
    const std::string path = log->LogFilePath();
    log.reset();
    EXPECT_THAT(ReadAll(path), ::testing::EndsWith("Wn.Caption = Caf\xE9 \x80 ?\r\n"));
}

// The folder cannot be made: the log stays enabled, writes nothing and never fails.
TEST_F(TraceLogTest, UnwritableFolderIsSilent) {
    EnableTracing();
    std::ofstream(root_ / "notafolder") << "x";
    ::setenv("APPDATA", (root_ / "notafolder").c_str(), 1);
    auto log = MakeLog();
    EXPECT_TRUE(log->IsEnabled());
    EXPECT_EQ(log->LogFilePath(), "");
    EXPECT_NO_THROW({
        log->WriteEventStart("A");
        log->WriteError(1, "d", "s");
        log->WriteLine("x");
        log->WriteEventEnd("A");
    });
}

// Where APPDATA names no usable folder (unset, the filesystem root, relative), the log goes
// below the XDG data folder, never below "/".
TEST_F(TraceLogTest, WithoutAppDataTheXdgDataFolderIsUsed) {
    // existedBefore records whether /Norvale was already there, so the final check only proves
    // that none of the three APPDATA cases created it.
    EnableTracing();
    ::setenv("XDG_DATA_HOME", (root_ / "xdg").c_str(), 1);
    fs::create_directories(root_ / "xdg");
    const bool existedBefore = fs::exists("/Norvale");
    for (const char* appData : {static_cast<const char*>(nullptr), "/", "relative/folder"}) {
        SCOPED_TRACE(appData ? appData : "(unset)");
        if (appData) {
            ::setenv("APPDATA", appData, 1);
        } else {
            ::unsetenv("APPDATA");
        }
        auto log = MakeLog();
        EXPECT_EQ(log->LogFilePath(), (root_ / "xdg" / "Norvale" / "Vantora for MS Office" /
                                       "VantoraVEZivireExcel_2014_6_3__9_5_7.log")
                                          .string());
    }
    EXPECT_EQ(fs::exists("/Norvale"), existedBefore);
}

// Each connection gets its own file; one made in the same second as its predecessor replaces
// the name, and the earlier log's later lines never mix into it.
TEST_F(TraceLogTest, EachLogHasItsOwnFile) {
    // The clocks differ by one second, so the two logs get different file names and each line
    // lands only in its own file.
    EnableTracing();
    auto first = MakeLog({2026, 12, 14, 14, 0, 1, 0});
    auto second = MakeLog({2026, 12, 14, 14, 0, 2, 0});
    EXPECT_NE(first->LogFilePath(), second->LogFilePath());
    first->WriteLine("first");
    second->WriteLine("second");
    EXPECT_THAT(ReadAll(first->LogFilePath()), ::testing::EndsWith("\tfirst\r\n"));
    EXPECT_THAT(ReadAll(second->LogFilePath()), ::testing::EndsWith("\tsecond\r\n"));

    // Same second as the second log, so the same name: the new log replaces that file, and the
    // older log's later line must not show up in it.
    auto again = MakeLog({2026, 12, 14, 14, 0, 2, 0});
    EXPECT_EQ(again->LogFilePath(), second->LogFilePath());
    second->WriteLine("late line of the replaced log");
    again->WriteLine("new");
    EXPECT_THAT(ReadAll(again->LogFilePath()), ::testing::EndsWith("\tnew\r\n"));
    EXPECT_THAT(ReadAll(again->LogFilePath()), ::testing::Not(::testing::HasSubstr("late")));
}

// A file or link already under the name is replaced, not written through.
TEST_F(TraceLogTest, ExistingFileIsReplacedAndLinksAreNotFollowed) {
    // A symlink to a file outside the log folder sits under the expected name; the log has to put
    // a regular file in its place and leave the target's "keep" text untouched.
    EnableTracing();
    fs::create_directories(LogFolder());
    std::ofstream(root_ / "victim") << "keep";
    fs::create_symlink(root_ / "victim", LogFolder() / "VantoraVEZivireExcel_2014_6_3__9_5_7.log");
    auto log = MakeLog();
    log->WriteLine("x");
    EXPECT_EQ(ReadAll(root_ / "victim"), "keep");
    EXPECT_FALSE(fs::is_symlink(log->LogFilePath()));
    EXPECT_THAT(ReadAll(log->LogFilePath()), ::testing::EndsWith("\tx\r\n"));
}

}  // namespace
