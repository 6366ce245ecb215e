// The temporary copies a save writes beside the file it replaces, and the removal of those that
// a killed save left behind.
//
// A save writes the new contents into a copy named ".~NAME.vantora-save.XXXXXX" (NAME the
// replaced file's name, XXXXXX six letters or digits as mkstemp makes them) and renames it over
// the file; the zip library, rewriting such a copy, writes its own copy of it, the same name
// followed by "." and six more, beside it and renames that over the copy. A process killed
// meanwhile leaves these copies behind for good, each as large as the document.
//
// The part "vantora-save" marks a copy as ours: people name their own files ".~NAME.backup" or
// ".~NAME.latest" too, and a name that merely looks like a copy is never taken for one.
//
// While its copy lives, a save holds a shared advisory lock (flock) on the folder. A save that
// can take that lock exclusively without waiting knows that no other save is writing into the
// folder, so every copy of NAME there is stale; it removes those whose names match exactly and
// that are regular files with a single link, owned by the user. Anything else (other files,
// symbolic or hard links, folders, other documents' copies, other users' files) is left alone.
// When another save holds the folder, nothing is removed: a later save does it.
//
// A name so long that its copies' names would not fit in the folder (a name of 227 bytes or
// more where names may have 255) gives its copies only its start, cut at the end of a
// character; the sweep then takes the copies of every file whose name starts so.
//
// The lock is on the folder rather than on each copy because the zip library replaces the copy
// with a new file while the save runs: a lock held on the first file would not cover the file
// that then bears its name. flock, not fcntl, because an fcntl lock goes as soon as the process
// closes any descriptor of the same file.
#pragma once

#include <string>
#include <string_view>

namespace sys {

// True when `entry`, a name in a folder, is the name of a save copy of the file `name` there:
// ".~" + name + ".vantora-save." + six letters or digits, optionally followed by "." and six
// more.
bool IsSaveCopyName(std::string_view entry, std::string_view name);

// The part of the file name `name` that its copies bear, in a folder whose names may have
// `longest` bytes: the whole name, or its start where a copy's name would be longer.
std::string CopyNamePart(const std::string& name, size_t longest);

// A save's hold on the folder it writes its copy into, from before the copy is made until after
// it has been renamed or removed.
class SaveCopyFolder {
  public:
    // Locks `folder` for a save of its file `name`, first removing that file's stale copies when
    // no other save holds the folder (those named by CopyNamePart). A folder that cannot be opened
    // or locked is neither swept nor held; the save goes on.
    SaveCopyFolder(const std::string& folder, const std::string& name);
    ~SaveCopyFolder();
    SaveCopyFolder(const SaveCopyFolder&) = delete;
    SaveCopyFolder& operator=(const SaveCopyFolder&) = delete;

    // The mkstemp template of a new copy: folder + "/.~" + the name's copy part +
    // ".vantora-save.XXXXXX".
    std::string CopyTemplate() const;

  private:
    std::string folder_, name_;
    int fd_ = -1;
};

}  // namespace sys
