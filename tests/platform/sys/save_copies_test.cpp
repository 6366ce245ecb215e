// The names of the copies a save writes beside a file: which names a later save may take for
// its own stale copies. The removal itself is shown through a real save in the add-in's tests.
#include "platform/sys/save_copies.h"

#include <gtest/gtest.h>

namespace {

TEST(SaveCopies, OnlyTheSavesOwnMarkedNamesAreCopies) {
    struct Case {
        const char* entry;
        const char* name;
        bool copy;
    };
    const Case cases[] = {
        {".~Plan.docx.vantora-save.Ab12Cd", "Plan.docx", true},
        // the zip library's copy of a copy
        {".~Plan.docx.vantora-save.Ab12Cd.xY34zQ", "Plan.docx", true},
        {".~Plan v2 (final).docx.vantora-save.000000", "Plan v2 (final).docx", true},
        {".~Études.docx.vantora-save.zzzzzz", "Études.docx", true},
        // A person's own files: six letters after the dot are no mark.
        {".~Plan.docx.backup", "Plan.docx", false},
        {".~Plan.docx.backup.latest", "Plan.docx", false},
        {".~Plan.docx.Ab12Cd", "Plan.docx", false},
        {".~Plan.docx.Ab12Cd.xY34zQ", "Plan.docx", false},
        {".~Plan.docx.vantora-saveAb12Cd", "Plan.docx", false},
        {".~Plan.docx.Vantora-Save.Ab12Cd", "Plan.docx", false},
        {".~Plan.docx.vantora-save.", "Plan.docx", false},
        {".~Plan.docx.vantora-save", "Plan.docx", false},
        // The mark with a suffix of another making.
        {".~Plan.docx.vantora-save.Ab12C", "Plan.docx", false},
        {".~Plan.docx.vantora-save.Ab12Cd7", "Plan.docx", false},
        {".~Plan.docx.vantora-save.Ab12Cd~", "Plan.docx", false},
        {".~Plan.docx.vantora-save.Ab-2Cd", "Plan.docx", false},
        {".~Plan.docx.vantora-save.Ab12Cd.", "Plan.docx", false},
        {".~Plan.docx.vantora-save.Ab12Cd.xY34z", "Plan.docx", false},
        {".~Plan.docx.vantora-save.Ab12Cd-xY34zQ", "Plan.docx", false},
        {".~Plan.docx.vantora-save.Ab12Cd.xY34zQ.Qq11Qq", "Plan.docx", false},
        {".~Plan.docx", "Plan.docx", false},
        // Another file's copies.
        {"~Plan.docx.vantora-save.Ab12Cd", "Plan.docx", false},
        {"..~Plan.docx.vantora-save.Ab12Cd", "Plan.docx", false},
        {".~plan.docx.vantora-save.Ab12Cd", "Plan.docx", false},  // only by case
        {".~Other.docx.vantora-save.Ab12Cd", "Plan.docx", false},
        {".~Plan.docx.vantora-save.Ab12Cd", "docx.vantora-save.Ab12Cd", false},
        {".~.vantora-save.Ab12Cd", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sys::IsSaveCopyName(c.entry, c.name), c.copy) << c.entry << " of " << c.name;
        // A copy of its file is a copy of some file.
        if (c.copy) {
            EXPECT_TRUE(sys::IsAnySaveCopyName(c.entry)) << c.entry;
        }
    }
    // Names that are the copy of no file at all.
    for (const char* entry :
         {".~.vantora-save.Ab12Cd", ".~.vantora-save.Ab12Cd.xY34zQ", ".~Plan.docx.backup",
          ".~Plan.docx.vantora-save.Ab12C", ".~Plan.docx.vantora-save.Ab12Cd.", "Plan.docx",
          "~Plan.docx.vantora-save.Ab12Cd", ".vantora-save.Ab12Cd",
          ".~Plan.docx.vantora-save.Ab-2Cd", ""})
        EXPECT_FALSE(sys::IsAnySaveCopyName(entry)) << entry;
}

TEST(SaveCopies, ALongNameGivesItsCopiesItsStartSoThatTheyFit) {
    std::string japanese;  // 80 characters of three bytes
    for (int i = 0; i < 80; ++i)
        japanese += "\u65E5";
    const std::string ascii(240, 'a');
    struct Case {
        std::string name;
        size_t part;  // the length of the copies' name part where names may have 255 bytes
    };
    const Case cases[] = {
        {"Plan.docx", 9},
        {std::string(226, 'a'), 226},  // the longest name whose copies bear it whole
        {std::string(227, 'a'), 226},
        {ascii + ".docx", 226},
        {japanese + ".docx", 225},  // cut at the end of a character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.size());
        const std::string part = sys::CopyNamePart(c.name, 255);
        EXPECT_EQ(part, c.name.substr(0, c.part));
        // The zip library's copy of a copy, the longest name a save writes, fits.
        const std::string longest = ".~" + part + ".vantora-save.Ab12Cd.xY34zQ";
        EXPECT_LE(longest.size(), 255u);
        EXPECT_TRUE(sys::IsSaveCopyName(longest, part));
    }
}

}  // namespace
