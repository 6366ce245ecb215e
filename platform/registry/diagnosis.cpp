// What is wrong with the store, said for a person: the tools print it when an operation failed
// because of the store rather than because of a key or value.
#include <sys/stat.h>

#include "platform/registry/registry.h"

namespace registry {
namespace {

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string Parent(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The folder that stops a new store from being made: the nearest one above it that exists.
std::string BlockingFolder(const std::string& store) {
    std::string folder = Parent(store);
    while (folder != "/" && folder != "." && !Exists(folder))
        folder = Parent(folder);
    return folder;
}

}  // namespace

Status CheckStore(bool forWriting) {
    Key root;
    Status s = OpenKey(HKEY_CURRENT_USER, "", forWriting ? KEY_ALL_ACCESS : KEY_READ, root.out());
    if (s != kSuccess)
        return s;
    // Reading a row finds a store that opens but is damaged further in.
    std::string name;
    s = EnumKey(HKEY_CURRENT_USER, 0, &name);
    return s == kNoMoreItems ? kSuccess : s;
}

std::string DescribeStoreFailure(Status status) {
    const std::string store = StorePath();
    const std::string named = "The registry store " + store;
    switch (status) {
        case kAccessDenied:
        case kPathNotFound:
            if (store.empty())
                return "There is no registry store: no home folder to keep it in.";
            if (!Exists(store)) {
                return named + " cannot be made: the folder " + BlockingFolder(store) +
                       (status == kAccessDenied ? " cannot be written." : " cannot be made.");
            }
            if (status == kPathNotFound)
                return named + " cannot be opened: its folder cannot be found.";
            if (CheckStore(false) == kSuccess)
                return "Access is denied: the registry store " + store + " may only be read.";
            return named + " cannot be opened: access is denied (the file cannot be read).";
        case kRegistryCorrupt:
            return named + " cannot be opened: the file is not a registry store.";
        case kBadDb:
            return named +
                   " is damaged. Move it aside (rename it); the next change makes a new, empty "
                   "store.";
        case kRegistryIOFailed:
        case kTooManyOpenFiles:
        case kNotEnoughMemory:
            return named + " cannot be used: reading or writing it failed (status " +
                   std::to_string(status) + ").";
        default:
            return {};
    }
}

}  // namespace registry
