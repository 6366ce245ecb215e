// Every test program of this folder works in a private folder with a registry store of its
// own, made before anything else runs and removed at the end.
#include "tests/platform/com/fresh_store.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace {

struct PrivateFolder {
    std::string path;
    PrivateFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vz-com-test-XXXXXX");
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a test folder");
        path = pattern;
        setenv("VZ_REGISTRY", (path + "/registry.db").c_str(), 1);
    }
    ~PrivateFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

PrivateFolder& Folder() {
    static PrivateFolder folder;
    return folder;
}

// Set up before main, so the first registry call of the program finds VZ_REGISTRY set.
[[maybe_unused]] const bool kMade = (Folder(), true);

}  // namespace

const std::string& TestFolder() {
    return Folder().path;
}
