// HKEY_CLASSES_ROOT: the per-user classes over the machine's, read, enumerated and written.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/registry/registry.h"
#include "store_support.h"

using namespace registry;

namespace {

// The user's and the machine's classes live under the same relative path in their own hives, and
// the tests below expect HKEY_CLASSES_ROOT to show both, with the user's taking precedence.
constexpr const char* kUser = "Software\\Classes";
constexpr const char* kMachine = "Software\\Classes";

// Creates any missing parents along with the key, then sets one string value; an ASSERT here
// returns only from this helper, so the calling test goes on after recording the failure.
void Write(HKEY hive, const std::string& path, const std::string& name, const std::string& v) {
    Key k;
    ASSERT_EQ(CreateKey(hive, path, KEY_ALL_ACCESS, k.out()), kSuccess);
    ASSERT_EQ(WriteString(k.get(), name, v), kSuccess);
}

// Folds both failures into marker strings so a test compares one std::string: "<no key>" when the
// key cannot be opened for reading, "<no value>" when it opens but the named string cannot be
// read.
std::string Read(HKEY hive, const std::string& path, const std::string& name) {
    Key k;
    std::string v;
    if (OpenKey(hive, path, KEY_READ, k.out()) != kSuccess)
        return "<no key>";
    if (ReadString(k.get(), name, &v) != kSuccess)
        return "<no value>";
    return v;
}

// Each test starts with no classes, for the user or the machine, and leaves none.
class RegistryClassesRoot : public ::testing::Test {
  protected:
    // Clearing before each test as well as after it keeps classes left by an earlier aborted run
    // out of this one.
    void SetUp() override { RemoveClasses(); }
    void TearDown() override { RemoveClasses(); }

  private:
    // kFileNotFound means the classes were already absent and counts as done; any other status
    // fails the fixture with the status printed.
    static void RemoveClasses() {
        for (auto [hive, classes] :
             {std::pair{HKEY_CURRENT_USER, kUser}, std::pair{HKEY_LOCAL_MACHINE, kMachine}}) {
            const Status removed = DeleteTree(hive, classes);
            ASSERT_TRUE(removed == kSuccess || removed == kFileNotFound) << removed;
        }
    }
};

TEST_F(RegistryClassesRoot, ReadsPreferTheUserAndEnumerationMergesBoth) {
    Write(HKEY_LOCAL_MACHINE, std::string(kMachine) + "\\Both.Class", "", "machine");
    Write(HKEY_LOCAL_MACHINE, std::string(kMachine) + "\\Both.Class", "MachineOnly", "m");
    Write(HKEY_CURRENT_USER, std::string(kUser) + "\\BOTH.class", "", "user");
    Write(HKEY_LOCAL_MACHINE, std::string(kMachine) + "\\Machine.Class", "", "m");
    Write(HKEY_CURRENT_USER, std::string(kUser) + "\\User.Class", "", "u");

    // Lookup ignores letter case and the user's key wins: "both.class" reaches the user's
    // "BOTH.class" and its default "user", not the machine's "machine".
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, "both.class", ""), "user");
    // A value missing from the user's key is still found in the machine's key of the same name, so
    // the merge works per value and not only per key.
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, "Both.Class", "MachineOnly"), "m");
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, "Machine.Class", ""), "m");
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, "User.Class", ""), "u");
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, "No.Class", ""), "<no key>");

    std::vector<std::string> names;
    std::string name;
    for (uint32_t i = 0; EnumKey(HKEY_CLASSES_ROOT, i, &name) == kSuccess; ++i)
        names.push_back(name);
    // A key present in both hives is listed once, under the user's spelling, and the list comes in
    // name order regardless of case.
    EXPECT_EQ(names, (std::vector<std::string>{"BOTH.class", "Machine.Class", "User.Class"}));

    Key both;
    ASSERT_EQ(OpenKey(HKEY_CLASSES_ROOT, "Both.Class", KEY_READ, both.out()), kSuccess);
    std::vector<std::string> values;
    uint32_t type;
    std::vector<uint8_t> data;
    for (uint32_t i = 0; EnumValue(both.get(), i, &name, &type, &data) == kSuccess; ++i)
        values.push_back(name + "=" + DecodeString(data));
    // The default value "" comes from the user's key and MachineOnly from the machine's, each
    // listed once.
    EXPECT_EQ(values, (std::vector<std::string>{"=user", "MachineOnly=m"}));
}

