#include "Common/SavedFileCopy.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Common/FileNames.h"
#include "Common/FileUpload.h"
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

SavedFileCopy::SavedFileCopy(const SavedFile& saved, const std::string& source,
                             const std::string& afterwards) {
    const int fd = upload::OpenSavedFile(saved.Path, saved.Identity, source, afterwards);
    if (fd < 0)
        RaiseCopyError(errno, source, "The saved file " + saved.Path + " cannot be read");
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    const std::string temp = GetTempFolder();
    if (temp.empty())
        com::Raise(com::kPathNotFound, source, "The temporary folder cannot be found.");
    std::string folder = temp + "copy-XXXXXX";
    if (!mkdtemp(folder.data()))
        RaiseCopyError(errno, source, "Cannot create a folder in " + temp);
    folder_ = folder;
    const std::string name = saved.Path.substr(saved.Path.rfind('/') + 1);
    const std::string path = folder_ + "/" + name;
    if (!upload::CopyOpenFile(fd, path)) {
        const int err = errno;
        unlink(path.c_str());
        rmdir(folder_.c_str());
        RaiseCopyError(err, source, "Cannot copy " + saved.Path + " to " + path);
    }
    path_ = path;
}

SavedFileCopy::~SavedFileCopy() {
    unlink(path_.c_str());
    rmdir(folder_.c_str());
}

}  // namespace wiro
