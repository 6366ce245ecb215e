// The library as the add-ins reach it: registered in the store, created by class id and
// interface id through the class registry, and driven; also on stores that cannot be used.
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>

#include "Hivetool/Application.h"
#include "platform/com/class_registry.h"
#include "platform/registry/registry.h"
#include "tests/platform/registry/store_support.h"

using namespace hivetool;
using com::Variant;

namespace {

const std::string HKCU = "HKEY_CURRENT_USER";
// VZ_BINARY_DIR is supplied at build time; the library is loaded from the build tree.
const std::string kLibrary = std::string(VZ_BINARY_DIR) + "/Hivetool/libHivetool.so";

// From the tests below: k11000 comes from a store file that is no database, k11010 from an
// unreadable store.
constexpr int32_t k11000 = -2147210504, k11010 = -2147210494;

// Reads the unnamed value of a HKEY_CLASSES_ROOT key. Any nonzero status yields a marker string,
// so a failed comparison shows which step was missing.
std::string ClassesValue(const std::string& path) {
    registry::Key k;
    std::string v;
    if (registry::OpenKey(registry::HKEY_CLASSES_ROOT, path, registry::KEY_READ, k.out()))
        return "<no key>";
    if (registry::ReadString(k.get(), "", &v))
        return "<no value>";
    return v;
}

// Registers the library by calling its DllRegisterServer, as regsvr does.
void Register() {
    // RTLD_LOCAL keeps the library's symbols out of the global namespace of later loads.
    void* lib = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto reg = reinterpret_cast<DllRegisterServerFn>(dlsym(lib, "DllRegisterServer"));
    ASSERT_NE(reg, nullptr);
    // ASSERT here ends only Register. SetUpTestSuite then returns with the suite's registration
    // incomplete.
    ASSERT_EQ(reg(), com::S_OK);
    // Nothing else is exported.
    EXPECT_EQ(dlsym(lib, "_ZN8hivetool16MapRegistryErrorEi"), nullptr);
}

class HivetoolRegistered : public ::testing::Test {
  protected:
    // Registers once, before any test of the suite, since every test creates objects through the
    // class registry.
    static void SetUpTestSuite() { Register(); }
};

TEST_F(HivetoolRegistered, RegistrationNamesTheClassAndItsLibrary) {
    const std::string clsid = "{9B07A8E0-30C2-11D4-998B-0050DA52FC5F}";
    const std::string libid = "{9B07A8DB-30C2-11D4-998B-0050DA52FC5F}";
    EXPECT_EQ(ClassesValue("Hivetool.Application\\CLSID"), clsid);
    EXPECT_EQ(ClassesValue("CLSID\\" + clsid + "\\ProgID"), "Hivetool.Application");
    // Registration stores the resolved absolute path of the library, so the check compares against
    // the canonical form.
    EXPECT_EQ(ClassesValue("CLSID\\" + clsid + "\\InprocServer32"),
              std::filesystem::canonical(kLibrary).string());
    EXPECT_EQ(ClassesValue("CLSID\\" + clsid + "\\TypeLib"), libid);
    EXPECT_EQ(ClassesValue("TypeLib\\" + libid + "\\1.1"), "Norvale Zirarado Zedoruz");
    // The type library's win32 entry must name the same file as the class's server entry.
    EXPECT_EQ(ClassesValue("TypeLib\\" + libid + "\\1.1\\1033\\win32"),
              ClassesValue("CLSID\\" + clsid + "\\InprocServer32"));
}

TEST_F(HivetoolRegistered, CreatedByClassIdAndInterfaceIdAndDriven) {
    auto app = com::CreateInstance<_Application>(CLSID_Application);
    ASSERT_TRUE(app);
    // As the custom names are saved and loaded: create the key, write, test, read.
    const std::string key = "Software\\Norvale\\Vantora for MS Office\\Registered";
    ASSERT_EQ(app->CreateNewKey(HKCU, key), 0);
    for (int i = 0; i < 17; ++i)
        ASSERT_EQ(app->SetValue(HKCU, key, "Name" + std::to_string(i),
                                Variant("Text " + std::to_string(i)), 1),
                  0);
    // A second, distinct object reads what the first wrote, so the values live in the store, not
    // in the object.
    auto again = com::CreateInstance<_Application>(CLSID_Application);
    ASSERT_NE(again.get(), app.get());  // a new object each time
    for (int i = 0; i < 17; ++i) {
        Variant exists, value;
        const std::string name = "Name" + std::to_string(i);
        ASSERT_EQ(again->CheckValueExistence(exists, HKCU, key, name), 0);
        EXPECT_EQ(exists, Variant(true));
        ASSERT_EQ(again->QueryValue(value, HKCU, key, name), 0);
        EXPECT_EQ(value, Variant("Text " + std::to_string(i)));
    }
    Variant exists;
    EXPECT_EQ(again->CheckKeyExistence(exists, HKCU, key), 0);
    EXPECT_EQ(exists, Variant(true));
    // DeleteKey removes a key that still holds the 17 values.
    EXPECT_EQ(again->DeleteKey(HKCU, key), 0);
    EXPECT_EQ(again->CheckKeyExistence(exists, HKCU, key), 0);
    EXPECT_EQ(exists, Variant(false));

    // Also by ProgID, with the interface asked for afterwards.
    com::ObjectPtr byName = com::CreateObject("Hivetool.Application");
    // Creation by ProgID gives a generic object, and the interface is queried for separately.
    auto viaQuery = com::Query<_Application>(byName);
    ASSERT_TRUE(viaQuery);
    EXPECT_EQ(viaQuery->ClientApp("Tessel", ""), 0);
}

// Every method on a store that cannot be used, on an object created while the store was
// good (in a child, which opens the store afresh). Out arguments start as "untouched".
std::vector<int32_t> AllMethodsOn(const std::string& store) {
    // Created in the parent while the store is good. Only the child below switches stores.
    auto app = com::CreateInstance<_Application>(CLSID_Application);
    // InChild runs the lambda in a child process and hands its vector back. An empty vector means
    // DropRoot failed.
    return regtest::InChild([&] {
        // The child points the registry at the bad store, replacing any earlier setting.
        setenv("VZ_REGISTRY", store.c_str(), 1);
        if (!regtest::DropRoot())
            return std::vector<int32_t>{};
        const std::string key = "Software\\X";
        std::vector<int32_t> r;
        // Records each result followed by the out argument's state: 0 untouched, 1 False, 2
        // anything else.
        auto out = [&](int32_t result, const Variant& v) {
            r.push_back(result);
            r.push_back(v == Variant("untouched") ? 0 : v == Variant(false) ? 1 : 2);
        };
        // The order of these calls must match the layout built by Expected.
        r.push_back(app->ClientApp("Tessel", "1"));
        r.push_back(app->ClientAppOverrideHive(HKCU));
        r.push_back(app->CreateNewKey(HKCU, key));
        r.push_back(app->CreateNewKeyForClientApp(""));
        r.push_back(app->SetDefaultValue(HKCU, key, Variant("x")));
        r.push_back(app->SetDefaultValueForClientApp("", Variant("x")));
        r.push_back(app->SetValue(HKCU, key, "v", Variant("x")));
        r.push_back(app->SetValueForClientApp("", "v", Variant("x")));
        Variant v("untouched");
        out(app->CheckKeyExistence(v, HKCU, key), v);
        v = Variant("untouched");
        out(app->CheckKeyExistenceForClientApp(v, ""), v);
        v = Variant("untouched");
        out(app->CheckValueExistence(v, HKCU, key, "v"), v);
        v = Variant("untouched");
        out(app->CheckValueExistenceForClientApp(v, "", "v"), v);
        v = Variant("untouched");
        out(app->QueryValue(v, HKCU, key, "v"), v);
        v = Variant("untouched");
        out(app->QueryValueForClientApp(v, "", "v"), v);
        r.push_back(app->DeleteKey(HKCU, key));
        return r;
    });
}

std::vector<int32_t> Expected(int32_t code) {
    // ClientApp and ClientAppOverrideHive do not touch the store; the existence checks answer
    // False, QueryValue leaves its argument alone.
    const int32_t isFalse = 1, untouched = 0;
    // Twenty-one entries, in the exact order AllMethodsOn calls and records the methods.
    return {0,    0,                                       // ClientApp, ...OverrideHive
            code, code,      code, code,      code, code,  // the writing methods
            code, isFalse,   code, isFalse,                // CheckKeyExistence...
            code, isFalse,   code, isFalse,                // CheckValueExistence...
            code, untouched, code, untouched,              // QueryValue...
            code};                                         // DeleteKey
}

TEST_F(HivetoolRegistered, StoreThatIsNoDatabaseGivesResultCodes) {
    const std::string path = regtest::TestFolder() + "/notastore.db";
    // 4096 bytes of 'z': a file that exists and is readable but is no database.
    std::ofstream(path) << std::string(4096, 'z');
    ASSERT_EQ(chmod(regtest::TestFolder().c_str(), 0755), 0);
    // Folder and file are made accessible, so only the content can make the calls fail, giving
    // k11000.
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    EXPECT_EQ(AllMethodsOn(path), Expected(k11000));
}

TEST_F(HivetoolRegistered, UnreadableStoreGivesAccessDenied) {
    const std::string path = regtest::TestFolder() + "/unreadable.db";
    // A child writes one value first, so the file is a real store before its permissions are
    // removed.
    ASSERT_EQ(regtest::InChild([&] {
                  setenv("VZ_REGISTRY", path.c_str(), 1);
                  return std::vector<int32_t>{
                      registry::WriteString(registry::HKEY_CURRENT_USER, "v", "x")};
              }),
              std::vector<int32_t>{0});
    ASSERT_EQ(chmod(regtest::TestFolder().c_str(), 0755), 0);
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    auto got = AllMethodsOn(path);
    // Root can still read a file with mode 0. When DropRoot fails as root, no result is meaningful
    // and the test is skipped.
    if (got.empty() && geteuid() == 0)
        GTEST_SKIP() << "cannot become an unprivileged user";
    EXPECT_EQ(got, Expected(k11010));
}

TEST_F(HivetoolRegistered, LibraryCanUnloadOnlyWithoutLiveObjects) {
    void* lib = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr);
    auto canUnload = reinterpret_cast<DllCanUnloadNowFn>(dlsym(lib, "DllCanUnloadNow"));
    ASSERT_NE(canUnload, nullptr);
    auto app = com::CreateInstance<_Application>(CLSID_Application);
    // The test expects the count behind DllCanUnloadNow to include objects made through
    // CreateInstance: S_FALSE while one lives, S_OK once it is released.
    EXPECT_EQ(canUnload(), com::S_FALSE);
    app.reset();
    EXPECT_EQ(canUnload(), com::S_OK);
}

}  // namespace
