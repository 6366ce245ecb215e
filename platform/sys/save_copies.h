// The temporary copies a save writes beside the file it replaces, the names reserved for the
// new files a save makes, and the removal of what a killed save left behind.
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
// A copy that must bear its file's own name (the copy a mail attaches) is put alone in a folder
// named as a copy is, made by mkdtemp. The sweep removes such a folder of the user's when it
// holds nothing but one file of the user's, with a single link, whose name starts with the
// folder's name part, or when it holds nothing (a process killed before it named the copy
// there, or after the copy went but before the folder did); any other folder of that name stays
// whole.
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

#include <functional>
#include <string>
#include <string_view>

namespace sys {

// True when `entry`, a name in a folder, is the name of a save copy of the file `name` there:
// ".~" + name + ".vantora-save." + six letters or digits, optionally followed by "." and six
// more.
bool IsSaveCopyName(std::string_view entry, std::string_view name);

// True when `entry` is the name of a save copy of any file: IsSaveCopyName of some name.
bool IsAnySaveCopyName(std::string_view entry);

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

// A new file reserved for a save in a folder, and the save's hold on that folder (shared, as
// SaveCopyFolder holds it) from before the name is taken until the save is done: a save that
// writes into the reserved file while this lives keeps it from every other save's sweep.
//
// Names are reserved in the caller's order (Plan.msg, Plan_1.msg, ...), the first that is free,
// so a save killed after its reservation leaves its empty reserved file and its copies under a
// name that later saves pass over. When no other save holds the folder, the reservation first
// looks at the names it would try, up to the first free one: an empty file among them (a
// regular file of the user's with a single link and no bytes, which a save that lived would
// have filled) goes, its name free again. And since the folder is the saves' own and no save
// holds it, every save copy there is stale, whatever file it was a copy of (one left at
// Plan_42.msg after the names before it were deleted too): each goes, as SaveCopyFolder's sweep
// takes them. Files with content stay, whatever their names.
class SaveReservation {
  public:
    // Holds `folder`; a folder that cannot be opened or locked is neither swept nor held.
    explicit SaveReservation(const std::string& folder);
    ~SaveReservation();
    SaveReservation(const SaveReservation&) = delete;
    SaveReservation& operator=(const SaveReservation&) = delete;

    // Creates the first of `candidate(0)`, `candidate(1)`, ... (paths in the folder) that is
    // free: empty, exclusively and with mode 0600, so that nobody else's file is ever
    // overwritten. A name taken by anything (a file, a folder, a link that leads nowhere) moves
    // the counter on. Answers the path; empty (errno says why) when a name cannot be created
    // for another reason than being taken.
    std::string Reserve(const std::function<std::string(long)>& candidate);

  private:
    std::string folder_;
    int fd_ = -1;
    bool exclusive_ = false;
};

}  // namespace sys
