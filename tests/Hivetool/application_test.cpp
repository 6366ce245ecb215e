// The class Application called directly: each method's results, values and out arguments.
#include <gtest/gtest.h>

#include <cstring>

#include "Hivetool/ApplicationClass.h"
#include "platform/registry/registry.h"

using namespace hivetool;
using com::Variant;

namespace {

// Hive names as the methods take them. Tests below show matching ignores outer blanks and letter
// case, and only these two full names are recognised: the short form HKCU fails.
const std::string HKCU = "HKEY_CURRENT_USER";
const std::string HKLM = "HKEY_LOCAL_MACHINE";

// The result codes as callers see them, signed.
constexpr int32_t kOk = 0;
// The tests tie these codes to outcomes. k11000 is for unlisted registry statuses and data that
// cannot be converted or read. k11001 is for unsupported value types, k11003 for unrecognised
// hives, k11007 for missing keys or values, k11002 for client methods without a client, and k11004
// for unrecognised client names.
constexpr int32_t k11000 = -2147210504, k11001 = -2147210503, k11002 = -2147210502,
                  k11003 = -2147210501, k11004 = -2147210500, k11007 = -2147210497,
                  k11092 = -2147210412, k11264 = -2147210240;

// Goes straight to the registry layer, not through Application, so tests can check what a method
// really left in the store.
bool KeyExists(registry::HKEY hive, const std::string& path) {
    registry::Key k;
    return registry::OpenKey(hive, path, registry::KEY_READ, k.out()) == registry::kSuccess;
}

// Stores raw data the way another program might.
void PutRaw(const std::string& path, const std::string& name, uint32_t type,
            std::vector<uint8_t> data) {
    // ASSERT in a void helper ends only PutRaw on failure, not the calling test. The bytes and
    // type are stored exactly as given, so tests can plant data Application itself would never
    // write.
    registry::Key k;
    ASSERT_EQ(
        registry::CreateKey(registry::HKEY_CURRENT_USER, path, registry::KEY_ALL_ACCESS, k.out()),
        registry::kSuccess);
    ASSERT_EQ(
        registry::SetValue(k.get(), name, type, data.data(), static_cast<uint32_t>(data.size())),
        registry::kSuccess);
}

// Uses EXPECT rather than ASSERT because it returns a value. On failure the test goes on with
// whatever data holds, which may be empty.
std::vector<uint8_t> GetRaw(const std::string& path, const std::string& name, uint32_t* type) {
    registry::Key k;
    std::vector<uint8_t> data;
    EXPECT_EQ(registry::OpenKey(registry::HKEY_CURRENT_USER, path, registry::KEY_READ, k.out()),
              registry::kSuccess);
    EXPECT_EQ(registry::QueryValue(k.get(), name, type, &data), registry::kSuccess);
    return data;
}

// Each test gets a fresh Application and its own key named after the test, created through the
// class under test, so values from one test never meet another.
class HivetoolApplication : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = std::string("Software\\HivetoolTest\\") +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(app_->CreateNewKey(HKCU, root_), kOk);
    }
    // A default member initializer, so every test object starts with an Application that has no
    // client selected.
    std::shared_ptr<Application> app_ = std::make_shared<Application>();
    std::string root_;
};

// Listed statuses get their own codes. Statuses 9, 234, 1015 and 1018 show that others collapse
// into k11000, and the negative statuses -1 and -2 map to k11001 and k11003.
TEST(HivetoolResults, RegistryStatusesMapToResultCodes) {
    const std::pair<int32_t, int32_t> cases[] = {
        {0, kOk},         {1, -2147210498}, {2, k11007},    {3, -2147210496}, {5, -2147210494},
        {8, -2147210491}, {87, k11092},     {259, k11264},  {-2, k11003},     {-1, k11001},
        {9, k11000},      {234, k11000},    {1015, k11000}, {1018, k11000},
    };
    // Streaming the status labels which row failed.
    for (auto [status, result] : cases)
        EXPECT_EQ(MapRegistryError(status), result) << status;
}

