// The names of the copies a save writes beside a file: which names a later save may take for
// its own stale copies. The removal itself is shown through a real save in the add-in's tests.
#include "platform/sys/save_copies.h"

#include <gtest/gtest.h>

namespace {

TEST(SaveCopies, OnlyTheSavesOwnPatternIsACopy) {
    struct Case {
        const char* entry;
        const char* name;
        bool copy;
    };
    const Case cases[] = {
        {".~Plan.docx.Ab12Cd", "Plan.docx", true},
        {".~Plan.docx.Ab12Cd.xY34zQ", "Plan.docx", true},  // the zip library's copy of a copy
        {".~Plan v2 (final).docx.000000", "Plan v2 (final).docx", true},
        {".~Études.docx.zzzzzz", "Études.docx", true},
        {".~Plan.docx.Ab12C", "Plan.docx", false},
        {".~Plan.docx.Ab12Cd7", "Plan.docx", false},
        {".~Plan.docx.Ab12Cd~", "Plan.docx", false},
        {".~Plan.docx.Ab-2Cd", "Plan.docx", false},
        {".~Plan.docx.Ab12Cd.", "Plan.docx", false},
        {".~Plan.docx.Ab12Cd.xY34z", "Plan.docx", false},
        {".~Plan.docx.Ab12Cd-xY34zQ", "Plan.docx", false},
        {".~Plan.docx.Ab12Cd.xY34zQ.Qq11Qq", "Plan.docx", false},
        {".~Plan.docx.", "Plan.docx", false},
        {".~Plan.docx", "Plan.docx", false},
        {"~Plan.docx.Ab12Cd", "Plan.docx", false},
        {"..~Plan.docx.Ab12Cd", "Plan.docx", false},
        {".~plan.docx.Ab12Cd", "Plan.docx", false},  // another file's, though only by case
        {".~Other.docx.Ab12Cd", "Plan.docx", false},
        {".~Plan.docx.Ab12Cd", "docx.Ab12Cd", false},
        {".~.Ab12Cd", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sys::IsSaveCopyName(c.entry, c.name), c.copy) << c.entry << " of " << c.name;
}

}  // namespace