TEST_F(RegistryClassesRoot, WritesGoToTheUserWhereTheKeyIsTheUsers) {
    Write(HKEY_LOCAL_MACHINE, std::string(kMachine) + "\\M.Only", "", "m");
    Write(HKEY_CURRENT_USER, std::string(kUser) + "\\U.Key", "", "u");

    // A value of a machine-only key goes to the machine key; of a per-user key to that one.
    Key m;
    // Opened through HKEY_CLASSES_ROOT, a key that exists only for the machine takes writes into
    // the machine hive.
    ASSERT_EQ(OpenKey(HKEY_CLASSES_ROOT, "M.Only", KEY_ALL_ACCESS, m.out()), kSuccess);
    ASSERT_EQ(WriteString(m.get(), "Added", "1"), kSuccess);
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, std::string(kMachine) + "\\M.Only", "Added"), "1");
    Key u;
    ASSERT_EQ(CreateKey(HKEY_CLASSES_ROOT, "U.Key", KEY_ALL_ACCESS, u.out()), kSuccess);
    ASSERT_EQ(WriteString(u.get(), "Added", "2"), kSuccess);
    EXPECT_EQ(Read(HKEY_CURRENT_USER, std::string(kUser) + "\\U.Key", "Added"), "2");

    // A new key goes below the per-user classes, which exist by now.
    Key n;
    // Every missing level is made in the user hive; the Read answers "<no value>" rather than "<no
    // key>" because the key exists without a value x.
    ASSERT_EQ(CreateKey(HKEY_CLASSES_ROOT, "New.Key\\Sub", KEY_ALL_ACCESS, n.out()), kSuccess);
    EXPECT_EQ(Read(HKEY_CURRENT_USER, std::string(kUser) + "\\New.Key\\Sub", "x"), "<no value>");
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, std::string(kMachine) + "\\New.Key", "x"), "<no key>");

    // Deleting removes the per-user key; the machine's shows through afterwards.
    Write(HKEY_CURRENT_USER, std::string(kUser) + "\\M.Only", "", "user copy");
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, "M.Only", ""), "user copy");
    // The first delete removes only the user's copy, the second removes the machine's, and the
    // third finds neither.
    ASSERT_EQ(DeleteTree(HKEY_CLASSES_ROOT, "M.Only"), kSuccess);
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, "M.Only", ""), "m");
    ASSERT_EQ(DeleteTree(HKEY_CLASSES_ROOT, "M.Only"), kSuccess);
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, "M.Only", ""), "<no key>");
    EXPECT_EQ(DeleteTree(HKEY_CLASSES_ROOT, "M.Only"), kFileNotFound);
}

TEST_F(RegistryClassesRoot, WithoutClassesNewKeysGoToTheMachine) {
    // In a store of its own, where no classes exist yet.
    auto got = regtest::InChild([] {
        // Points the registry at a store file in the test folder, so this run sees no classes from
        // either hive.
        setenv("VZ_REGISTRY", (regtest::TestFolder() + "/empty.db").c_str(), 1);
        Key k;
        std::string name;
        std::vector<int32_t> r;
        r.push_back(OpenKey(HKEY_CLASSES_ROOT, "Any", KEY_READ, k.out()));
        r.push_back(EnumKey(HKEY_CLASSES_ROOT, 0, &name));
        r.push_back(CreateKey(HKEY_CLASSES_ROOT, "First", KEY_ALL_ACCESS, k.out()));
        r.push_back(OpenKey(HKEY_LOCAL_MACHINE, "Software\\Classes\\First", KEY_READ, k.out()));
        r.push_back(OpenKey(HKEY_CURRENT_USER, "Software\\Classes\\First", KEY_READ, k.out()));
        return r;
    });
    // With no classes anywhere, opening fails, enumeration ends at index 0, and "First" is created
    // under the machine's classes rather than the user's.
    EXPECT_EQ(got, (std::vector<int32_t>{kFileNotFound, kNoMoreItems, kSuccess, kSuccess,
                                         kFileNotFound}));
}

}  // namespace