TEST_F(HivetoolApplication, ValuesAreWrittenAndReadBack) {
    // type is the code handed to SetValue: 1 and 4 are accepted, while 0, 2 and 3 give k11001 and
    // write nothing.
    struct Case {
        Variant value;
        int32_t type;
        int32_t setResult;
        Variant readBack;  // Empty: nothing to read back
    };
    // Type 1 stores any value as text: 42 becomes "42", true becomes "True", 2.5 becomes "2.5".
    // Type 4 converts to a 32-bit integer: "123" gives 123, and halves round to even, so 2.5 gives
    // 2 and 3.5 gives 4. "abc" and 3e9, which is above 2147483647, fail with k11000. Null fails
    // even as text.
    const Case cases[] = {
        {Variant("hello"), 1, kOk, Variant("hello")},
        {Variant(""), 1, kOk, Variant("")},
        {Variant("Grüße, 日本 𝄞"), 1, kOk, Variant("Grüße, 日本 𝄞")},
        {Variant(int32_t(42)), 1, kOk, Variant("42")},
        {Variant(true), 1, kOk, Variant("True")},
        {Variant(2.5), 1, kOk, Variant("2.5")},
        {Variant("123"), 4, kOk, Variant(int32_t(123))},
        {Variant(int32_t(-7)), 4, kOk, Variant(int32_t(-7))},
        {Variant(2.5), 4, kOk, Variant(int32_t(2))},
        {Variant(3.5), 4, kOk, Variant(int32_t(4))},
        {Variant("abc"), 4, k11000, Variant()},
        {Variant(3e9), 4, k11000, Variant()},
        {Variant::Null(), 1, k11000, Variant()},
        {Variant("x"), 2, k11001, Variant()},
        {Variant("x"), 0, k11001, Variant()},
        {Variant("x"), 3, k11001, Variant()},
    };
    // Numbers the values v0, v1 and so on, one per case. The raw checks below rely on v0 being the
    // "hello" case and v7 the -7 case.
    int n = 0;
    for (const Case& c : cases) {
        std::string name = "v" + std::to_string(n++);
        EXPECT_EQ(app_->SetValue(HKCU, root_, name, c.value, c.type), c.setResult) << name;
        // The sentinel shows whether QueryValue wrote its out argument or left it alone.
        Variant got("untouched");
        int32_t r = app_->QueryValue(got, HKCU, root_, name);
        // A failed SetValue must leave no value, so the read reports it missing and keeps the
        // sentinel.
        if (c.readBack.IsEmpty()) {
            EXPECT_EQ(r, k11007) << name;  // nothing was written
            EXPECT_EQ(got, Variant("untouched")) << name;
        } else {
            EXPECT_EQ(r, kOk) << name;
            EXPECT_EQ(got, c.readBack) << name;
        }
    }
    // The stored form: UTF-16 with one NUL, counted in the size; a 4-byte signed integer.
    uint32_t type = 0;
    // "hello" has 5 characters, 10 bytes in UTF-16 with the low byte first, plus a 2-byte NUL: 12
    // bytes.
    EXPECT_EQ(GetRaw(root_, "v0", &type),
              (std::vector<uint8_t>{'h', 0, 'e', 0, 'l', 0, 'l', 0, 'o', 0, 0, 0}));
    EXPECT_EQ(type, uint32_t(registry::REG_SZ));
    // -7 in two's complement is 0xFFFFFFF9, stored low byte first.
    EXPECT_EQ(GetRaw(root_, "v7", &type), (std::vector<uint8_t>{0xF9, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(type, uint32_t(registry::REG_DWORD));
    // The default type is REG_SZ.
    EXPECT_EQ(app_->SetValue(HKCU, root_, "default type", Variant(int32_t(5))), kOk);
    // The returned bytes are ignored; only the stored type is checked.
    GetRaw(root_, "default type", &type);
    EXPECT_EQ(type, uint32_t(registry::REG_SZ));
}

TEST_F(HivetoolApplication, ValuesStoredByOthers) {
    struct Case {
        const char* name;
        uint32_t type;
        std::vector<uint8_t> data;
        int32_t result;
        Variant out;
    };
    // Worked rows: "no NUL" keeps its last character 'c'. "short dword" bytes 0x05, 0x01 read as
    // 0x0105 = 261. An empty dword reads 0, and eight bytes are refused with k11000. Unlike a
    // missing value, these data failures do overwrite the out argument: an empty REG_SZ gives an
    // empty object, and the unsupported types give an empty Variant.
    const Case cases[] = {
        // A text stored without its NUL keeps its last character.
        {"no NUL", registry::REG_SZ, {'a', 0, 'b', 0, 'c', 0}, kOk, Variant("abc")},
        {"NUL", registry::REG_SZ, {'a', 0, 'b', 0, 0, 0}, kOk, Variant("ab")},
        {"just NUL", registry::REG_SZ, {0, 0}, kOk, Variant("")},
        {"no bytes", registry::REG_SZ, {}, k11000, Variant(com::ObjectPtr{})},
        {"binary", registry::REG_BINARY, {1, 2}, k11001, Variant()},
        {"expand", registry::REG_EXPAND_SZ, {'a', 0, 0, 0}, k11001, Variant()},
        {"dword", registry::REG_DWORD, {0x10, 0x27, 0, 0}, kOk, Variant(int32_t(10000))},
        {"long dword", registry::REG_DWORD, {1, 0, 0, 0, 0, 0, 0, 0}, k11000, Variant()},
        // Fewer bytes fill the low end of the number.
        {"short dword", registry::REG_DWORD, {0x05, 0x01}, kOk, Variant(int32_t(261))},
        {"empty dword", registry::REG_DWORD, {}, kOk, Variant(int32_t(0))},
    };
    for (const Case& c : cases) {
        PutRaw(root_, c.name, c.type, c.data);
        Variant got("untouched");
        EXPECT_EQ(app_->QueryValue(got, HKCU, root_, c.name), c.result) << c.name;
        EXPECT_EQ(got, c.out) << c.name;
        Variant exists("untouched");
        // CheckValueExistence passes k11000 and k11001 through but returns kOk for readable
        // values. Every table row is kOk, k11000 or k11001, so the ternary picks the row's own
        // code.
        EXPECT_EQ(app_->CheckValueExistence(exists, HKCU, root_, c.name),
                  c.result == k11000 || c.result == k11001 ? c.result : kOk)
            << c.name;
        // exists is always written, and it is True only where QueryValue succeeded. A value whose
        // data cannot be read counts as absent.
        EXPECT_EQ(exists, Variant(c.result == kOk)) << c.name;
    }
}

TEST_F(HivetoolApplication, MissingKeysValuesAndHives) {
    Variant v("untouched");
    // A missing value and a missing key both give k11007, and neither touches the out argument.
    EXPECT_EQ(app_->QueryValue(v, HKCU, root_, "missing"), k11007);
    EXPECT_EQ(app_->QueryValue(v, HKCU, root_ + "\\Missing", "v"), k11007);
    EXPECT_EQ(v, Variant("untouched"));
    // Unlike QueryValue, a missing value here is no error: kOk with False.
    EXPECT_EQ(app_->CheckValueExistence(v, HKCU, root_, "missing"), kOk);
    EXPECT_EQ(v, Variant(false));
    v = Variant("untouched");
    EXPECT_EQ(app_->CheckKeyExistence(v, HKCU, root_ + "\\Missing"), kOk);
    EXPECT_EQ(v, Variant(false));
    // Both the hive name and the path are trimmed, and the hive name ignores letter case.
    EXPECT_EQ(app_->CheckKeyExistence(v, " hkey_current_user ", " " + root_ + " "), kOk);
    EXPECT_EQ(v, Variant(true));

    // A missing key is not created by SetValue; CreateNewKey makes it work.
    const std::string sub = root_ + "\\Sub";
    // SetValue never creates the key. It fails with k11007 until CreateNewKey has made it.
    EXPECT_EQ(app_->SetValue(HKCU, sub, "v", Variant("x")), k11007);
    EXPECT_EQ(app_->CreateNewKey(HKCU, sub), kOk);
    EXPECT_EQ(app_->CreateNewKey(HKCU, sub), kOk);  // again: opened
    EXPECT_EQ(app_->SetValue(HKCU, sub, "v", Variant("x")), kOk);

    // Unrecognised hives, also the short forms; the hive is checked before the value type.
    for (const std::string hive : {"HKCU", "HKEY_CLASSES_ROOT", "", "HKEY_CURRENT_USERX"}) {
        Variant out("untouched");
        EXPECT_EQ(app_->CreateNewKey(hive, sub), k11003) << hive;
        EXPECT_EQ(app_->SetValue(hive, sub, "v", Variant("x"), 2), k11003) << hive;
        EXPECT_EQ(app_->SetDefaultValue(hive, sub, Variant("x")), k11003) << hive;
        EXPECT_EQ(app_->QueryValue(out, hive, sub, "v"), k11003) << hive;
        EXPECT_EQ(out, Variant("untouched")) << hive;
        EXPECT_EQ(app_->CheckKeyExistence(out, hive, sub), k11003) << hive;
        EXPECT_EQ(out, Variant(false)) << hive;
        out = Variant("untouched");
        EXPECT_EQ(app_->CheckValueExistence(out, hive, sub, "v"), k11003) << hive;
        EXPECT_EQ(out, Variant(false)) << hive;
        EXPECT_EQ(app_->DeleteKey(hive, sub), k11003) << hive;
    }
    // None of the failed calls, DeleteKey included, fell through to HKEY_CURRENT_USER.
    EXPECT_TRUE(KeyExists(registry::HKEY_CURRENT_USER, sub));
    // HKEY_LOCAL_MACHINE is the other hive.
    EXPECT_EQ(app_->CheckKeyExistence(v, HKLM, sub), kOk);
    EXPECT_EQ(v, Variant(false));
}

TEST_F(HivetoolApplication, PathsAreTrimmedAndValueNamesAreNot) {
    EXPECT_EQ(app_->CreateNewKey(HKCU, "  " + root_ + "\\Trim  "), kOk);
    EXPECT_TRUE(KeyExists(registry::HKEY_CURRENT_USER, root_ + "\\Trim"));
    // " v " keeps its blanks, so it and "v" are two different values.
    EXPECT_EQ(app_->SetValue(HKCU, root_, " v ", Variant("blanks")), kOk);
    EXPECT_EQ(app_->SetValue(HKCU, root_, "v", Variant("plain")), kOk);
    // v is reused; each successful read overwrites it.
    Variant v;
    EXPECT_EQ(app_->QueryValue(v, HKCU, root_, " v "), kOk);
    EXPECT_EQ(v, Variant("blanks"));
    EXPECT_EQ(app_->QueryValue(v, HKCU, root_, "V"), kOk);  // names ignore letter case
    EXPECT_EQ(v, Variant("plain"));
}

TEST_F(HivetoolApplication, SetDefaultValueWritesTheValueNamedByOneBlank) {
    // Plants the truly unnamed value, so the end of the test can show SetDefaultValue leaves it
    // alone.
    PutRaw(root_, "", registry::REG_SZ, registry::EncodeString("unnamed"));
    // The path is trimmed here as elsewhere. The second call overwrites this value with the
    // integer 9, and type 7 is refused with k11001.
    EXPECT_EQ(app_->SetDefaultValue(HKCU, " " + root_ + " ", Variant("first")), kOk);
    EXPECT_EQ(app_->SetDefaultValue(HKCU, root_, Variant(int32_t(9)), 4), kOk);
    EXPECT_EQ(app_->SetDefaultValue(HKCU, root_, Variant("x"), 7), k11001);
    EXPECT_EQ(app_->SetDefaultValue(HKCU, root_ + "\\Missing", Variant("x")), k11007);
    Variant v;
    // The value named by one blank holds what SetDefaultValue wrote last.
    EXPECT_EQ(app_->QueryValue(v, HKCU, root_, " "), kOk);
    EXPECT_EQ(v, Variant(int32_t(9)));
    EXPECT_EQ(app_->QueryValue(v, HKCU, root_, ""), kOk);
    EXPECT_EQ(v, Variant("unnamed"));
}

TEST_F(HivetoolApplication, DeleteKey) {
    // A failed ASSERT inside the lambda ends only the lambda, so the test goes on.
    auto make = [&](const std::string& p) { ASSERT_EQ(app_->CreateNewKey(HKCU, p), kOk); };
    make(root_ + "\\A\\B\\C");
    make(root_ + "\\A\\Keep");
    make(root_ + "\\Trailing\\X");
    // Keys outside root_ check that deletions stay within the named key: one directly below the
    // hive, one a sibling of the test keys.
    make("DeleteKeyTop\\Below");
    make("Software\\Sibling");
    ASSERT_EQ(app_->SetValue(HKCU, root_ + "\\A\\B\\C", "v", Variant("x")), kOk);

    // Deleting B also removes its subkey C and C's value, while its sibling Keep stays. A second
    // delete of the same path gives k11007.
    EXPECT_EQ(app_->DeleteKey(HKCU, root_ + "\\A\\B"), kOk);
    EXPECT_FALSE(KeyExists(registry::HKEY_CURRENT_USER, root_ + "\\A\\B"));
    EXPECT_TRUE(KeyExists(registry::HKEY_CURRENT_USER, root_ + "\\A\\Keep"));
    EXPECT_EQ(app_->DeleteKey(HKCU, root_ + "\\A\\B"), k11007);
    // A path ending in a backslash names the key before it.
    EXPECT_EQ(app_->DeleteKey(HKCU, root_ + "\\Trailing\\"), kOk);
    EXPECT_FALSE(KeyExists(registry::HKEY_CURRENT_USER, root_ + "\\Trailing"));
    // A single name is the key directly below the hive.
    EXPECT_EQ(app_->DeleteKey(HKCU, "deletekeytop"), kOk);
    EXPECT_FALSE(KeyExists(registry::HKEY_CURRENT_USER, "DeleteKeyTop"));
    // The parent is trimmed, the child is not.
    EXPECT_EQ(app_->DeleteKey(HKCU, " " + root_ + "\\A\\Keep "), k11007);
    EXPECT_EQ(app_->DeleteKey(HKCU, " " + root_ + "\\A\\Keep"), kOk);

    // An empty or blank path would take the whole hive: refused, nothing touched.
    for (const std::string path : {"", "   ", "\\", "\\\\"})
        EXPECT_EQ(app_->DeleteKey(HKCU, path), k11092) << "'" << path << "'";
    EXPECT_TRUE(KeyExists(registry::HKEY_CURRENT_USER, "Software\\Sibling"));
    EXPECT_TRUE(KeyExists(registry::HKEY_CURRENT_USER, root_ + "\\A"));
}

// The client name is matched ignoring outer blanks and case, but an inner blank added or removed
// is not recognised. The version is trimmed, and a blank version leaves the version part out of
// the key path.
TEST_F(HivetoolApplication, ClientApplications) {
    struct Case {
        const char* name;
        const char* version;
        int32_t result;
        const char* key;  // below HKEY_LOCAL_MACHINE
    };
    const Case cases[] = {
        {"  tessel ", " 2 ", kOk, "SOFTWARE\\Norvale\\Tessel\\2"},
        {"Corvid Web", "", kOk, "SOFTWARE\\Norvale\\Corvid Web"},
        {"TESSELVIEWER", "   ", kOk, "SOFTWARE\\Norvale\\TesselViewer"},
        {"plinth", "8.0", kOk, "SOFTWARE\\Norvale\\Plinth\\8.0"},
        {"Tessel Viewer", "", k11004, nullptr},
        {"CORVIDWEB", "", k11004, nullptr},
        {"", "2", k11004, nullptr},
    };
    for (const Case& c : cases) {
        // A fresh Application per row, so one row's selection cannot carry into the next.
        auto app = std::make_shared<Application>();
        EXPECT_EQ(app->ClientApp(c.name, c.version), c.result) << c.name;
        if (c.key) {
            // A blank subkey names the client key itself. It is created under HKEY_LOCAL_MACHINE,
            // the client's default hive.
            EXPECT_EQ(app->CreateNewKeyForClientApp("  "), kOk) << c.name;
            EXPECT_TRUE(KeyExists(registry::HKEY_LOCAL_MACHINE, c.key)) << c.name;
        }
    }

    // Without a client every client method answers "no client", leaving out arguments alone;
    // an unrecognised name also clears an earlier selection.
    for (bool clearedLater : {false, true}) {
        // Both states are checked: never selected, and selected and then cleared by a failed
        // ClientApp.
        auto app = std::make_shared<Application>();
        if (clearedLater) {
            ASSERT_EQ(app->ClientApp("Tessel", ""), kOk);
            ASSERT_EQ(app->ClientApp("Unknown", ""), k11004);
        }
        Variant out("untouched");
        EXPECT_EQ(app->ClientAppOverrideHive(HKCU), k11002);
        EXPECT_EQ(app->CreateNewKeyForClientApp("k"), k11002);
        EXPECT_EQ(app->SetDefaultValueForClientApp("k", Variant("x")), k11002);
        EXPECT_EQ(app->SetValueForClientApp("k", "v", Variant("x")), k11002);
        EXPECT_EQ(app->CheckKeyExistenceForClientApp(out, "k"), k11002);
        EXPECT_EQ(app->CheckValueExistenceForClientApp(out, "k", "v"), k11002);
        EXPECT_EQ(app->QueryValueForClientApp(out, "k", "v"), k11002);
        // All three out-argument methods left the sentinel, unlike the existence checks with a bad
        // hive, which set False.
        EXPECT_EQ(out, Variant("untouched"));
    }
}

TEST_F(HivetoolApplication, ClientMethodsWorkBelowTheClientKey) {
    ASSERT_EQ(app_->ClientApp("Plinth", "9"), kOk);
    // An unrecognised hive changes nothing; a recognised one moves the client there.
    EXPECT_EQ(app_->ClientAppOverrideHive("HKCU"), k11003);
    EXPECT_EQ(app_->ClientAppOverrideHive(" hkey_current_user "), kOk);

    Variant out;
    // " Sub " is trimmed. As with SetValue, the missing key is not created, and
    // CreateNewKeyForClientApp then makes it under the new hive only.
    EXPECT_EQ(app_->SetValueForClientApp(" Sub ", "v", Variant("x")), k11007);
    EXPECT_EQ(app_->CreateNewKeyForClientApp(" Sub "), kOk);
    EXPECT_TRUE(KeyExists(registry::HKEY_CURRENT_USER, "SOFTWARE\\Norvale\\Plinth\\9\\Sub"));
    EXPECT_FALSE(KeyExists(registry::HKEY_LOCAL_MACHINE, "SOFTWARE\\Norvale\\Plinth\\9\\Sub"));
    EXPECT_EQ(app_->SetValueForClientApp("Sub", "v", Variant("x")), kOk);
    EXPECT_EQ(app_->SetValueForClientApp("Sub", "n", Variant("12"), 4), kOk);
    // Type 2 is refused even on an existing key, and the integer 12 written just before stays.
    EXPECT_EQ(app_->SetValueForClientApp("Sub", "n", Variant("12"), 2), k11001);
    // With an empty subkey, the value named by one blank is written on the client key itself; it
    // is read back through " " below.
    EXPECT_EQ(app_->SetDefaultValueForClientApp("", Variant("top")), kOk);
    EXPECT_EQ(app_->QueryValueForClientApp(out, "Sub", "v"), kOk);
    EXPECT_EQ(out, Variant("x"));
    EXPECT_EQ(app_->QueryValueForClientApp(out, "Sub", "n"), kOk);
    EXPECT_EQ(out, Variant(int32_t(12)));
    EXPECT_EQ(app_->QueryValueForClientApp(out, "", " "), kOk);
    EXPECT_EQ(out, Variant("top"));
    EXPECT_EQ(app_->CheckKeyExistenceForClientApp(out, ""), kOk);
    EXPECT_EQ(out, Variant(true));
    EXPECT_EQ(app_->CheckKeyExistenceForClientApp(out, "Other"), kOk);
    EXPECT_EQ(out, Variant(false));
    EXPECT_EQ(app_->CheckValueExistenceForClientApp(out, "Sub", "v"), kOk);
    EXPECT_EQ(out, Variant(true));
    EXPECT_EQ(app_->CheckValueExistenceForClientApp(out, "Sub", "w"), kOk);
    EXPECT_EQ(out, Variant(false));

    // Selecting a client again returns it to the machine hive.
    ASSERT_EQ(app_->ClientApp("Plinth", "9"), kOk);
    EXPECT_EQ(app_->CheckKeyExistenceForClientApp(out, "Sub"), kOk);
    EXPECT_EQ(out, Variant(false));
}

}  // namespace
