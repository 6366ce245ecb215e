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
    for (const Case& c : cases)
        EXPECT_EQ(sys::IsSaveCopyName(c.entry, c.name), c.copy) << c.entry << " of " << c.name;
}

}  // namespace
