#include "Common/SavedFileCopy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Common/FileNames.h"
#include "platform/com/error.h"

namespace wiro {
namespace {

[[noreturn]] void RaiseCopyError(int err, const std::string& source, const std::string& what) {
    com::Raise(err == ENOENT || err == ENOTDIR ? com::kFileNotFound
               : err == ENOSPC                 ? com::kDiskFull
                                               : com::kPermissionDenied,
               source, what + ": " + std::strerror(err));
}

}  // namespace

SavedFileCopy::SavedFileCopy(int from, const std::string& name, const std::string& source)
    : name_(name), source_(source) {
    const std::string temp = GetTempFolder();
    if (temp.empty())
        com::Raise(com::kPathNotFound, source, "The temporary folder cannot be found.");
    folder_ = temp.substr(0, temp.size() - 1);
    // Held before the copy is made, so that no other save's sweep takes it for stale.
    hold_.emplace(folder_, name_);
    std::string path = hold_->CopyTemplate();
    file_ = sys::HeldFile(mkostemp(path.data(), O_CLOEXEC));
    if (!file_)
        RaiseCopyError(errno, source, "Cannot create a copy in " + folder_);
    if (!sys::CopyOpenFile(from, file_.get())) {
        const int err = errno;
        unlink(path.c_str());
        RaiseCopyError(err, source, "Cannot copy " + name_ + " to " + path);
    }
    path_ = path;
}

SavedFileCopy::~SavedFileCopy() {
    if (!path_.empty())
        unlink(path_.c_str());
}

sys::HeldFile SavedFileCopy::Reader() const {
    sys::HeldFile reader = file_.Duplicate();
    if (!reader)
        RaiseCopyError(errno, source_, "The copy of " + name_ + " cannot be read");
    return reader;
}

void SavedFileCopy::HandOver(const std::function<void(const std::string& path)>& take) {
    if (path_.empty())
        com::Raise(com::kFileNotFound, source_, "The copy of " + name_ + " was handed over.");
    // A folder named as a copy is, which the folder's hold keeps from other saves' sweeps while
    // this process lives, and which a later save removes when the process was killed meanwhile.
    std::string folder = hold_->CopyTemplate();
    if (!mkdtemp(folder.data()))
        RaiseCopyError(errno, source_, "Cannot create a folder in " + folder_);
    const std::string named = folder + "/" + name_;
    if (rename(path_.c_str(), named.c_str()) != 0) {
        const int err = errno;
        rmdir(folder.c_str());
        RaiseCopyError(err, source_, "Cannot name the copy of " + name_ + " " + named);
    }
    path_.clear();
    struct Gone {
        const std::string &file, &folder;
        ~Gone() {
            unlink(file.c_str());
            rmdir(folder.c_str());
        }
    } gone{named, folder};
    take(named);
}

}  // namespace wiro
