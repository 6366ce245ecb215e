/*
 * Gives a test process a registry store and folders of its own. UseFreshStoreWithHivetool builds
 * them once per process in a private temporary folder, points VZ_REGISTRY, APPDATA, HOME and
 * TMPDIR there, and loads the built library to call its exported DllRegisterServer.
 * ErrorWithUnopenableStore instead points VZ_REGISTRY at a plain text file, runs the given call
 * and reports the com::Error number it raised. The remaining two helpers read and delete values
 * under HKEY_CURRENT_USER through the registry layer. The environment variables must be set before
 * the code under test first uses the registry.
 */
#include "RegistryStore_support.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "platform/com/error.h"
#include "platform/com/object.h"
#include "platform/registry/registry.h"

namespace testsupport {

const std::string& UseFreshStoreWithHivetool() {
    // A function-local static initialised by a lambda runs the setup only on the first call, and
    // C++ makes that initialisation thread-safe. If the lambda throws, the static stays
    // uninitialised and the next call tries again.
    static const std::string folder = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "wiro-store-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place, so it needs the writable buffer that
        // std::string::data() gives from C++17.
        if (!::mkdtemp(tmpl.data()))
            throw std::runtime_error("cannot make a temporary folder");
        ::setenv("VZ_REGISTRY", (tmpl + "/registry.db").c_str(), 1);
        for (const char* name : {"APPDATA", "HOME", "TMPDIR"}) {
            std::filesystem::create_directories(tmpl + "/" + name);
            ::setenv(name, (tmpl + "/" + name).c_str(), 1);
        }
        const std::string library = std::string(VZ_BINARY_DIR) + "/Hivetool/libHivetool.so";
        void* handle = ::dlopen(library.c_str(), RTLD_NOW);
        if (!handle)
            throw std::runtime_error("cannot load " + library + ": " + ::dlerror());
        auto registerServer =
            reinterpret_cast<DllRegisterServerFn>(::dlsym(handle, "DllRegisterServer"));
        // A missing export and a result other than S_OK both end the setup with an exception, so
        // no test runs against an unregistered store.
        if (!registerServer || registerServer() != com::S_OK)
            throw std::runtime_error("cannot register " + library);
        // A function passed to std::atexit cannot capture anything, so the folder's path is kept
        // in a static that the captureless lambda can name. At exit the lambda removes the whole
        // folder, and it ignores failures through the error_code overload.
        static std::string toRemove = tmpl;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(toRemove, ec);
        });
        return tmpl;
    }();
    return folder;
}

int32_t ErrorWithUnopenableStore(const std::function<void()>& create) {
    std::string folder =
        (std::filesystem::temp_directory_path() / "wiro-bad-store-XXXXXX").string();
    if (!::mkdtemp(folder.data()))
        throw std::runtime_error("cannot make a temporary folder");
    const std::string bad = folder + "/not-a-store.db";
    FILE* f = std::fopen(bad.c_str(), "w");
    if (!f)
        throw std::runtime_error("cannot write " + bad);
    // The file gets text content rather than being left empty, so opening it as a store fails on
    // its content.
    std::fputs("this is no database, only some text that is long enough to be read", f);
    std::fclose(f);
    ::setenv("VZ_REGISTRY", bad.c_str(), 1);
    int32_t number = 0;
    try {
        create();
    } catch (const com::Error& e) {
        number = e.Number();
    }
    // The error_code overload of remove_all reports failure instead of throwing, so cleanup cannot
    // hide the number that was caught.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return number;
}

void ClearNorvaleKeys() {
    registry::DeleteTree(registry::HKEY_CURRENT_USER, "Software\\Norvale");
}

std::optional<std::string> StoredText(const std::string& keyPath, const std::string& name) {
    registry::Key key;
    if (registry::OpenKey(registry::HKEY_CURRENT_USER, keyPath, registry::KEY_READ, key.out()) !=
        registry::kSuccess)
        return std::nullopt;
    uint32_t type = 0;
    std::vector<uint8_t> data;
    if (registry::QueryValue(key.get(), name, &type, &data) != registry::kSuccess)
        return std::nullopt;
    // EXPECT_EQ is used rather than ASSERT_EQ because ASSERT_* returns from the function and only
    // compiles in functions returning void. A wrong type marks the test as failed, and the bytes
    // are still decoded and returned.
    EXPECT_EQ(type, registry::REG_SZ) << name;
    return registry::DecodeString(data);
}

}  // namespace testsupport
