// Which host runs, its version as every caller reads it, and the record of each host's
// documents.
#include "Common/HostAccess.h"

#include <gtest/gtest.h>

#include "platform/com/error.h"
#include "platform/office/simulated.h"
#include "tests/Components/WIRO/WIRO_Addin/Common/OfficeHost_support.h"

using namespace wiro;

namespace {

using testsupport::AppOf;
using testsupport::AppPtr;

int32_t ErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const com::Error& e) {
        return e.Number();
    }
    return 0;
}

// One reading of the Version text for every caller: the connection classes' menus and
// namespace, the copy's extension, the ribbon's backstage and Excel's unsaved mark.
TEST(HostAccess, VersionIsTheDecimalNumberAtTheStartOfTheText) {
    struct Case {
        const char* text;
        double version;
        bool above11;
    };
    const Case cases[] = {
        {"11.0", 11, false}, {"11.5", 11.5, true}, {" 12.0", 12, true}, {"16.0.1234", 16, true},
        {"abc", 0, false},   {"", 0, false},       {"9", 9, false},     {"14.0 (beta)", 14, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        EXPECT_EQ(HostVersion(c.text), c.version);
        EXPECT_EQ(HostVersion(c.text) > 11, c.above11);
        EXPECT_EQ(HostVersion(AppOf(office::SimulatedWord::Create(c.text))), c.version);
    }
    EXPECT_EQ(ErrorOf([] { HostVersion(AppPtr()); }), com::kObjectVariableNotSet);
}

TEST(HostAccess, EachHostHasItsRecordAndItsOwnInterface) {
    auto other = office::SimulatedExcel::Create();
    other->SetName("microsoft excel");  // names compare exactly
    struct Case {
        AppPtr app;
        HostKind kind;
        const char* oldSuffix;
    };
    const Case cases[] = {
        {AppOf(office::SimulatedWord::Create()), HostKind::Word, ".doc"},
        {AppOf(office::SimulatedExcel::Create()), HostKind::Excel, ".xls"},
        {AppOf(office::SimulatedPowerPoint::Create()), HostKind::PowerPoint, ".ppt"},
        {AppOf(office::SimulatedOutlook::Create()), HostKind::Outlook, ".msg"},
        {AppOf(other), HostKind::Other, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.oldSuffix);
        EXPECT_EQ(HostOf(c.app), c.kind);
        const HostDocuments& docs = HostDocumentsOf(c.app);
        EXPECT_EQ(docs.kind, c.kind);
        EXPECT_STREQ(docs.oldSuffix, c.oldSuffix);
        // Nothing is open: Outlook still has its mail item, and no host a current document but
        // Word, which has none kept.
        EXPECT_EQ(docs.OpenCount(c.app), c.kind == HostKind::Outlook ? 1 : 0);
        if (c.kind == HostKind::Word) {
            EXPECT_EQ(ErrorOf([&] { docs.Current(c.app); }), com::kObjectVariableNotSet);
        }
    }
    auto word = AppOf(office::SimulatedWord::Create());
    EXPECT_NE(AsWord(word), nullptr);
    EXPECT_EQ(ErrorOf([&] { AsExcel(word); }), com::kMethodNotSupported);
    EXPECT_EQ(ErrorOf([&] { AsOutlook(word); }), com::kMethodNotSupported);
    EXPECT_EQ(ErrorOf([] { HostOf(AppPtr()); }), com::kObjectVariableNotSet);
}

}  // namespace
