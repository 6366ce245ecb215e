// The custom names: loading from the registry cache, the defaults, the lookup rules, and the
// refresh from the server that writes back to the cache.
#include "Common/CCustomNames.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "RegistryStore_support.h"
#include "platform/com/error.h"
#include "platform/registry/registry.h"
#include "tests/support/testserver_process.h"

using wiro::CCustomNames;

namespace {

const char kKey[] = "Software\\Norvale\\Vantora\\CustomNames";

class CustomNamesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::UseFreshStoreWithHivetool();
        testsupport::ClearNorvaleKeys();
    }

    static registry::Key CacheKey() {
        registry::Key key;
        EXPECT_EQ(registry::CreateKey(registry::HKEY_CURRENT_USER, kKey, registry::KEY_ALL_ACCESS,
                                      key.out()),
                  registry::kSuccess);
        return key;
    }
    static void Cache(const std::string& name, const std::string& text) {
        EXPECT_EQ(registry::WriteString(CacheKey().get(), name, text), registry::kSuccess);
    }
    // The cached REG_SZ text of a value, or nullopt when there is none.
    static std::optional<std::string> Cached(const std::string& name) {
        return testsupport::StoredText(kKey, name);
    }
};

TEST_F(CustomNamesTest, WithoutCacheAllSeventeenNamesHaveTheirDefaults) {
    CCustomNames names;
    auto all = names.GetAllCustomNames();
    ASSERT_EQ(all->Count(), 17);
    EXPECT_THAT(all->Keys(),
                ::testing::ElementsAre(
                    "Vantora", "Deliverable", "Deliverables", "Activity", "Activities", "Stage",
                    "Gate", "Gate Document", "Gate Documents", "CorporateCurrencyCode",
                    "CorporateCurrencyName", "Completed", "In Progress", "Not Started",
                    "In Trouble", "Not Required", "Routed For Approval"));
    for (const auto& known : CCustomNames::KnownNames())
        EXPECT_EQ(names.GetCustomName(known.key), known.defaultText);
    EXPECT_FALSE(names.IsRefreshed());
    // Creating the names writes nothing.
    EXPECT_EQ(Cached("Deliverable"), std::nullopt);
}

TEST_F(CustomNamesTest, LookupIgnoresLetterCaseAndUnknownNamesAreEmpty) {
    CCustomNames names;
    EXPECT_EQ(names.GetCustomName("deliverable"), "Deliverable");
    EXPECT_EQ(names.GetCustomName("GATE DOCUMENT"), "Gate Document");
    EXPECT_EQ(names.GetCustomName("GateDocument"), "");
    EXPECT_EQ(names.GetCustomName("EnableWIROClientEvents"), "");
    EXPECT_EQ(names.GetCustomName(""), "");
}

TEST(NamesDictionary, KeysIgnoreLetterCaseBeyondAscii) {
    wiro::CNamesDictionary names;
    names.SetItem("Étape", "first");
    names.SetItem("étape", "second");
    names.SetItem("ÄBC", "third");
    EXPECT_EQ(names.Count(), 2);
    EXPECT_EQ(names.Keys(), (std::vector<std::string>{"Étape", "ÄBC"}));
    EXPECT_EQ(names.Item("ÉTAPE"), "second");
    EXPECT_EQ(names.Item("äbc"), "third");
    EXPECT_FALSE(names.Exists("etape"));  // a different letter, not another case
}

TEST_F(CustomNamesTest, CachedNamesAreLoadedUnderTheirRegistryNames) {
    Cache("Deliverable", "Work Package");
    Cache("GateDocument", "Checkpoint Paper");  // the dictionary key has a blank
    Cache("Gate Documents", "ignored");         // not the name the cache is read by
    Cache("Vantora", "R&D <Portal> \"Q\" 'x'");
    Cache("Stage", "");                    // an empty text is a name too: no default after creation
    Cache("EnableWIROClientEvents", "1");  // only the 17 names are loaded
    {
        registry::Key key = CacheKey();
        const uint8_t bytes[] = {1, 2, 3};
        registry::SetValue(key.get(), "Activity", registry::REG_BINARY, bytes, 3);
    }
    CCustomNames names;
    EXPECT_EQ(names.GetCustomName("Deliverable"), "Work Package");
    EXPECT_EQ(names.GetCustomName("Gate Document"), "Checkpoint Paper");
    EXPECT_EQ(names.GetCustomName("Gate Documents"), "Gate Documents");
    EXPECT_EQ(names.GetCustomName("Vantora"), "R&D <Portal> \"Q\" 'x'");
    EXPECT_EQ(names.GetCustomName("Stage"), "");
    EXPECT_EQ(names.GetCustomName("Activity"), "Activity");          // unreadable: the default
    EXPECT_EQ(names.GetCustomName("Deliverables"), "Deliverables");  // missing: the default
    EXPECT_FALSE(names.GetAllCustomNames()->Exists("EnableWIROClientEvents"));
    EXPECT_EQ(names.GetAllCustomNames()->Count(), 17);
}

