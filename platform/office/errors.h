// Error numbers the simulated hosts raise, and the raising of file errors.
#pragma once

#include <cstdint>
#include <string>

namespace office {

enum HostError : int32_t {
    kNoDocumentOpen = 4248,  // Word: "This command is not available because no document is open."
    kCannotRunMacro = 1004,  // a macro the open documents do not hold
    kCorruptFile = 5792,     // not a valid package, a malformed part, an unknown property type
    kFileAccessError = 75,   // "Path/File access error"
    kDocumentNeverSaved = 4198,  // Save of a document that has no file yet
    // "Command failed": a save into a file whose format cannot keep the document's custom
    // properties, refused before anything is written
    kFormatWithoutProperties = 4198,
    // "Command failed": a save as a kind of file that is not made here (a new binary workbook),
    // refused before anything is written
    kCannotMakeFormat = 4198,
};

// Raises the run-time error that matches an errno of a file operation on `path`:
// ENOSPC/EDQUOT/EFBIG 61 (disk full), EACCES/EPERM/EROFS 70 (permission denied),
// ENOENT/ENOTDIR 76 (path not found), anything else 75.
[[noreturn]] void RaiseFileError(int err, const std::string& what, const std::string& path,
                                 const std::string& source);

// The whole file at `path`; a failure raises as RaiseFileError with `what`.
std::string ReadFileOrRaise(const std::string& path, const std::string& what,
                            const std::string& source);

}  // namespace office
