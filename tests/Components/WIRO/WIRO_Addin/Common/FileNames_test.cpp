// Local file names: extensions, unique names, GUID texts, the temporary and special folders.
#include "Common/FileNames.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>

#include "tests/platform/office/package_fixture.h"

using namespace wiro;
using namespace office_fixture;

namespace {

// Each case gives a text, the extension GetFileExtension is expected to answer and the text
// StripFileExtension is expected to leave. A name with no dot answers "." followed by the whole
// name ("README" gives ".README"). A trailing dot answers "." alone ("Notes." gives "." and
// "Notes"). The empty text answers "." and "".
TEST(FileNames, ExtensionsLookAtTheFileNameOnly) {
    struct Case {
        const char* text;
        const char* ext;
        const char* stripped;
    };
    const Case cases[] = {
        {"Budget.xlsx", ".xlsx", "Budget"},
        {"archive.tar.gz", ".gz", "archive.tar"},
        {"README", ".README", "README"},
        {"/tmp/v1.2/README", ".README", "/tmp/v1"},  // a dot in a folder is no extension
        {"/tmp/v1.2/Plan.docx", ".docx", "/tmp/v1.2/Plan"},
        {"Notes.", ".", "Notes"},
        {"", ".", ""},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE puts the case's text on every failure inside the loop, so a failed row can
        // be told apart from the other six.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(GetFileExtension(c.text), c.ext);
        EXPECT_EQ(StripFileExtension(c.text), c.stripped);
    }
}

// The cases expect the extension to be searched for without regard to case, anywhere in the last
// path component: "report.DOCX copy" stays unchanged. "Budget.xls" gets ".xlsx" appended, because
// ".xlsx" does not occur in it. A match inside a folder name does not count, and an empty
// extension leaves the name as it is.
TEST(FileNames, AppendExtensionIfMissing) {
    struct Case {
        const char* name;
        const char* ext;
        const char* result;
    };
    const Case cases[] = {
        {"report.DOCX copy", ".docx", "report.DOCX copy"},  // found inside, other case
        {"Budget", ".xlsx", "Budget.xlsx"},
        {"Budget.xlsx", ".xlsx", "Budget.xlsx"},
        {"Budget.xls", ".xlsx", "Budget.xls.xlsx"},
        {"/tmp/files.docx.d/Plan", ".docx", "/tmp/files.docx.d/Plan.docx"},  // folders do not count
        {"Plan", "", "Plan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AppendExtensionIfMissing(c.name, c.ext), c.result);
    }
}

TEST(FileNames, UniqueNamesCountUpWhileTaken) {
    TempDir dir;
    std::string folder = dir.Path() + "/";
    EXPECT_EQ(GetUniqueFileName(folder, "Budget", ".xlsx"), folder + "Budget.xlsx");
    // Checking a name must not reserve it by creating a file, so the folder stays empty after the
    // first call.
    EXPECT_TRUE(dir.Files().empty());  // nothing is created
    WriteFile(folder + "Budget.xlsx", "");
    EXPECT_EQ(GetUniqueFileName(folder, "Budget", ".xlsx"), folder + "Budget_1.xlsx");
    EXPECT_EQ(GetUniqueFileName(folder, "Budget.xlsx", ".xlsx"), folder + "Budget_1.xlsx");
    WriteFile(folder + "Budget_1.xlsx", "");
    EXPECT_EQ(GetUniqueFileName(folder, "Budget", ".xlsx"), folder + "Budget_2.xlsx");
    WriteFile(folder + "Document1.docx", "");
    EXPECT_EQ(GetUniqueFileName(folder, "Document1", ".docx"), folder + "Document1_1.docx");
}

// A name counts as taken when any entry exists under it, whatever its kind. A dangling link must
// also count, so the existence check cannot rely on following the link to its target. Each case
// uses a fresh TempDir, so the cases cannot see each other's entries.
TEST(FileNames, AnyEntryOfTheFolderTakesAName) {
    struct Case {
        const char* label;
        std::function<void(const std::string& path)> make;
    };
    const Case cases[] = {
        {"folder", [](const std::string& p) { mkdir(p.c_str(), 0700); }},
        {"dangling link", [](const std::string& p) { ASSERT_EQ(symlink("gone", p.c_str()), 0); }},
        {"link to a folder", [](const std::string& p) { ASSERT_EQ(symlink(".", p.c_str()), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        std::string folder = dir.Path() + "/";
        // The entry is made under the exact name GetUniqueFileName would answer first, so an
        // answer of Budget_1.xlsx proves the entry was noticed.
        c.make(folder + "Budget.xlsx");
        EXPECT_EQ(GetUniqueFileName(folder, "Budget", ".xlsx"), folder + "Budget_1.xlsx");
    }
}

// Fifty texts must each be exactly 32 characters long and use only 0-9 and A-F, which rules out
// lower case, braces and hyphens. The set holding fifty members proves that no two of the texts
// are equal.
TEST(FileNames, GuidTextsAre32UpperCaseDigits) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        std::string g = CreateGUIDString();
        EXPECT_EQ(g.size(), 32u);
        EXPECT_EQ(g.find_first_not_of("0123456789ABCDEF"), std::string::npos) << g;
        seen.insert(g);
    }
    EXPECT_EQ(seen.size(), 50u);
}

// TMPDIR points at a symlink to a real folder. GetTempFolder must answer a path that starts with
// the link's own path, ends in '/' and exists with permissions 0700 exactly. GetLongTempFolder
// must answer the same place through the resolved real path. TMPDIR is removed afterwards so that
// later tests in this process do not inherit it.
TEST(FileNames, TemporaryAndSpecialFolders) {
    TempDir dir;
    std::string real = dir / "real";
    mkdir(real.c_str(), 0755);
    std::string link = dir / "link";
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    setenv("TMPDIR", link.c_str(), 1);
    std::string temp = GetTempFolder();
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(temp.back(), '/');
    EXPECT_EQ(temp.rfind(link, 0), 0u);
    struct stat st;
    ASSERT_EQ(stat(temp.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::string longTemp = GetLongTempFolder();
    EXPECT_EQ(longTemp.rfind(real, 0), 0u) << longTemp;  // the link resolved
    EXPECT_EQ(longTemp.back(), '/');
    unsetenv("TMPDIR");

    // CSIDL_APPDATA is answered from the APPDATA variable without a trailing '/'.
    // CSIDL_INTERNET_CACHE and an unknown id such as 12345 answer empty text rather than failing.
    setenv("APPDATA", (dir.Path() + "/roaming").c_str(), 1);
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_APPDATA), dir.Path() + "/roaming");
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_INTERNET_CACHE), "");  // no browser cache here
    EXPECT_EQ(GetSpecialFolderPath(12345), "");
    unsetenv("APPDATA");
}

}  // namespace