// A server rowset of configuration values, as the server answers them.
std::string ConfigAnswer(const std::string& rows) {
    return "<xml xmlns:s=\"uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882\" "
           "xmlns:rs=\"urn:schemas-microsoft-com:rowset\" xmlns:z=\"#RowsetSchema\"><rs:data>" +
           rows + "</rs:data></xml>";
}

// A scripted answer of the configuration operation with the rows given.
vztest::ScriptedAnswer Config(const std::string& answer) {
    return vztest::ScriptedAnswer("WIRO_API.CConfig.GetValues")
        .body(answer)
        .contentType("text/xml");
}

int CountConfigRequests(const vztest::TestServer& server) {
    int n = 0;
    for (const auto& r : server.requests())
        n += r.operation == "WIRO_API.CConfig.GetValues";
    return n;
}

// A refresh from a server with its own vocabulary: the dictionary, the cache, and the next load.
TEST_F(CustomNamesTest, RefreshAppliesTheServersNamesAndCachesThem) {
    vztest::TestServer server;
    CCustomNames names;
    auto live = names.GetAllCustomNames();
    names.Refresh(server.userUrl(110), "wiro.asp");
    EXPECT_TRUE(names.IsRefreshed());
    EXPECT_EQ(live->Item("Deliverable"), "Work & Package");  // the same dictionary, changed
    EXPECT_EQ(names.GetCustomName("Vantora"), "Plans & Projects");
    EXPECT_EQ(names.GetCustomName("gate document"), "Check & Paper");
    EXPECT_EQ(names.GetCustomName("Deliverables"), "Deliverables");  // not sent: unchanged
    EXPECT_EQ(names.GetCustomName("EnableWIROClientEvents"), "0");   // a new token
    EXPECT_EQ(live->Count(), 18);

    EXPECT_EQ(Cached("Deliverable"), "Work & Package");
    EXPECT_EQ(Cached("GateDocument"), "Check & Paper");  // under the name the next load reads
    EXPECT_EQ(Cached("Gate Document"), std::nullopt);
    EXPECT_EQ(Cached("EnableWIROClientEvents"), "0");
    EXPECT_EQ(Cached("Deliverables"), std::nullopt);

    CCustomNames next;
    EXPECT_FALSE(next.IsRefreshed());
    EXPECT_EQ(next.GetCustomName("Deliverable"), "Work & Package");
    EXPECT_EQ(next.GetCustomName("Gate Document"), "Check & Paper");
    EXPECT_EQ(next.GetCustomName("EnableWIROClientEvents"), "");  // tokens are not reloaded

    // A direct second call asks the server again.
    names.Refresh(server.userUrl(110), "wiro.asp");
    EXPECT_EQ(CountConfigRequests(server), 2);
}

// Both spellings of the gate-document tokens reach the key the dialogs read and the value the
// next load reads; texts holding markup characters pass unchanged.
TEST_F(CustomNamesTest, RefreshAcceptsBothGateDocumentSpellingsAndAnyText) {
    vztest::TestServer server;
    server.script(
        Config(ConfigAnswer("<z:row TokenName=\"GateDocuments\" Value=\"Review &lt;Papers&gt;\"/>"
                            "<z:row TokenName=\"Gate Document\" Value=\"Review &quot;Paper&quot; "
                            "&amp; &apos;Co&apos;\"/>"
                            "<z:row TokenName=\"deliverable\" Value=\"\"/>"
                            "<z:row TokenName=\"Custom Token\" Value=\"x\"/>")));
    CCustomNames names;
    names.Refresh(server.url(), "wiro.asp");
    EXPECT_EQ(names.GetCustomName("Gate Documents"), "Review <Papers>");
    EXPECT_EQ(names.GetCustomName("Gate Document"), "Review \"Paper\" & 'Co'");
    EXPECT_EQ(names.GetCustomName("Deliverable"), "");
    EXPECT_EQ(names.GetCustomName("custom token"), "x");
    EXPECT_FALSE(names.GetAllCustomNames()->Exists("GateDocuments"));
    EXPECT_EQ(Cached("GateDocuments"), "Review <Papers>");
    EXPECT_EQ(Cached("GateDocument"), "Review \"Paper\" & 'Co'");
    EXPECT_EQ(Cached("Deliverable"), "");
    EXPECT_EQ(Cached("Custom Token"), "x");

    CCustomNames next;
    EXPECT_EQ(next.GetCustomName("Gate Documents"), "Review <Papers>");
    EXPECT_EQ(next.GetCustomName("Gate Document"), "Review \"Paper\" & 'Co'");
    EXPECT_EQ(next.GetCustomName("Deliverable"), "");
}

