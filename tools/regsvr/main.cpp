// regsvr: registers an in-process server library in the registry store by calling its
// DllRegisterServer, or removes its registration (-u) by calling DllUnregisterServer.
//   regsvr [-u] LIBRARY
// One line says what happened; the exit status is 0 on success, 1 on failure, 2 on misuse.
// A failure that the registry store caused names the store and what is wrong with it.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "platform/com/object.h"
#include "platform/registry/registry.h"
#include "tools/registry_store_note.h"

namespace {

const char kUsage[] =
    "usage: regsvr [-u] LIBRARY\n"
    "  Registers the in-process server LIBRARY in the registry store (its\n"
    "  DllRegisterServer); with -u removes its registration (DllUnregisterServer).\n";

int Usage() {
    std::cerr << kUsage;
    return 2;
}

std::string HexHr(int32_t hr) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<uint32_t>(hr));
    return buffer;
}

// The library's absolute path: the loader must not search for a bare name, and the library
// records the path it was loaded from.
std::string AbsolutePath(const std::string& given) {
    std::error_code ec;
    std::filesystem::path path = std::filesystem::absolute(given, ec);
    if (ec)
        return given;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ec);
    return (ec ? path : canonical).string();
}

int Run(int argc, char** argv) {
    bool unregister = false;
    std::string library;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h" || arg == "/?") {
            std::cout << kUsage << tools::RegistryStoreNote();
            return 0;
        } else if (arg == "-u" || arg == "/u") {
            unregister = true;
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            return Usage();
        } else if (library.empty()) {
            library = arg;
        } else {
            return Usage();
        }
    }
    if (library.empty())
        return Usage();

    const std::string path = AbsolutePath(library);
    dlerror();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        std::cerr << "regsvr: cannot load " << path << ": " << (why ? why : "unknown failure")
                  << "\n";
        return 1;
    }
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    auto function = reinterpret_cast<DllRegisterServerFn>(dlsym(handle, entry));
    if (!function) {
        std::cerr << "regsvr: " << path << " has no " << entry << "\n";
        return 1;
    }
    const int32_t hr = function();
    if (hr < 0) {
        std::cerr << "regsvr: " << entry << " in " << path << " failed: " << HexHr(hr);
        // The library answers only its status; whether the store was the cause is asked of
        // the store itself.
        if (registry::Status s = registry::CheckStore(true))
            std::cerr << ": " << registry::DescribeStoreFailure(s);
        std::cerr << "\n";
        return 1;
    }
    std::cout << "regsvr: " << (unregister ? "unregistered " : "registered ") << path << "\n";
    // The library stays loaded until the process ends, as the class registry keeps it.
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "regsvr: " << e.what() << "\n";
    } catch (...) {
        std::cerr << "regsvr: unexpected failure\n";
    }
    return 1;
}
