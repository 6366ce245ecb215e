// The file of the library or program that holds an address.
#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/sys/sys.h"

namespace sys {
namespace {

std::string ProgramPath() {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    return std::string(buffer, static_cast<size_t>(n));
}

}  // namespace

std::string ModulePath(const void* addressInside) {
    Dl_info info{};
    link_map* map = nullptr;
    if (!addressInside ||
        dladdr1(addressInside, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0)
        return {};
    // The program itself has no name in the loader's list.
    if (!map || !map->l_name || !map->l_name[0])
        return ProgramPath();
    std::string path = map->l_name;
    if (path.front() != '/') {
        // Loaded by a relative name: resolve it while the working folder is what it was.
        char resolved[PATH_MAX];
        if (!realpath(path.c_str(), resolved))
            return {};
        path = resolved;
    }
    return path;
}

std::string ModuleFolder(const void* addressInside) {
    std::string path = ModulePath(addressInside);
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return path.substr(0, slash + 1);
}

}  // namespace sys