// A cached text equal to the server's value is not written again: the value stored without a
// terminating NUL (as another program may store it) keeps its exact bytes.
TEST_F(CustomNamesTest, RefreshWritesOnlyWhatChanged) {
    const std::vector<uint8_t> noNul = {'W', 0, 'P', 0};
    const std::vector<uint8_t> caseDiffers = {'w', 0, 'p', 0};
    {
        registry::Key key = CacheKey();
        registry::SetValue(key.get(), "Deliverable", registry::REG_SZ, noNul.data(), 4);
        registry::SetValue(key.get(), "Activity", registry::REG_SZ, caseDiffers.data(), 4);
    }
    vztest::TestServer server;
    server.script(
        Config(ConfigAnswer("<z:row TokenName=\"Deliverable\" Value=\"WP\"/>"
                            "<z:row TokenName=\"Activity\" Value=\"WP\"/>")));
    CCustomNames names;
    names.Refresh(server.url(), "wiro.asp");
    registry::Key key;
    ASSERT_EQ(registry::OpenKey(registry::HKEY_CURRENT_USER, kKey, registry::KEY_READ, key.out()),
              registry::kSuccess);
    uint32_t type = 0;
    std::vector<uint8_t> data;
    ASSERT_EQ(registry::QueryValue(key.get(), "Deliverable", &type, &data), registry::kSuccess);
    EXPECT_EQ(data, noNul);
    EXPECT_EQ(Cached("Activity"), "WP");  // letter case counts: written
}

// A failing request changes nothing; a row without a column fails at that row, the rows before
// it staying applied; either way the names are not refreshed, so the next save tries again.
TEST_F(CustomNamesTest, FailedRefreshLeavesTheNamesUnrefreshed) {
    vztest::TestServer server;
    CCustomNames names;
    server.script(vztest::ScriptedAnswer("WIRO_API.CConfig.GetValues").status(500));
    EXPECT_THROW(names.Refresh(server.url(), "wiro.asp"), com::Error);
    EXPECT_FALSE(names.IsRefreshed());
    EXPECT_EQ(names.GetCustomName("Stage"), "Stage");
    EXPECT_EQ(Cached("Stage"), std::nullopt);

    for (const char* badRow : {"<z:row TokenName=\"Gate\"/>", "<z:row Value=\"Gate\"/>"}) {
        SCOPED_TRACE(badRow);
        server.script(
            Config(ConfigAnswer(std::string("<z:row TokenName=\"Stage\" Value=\"Phase\"/>") +
                                badRow + "<z:row TokenName=\"Activity\" Value=\"Task\"/>")));
        try {
            names.Refresh(server.url(), "wiro.asp");
            ADD_FAILURE() << "a row without a column was taken";
        } catch (const com::Error& e) {
            EXPECT_EQ(e.Number(), com::kInvalidUseOfNull);
        }
        EXPECT_FALSE(names.IsRefreshed());
        EXPECT_EQ(names.GetCustomName("Stage"), "Phase");
        EXPECT_EQ(Cached("Stage"), "Phase");
        EXPECT_EQ(names.GetCustomName("Activity"), "Activity");
        EXPECT_EQ(names.GetCustomName("Gate"), "Gate");
    }

    // A server that is not there: the transport's error, nothing changed.
    int port = server.port();
    server.stop();
    EXPECT_THROW(names.Refresh("http://127.0.0.1:" + std::to_string(port), "wiro.asp"), com::Error);
    EXPECT_FALSE(names.IsRefreshed());
}

// A store that cannot be opened holds no registration either: Hivetool cannot be created
// and the creation fails with error 429 for the connection event's handler. In a process of
// its own, as the store is opened once per process.
TEST(CustomNamesBadStore, CreationFailsWithError429) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const int32_t raised =
                testsupport::ErrorWithUnopenableStore([] { CCustomNames names; });
            std::_Exit(raised == com::kCannotCreateObject ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
