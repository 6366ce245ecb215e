// regsvr registers and unregisters a library: exit status, the one-line message, the keys.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/registry/registry.h"
#include "tests/support/program_run.h"

namespace {

namespace fs = std::filesystem;
using namespace registry;

const std::string kLibrary = fs::canonical(VZ_SAMPLE_SERVER).string();
const std::string kClassKey =
    "Software\\Classes\\CLSID\\{5A3C0B11-7E42-4D0F-9C61-2B8E4F1A9D01}\\InprocServer32";

using vztest::Outcome;

// The tests share one folder and its registry store, as this process opens its store once;
// each test leaves no registration and no file behind.
class Regsvr : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string pattern = fs::temp_directory_path() / "vz-regsvr-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        // Before the first registry call of this process, which reads the same store.
        setenv("VZ_REGISTRY", (dir_ + "/registry.db").c_str(), 1);
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    void TearDown() override {
        const Status removed = DeleteTree(HKEY_CURRENT_USER, "Software\\Classes");
        EXPECT_TRUE(removed == kSuccess || removed == kFileNotFound) << removed;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            if (entry.path().filename().string().rfind("registry.db", 0) != 0)
                fs::remove_all(entry.path());
        }
    }

    // Runs regsvr with `args` in the folder `cwd`; `store` replaces the registry store.
    Outcome Run(std::vector<std::string> args, const std::string& cwd = "",
                const std::string& store = "") {
        return vztest::RunProgram(VZ_REGSVR, std::move(args), [&] {
            return (cwd.empty() || chdir(cwd.c_str()) == 0) &&
                   (store.empty() || setenv("VZ_REGISTRY", store.c_str(), 1) == 0);
        });
    }

    static std::string Registered(const std::string& path) {
        Key key;
        if (OpenKey(HKEY_CURRENT_USER, path, KEY_READ, key.out()) != kSuccess)
            return "<no key>";
        std::string value;
        if (ReadString(key.get(), "", &value) != kSuccess)
            return "<no value>";
        return value;
    }

    static inline std::string dir_;
};

TEST_F(Regsvr, RegistersAndUnregisters) {
    Outcome reg = Run({kLibrary});
    EXPECT_EQ(reg.status, 0) << reg.err;
    EXPECT_EQ(reg.out, "regsvr: registered " + kLibrary + "\n");
    EXPECT_EQ(reg.err, "");
    EXPECT_EQ(Registered(kClassKey), kLibrary);
    EXPECT_EQ(Registered("Software\\Classes\\VzSample.Counter\\CLSID"),
              "{5A3C0B11-7E42-4D0F-9C61-2B8E4F1A9D01}");

    Outcome unreg = Run({"-u", kLibrary});
    EXPECT_EQ(unreg.status, 0) << unreg.err;
    EXPECT_EQ(unreg.out, "regsvr: unregistered " + kLibrary + "\n");
    EXPECT_EQ(Registered(kClassKey), "<no key>");
    EXPECT_EQ(Registered("Software\\Classes\\VzSample.Counter"), "<no key>");
}

TEST_F(Regsvr, ARelativeNameIsRegisteredByItsAbsolutePath) {
    const fs::path library(kLibrary);
    Outcome reg = Run({"./" + library.filename().string()}, library.parent_path().string());
    EXPECT_EQ(reg.status, 0) << reg.err;
    EXPECT_EQ(reg.out, "regsvr: registered " + kLibrary + "\n");
    EXPECT_EQ(Registered(kClassKey), kLibrary);
}

TEST_F(Regsvr, FailuresSayWhatWentWrong) {
    const std::string missing = dir_ + "/libMissing.so";
    Outcome o = Run({missing});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err.rfind("regsvr: cannot load " + missing + ": ", 0), 0u) << o.err;
    EXPECT_NE(o.err.find("No such file"), std::string::npos) << o.err;

    // A library that is no server: the test program's registry library.
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&registry::StorePath), &info), 0);
    const std::string plain = fs::canonical(info.dli_fname).string();
    o = Run({"-u", plain});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "regsvr: " + plain + " has no DllUnregisterServer\n");

    // A store that cannot be written: the library's registration fails, and the message says
    // which store and why.
    const std::string notAStore = dir_ + "/not-a-store.db";
    std::ofstream(notAStore) << "this is no database, not even close to one; "
                             << std::string(4096, 'x');
    o = Run({kLibrary}, "", notAStore);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "regsvr: DllRegisterServer in " + kLibrary +
                         " failed: 0x80040201: The registry store " + notAStore +
                         " cannot be opened: the file is not a registry store.\n");
    EXPECT_EQ(Registered(kClassKey), "<no key>");

    for (const std::vector<std::string>& misuse :
         {std::vector<std::string>{}, {"-u"}, {"-x", kLibrary}, {kLibrary, kLibrary}}) {
        o = Run(misuse);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err.rfind("usage: regsvr [-u] LIBRARY\n", 0), 0u) << o.err;
        EXPECT_EQ(o.out, "");
    }
    // Asked for, the usage goes to standard output.
    o = Run({"--help"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out.rfind("usage: regsvr [-u] LIBRARY\n", 0), 0u) << o.out;
    EXPECT_EQ(o.err, "");
}

}  // namespace
