// The server address history: loading from and saving to the registry through Hivetool, the
// order of the slots, the capacity, and the normalised address.
#include "Common/CMRUServers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

#include "RegistryStore_support.h"
#include "platform/com/error.h"
#include "platform/registry/registry.h"

using ::testing::ElementsAre;
using wiro::CMRUServers;

namespace {

const char kKey[] = "Software\\Norvale\\Vantora\\ServerURLMRU";

class MRUServersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::UseFreshStoreWithHivetool();
        testsupport::ClearNorvaleKeys();
    }

    // Writes the history key with `count` (when given) and the slots "MRUServerURL1"...
    static void Store(std::optional<int32_t> count, const std::vector<std::string>& slots) {
        registry::Key key;
        ASSERT_EQ(registry::CreateKey(registry::HKEY_CURRENT_USER, kKey, registry::KEY_ALL_ACCESS,
                                      key.out()),
                  registry::kSuccess);
        if (count) {
            ASSERT_EQ(registry::SetValue(key.get(), "MRUServerURLCount", registry::REG_DWORD,
                                         reinterpret_cast<const uint8_t*>(&*count), 4),
                      registry::kSuccess);
        }
        for (size_t i = 0; i < slots.size(); ++i)
            ASSERT_EQ(
                registry::WriteString(key.get(), "MRUServerURL" + std::to_string(i + 1), slots[i]),
                registry::kSuccess);
    }

    // The stored REG_SZ value of a slot, or nullopt when there is none.
    static std::optional<std::string> Stored(const std::string& name) {
        return testsupport::StoredText(kKey, name);
    }
};

TEST_F(MRUServersTest, WithoutKeyFiveEmptySlotsAndSavingCreatesIt) {
    CMRUServers mru;
    EXPECT_THAT(mru.GetURLs(), ElementsAre("", "", "", "", ""));
    mru.AddURL("http://vantora.example/pm");
    mru.SaveURLs();
    EXPECT_EQ(Stored("MRUServerURL1"), "http://vantora.example/pm");
    for (int i = 2; i <= 5; ++i)
        EXPECT_EQ(Stored("MRUServerURL" + std::to_string(i)), "") << i;
    EXPECT_EQ(Stored("MRUServerURL6"), std::nullopt);
    // The count is never written.
    registry::Key key;
    ASSERT_EQ(registry::OpenKey(registry::HKEY_CURRENT_USER, kKey, registry::KEY_READ, key.out()),
              registry::kSuccess);
    uint32_t type = 0;
    std::vector<uint8_t> data;
    EXPECT_EQ(registry::QueryValue(key.get(), "MRUServerURLCount", &type, &data),
              registry::kFileNotFound);

    // The next load sees what was saved.
    CMRUServers again;
    EXPECT_THAT(again.GetURLs(), ElementsAre("http://vantora.example/pm", "", "", "", ""));
}

TEST_F(MRUServersTest, AddURLMovesOrInsertsAtTheFront) {
    struct Case {
        std::string add;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {"c", {"c", "a", "b", "d", "e"}}, {"a", {"a", "b", "c", "d", "e"}},
        {"e", {"e", "a", "b", "c", "d"}}, {"f", {"f", "a", "b", "c", "d"}},
        {"C", {"C", "a", "b", "c", "d"}},  // letter case counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.add);
        Store(std::nullopt, {"a", "b", "c", "d", "e"});
        CMRUServers mru;
        mru.AddURL(c.add);
        EXPECT_EQ(mru.GetURLs(), c.after);
    }
}

TEST_F(MRUServersTest, EmptyAddressMatchesTheFirstEmptySlot) {
    Store(std::nullopt, {"a", "", "b"});
    CMRUServers mru;
    mru.AddURL("");
    EXPECT_THAT(mru.GetURLs(), ElementsAre("", "a", "b", "", ""));
}

TEST_F(MRUServersTest, StoredCapacityLimitsLoadingAndSaving) {
    Store(3, {"a", "b", "c", "d", "e"});
    CMRUServers mru;
    EXPECT_THAT(mru.GetURLs(), ElementsAre("a", "b", "c"));
    mru.AddURL("x");
    mru.SaveURLs();
    EXPECT_EQ(Stored("MRUServerURL1"), "x");
    EXPECT_EQ(Stored("MRUServerURL2"), "a");
    EXPECT_EQ(Stored("MRUServerURL3"), "b");
    EXPECT_EQ(Stored("MRUServerURL4"), "d");  // untouched
    EXPECT_EQ(Stored("MRUServerURL5"), "e");
}

// A stored capacity below one slot or beyond 50 is held to that range, so the chooser always
// has a history and a wild number cannot exhaust memory.
TEST_F(MRUServersTest, CapacityIsHeldBetweenOneAndFifty) {
    const std::pair<int32_t, size_t> cases[] = {{0, 1}, {-5, 1},  {INT32_MIN, 1}, {1, 1},
                                                {7, 7}, {50, 50}, {51, 50},       {INT32_MAX, 50}};
    for (auto [stored, slots] : cases) {
        SCOPED_TRACE(stored);
        testsupport::ClearNorvaleKeys();
        Store(stored, {"a", "b"});
        CMRUServers mru;
        EXPECT_EQ(mru.GetURLs().size(), slots);
        EXPECT_EQ(mru.GetURLs().front(), "a");
        mru.AddURL("z");
        EXPECT_EQ(mru.GetURLs().front(), "z");
    }
}

TEST_F(MRUServersTest, VerifyURLTrimsLowersAndAddsTheScheme) {
    CMRUServers mru;
    const std::pair<const char*, const char*> cases[] = {
        {"  Vantora.Example.COM/PM/Site  ", "http://vantora.example.com/pm/site"},
        {"//Server/pm", "http://server/pm"},
        {"HTTPS://Server/PM/", "https://server/pm/"},
        {"http://server", "http://server"},
        {"ftp://server", "http://ftp://server"},
        {"", "http://"},
        {"\tserver", "http://\tserver"},                      // only blanks are trimmed
        {" ÄBC.Example/Étape ", "http://äbc.example/étape"},  // beyond ASCII too
    };
    for (auto [in, out] : cases)
        EXPECT_EQ(mru.VerifyURL(in), out) << in;
}

// A store that cannot be opened holds no registration either: Hivetool cannot be created,
// and the creation fails with error 429 for the chooser's handler. Run in a process of its own,
// as the store is opened once per process.
TEST(MRUServersBadStore, CreationFailsWithError429) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const int32_t raised = testsupport::ErrorWithUnopenableStore([] { CMRUServers mru; });
            std::_Exit(raised == com::kCannotCreateObject ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
