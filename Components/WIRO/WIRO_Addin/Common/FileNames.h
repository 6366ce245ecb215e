// Local file names and folders: unique names, extensions, GUID texts, the temporary and
// special folders. Folder texts end with the path separator.
#pragma once

#include <cstdint>
#include <string>

namespace wiro {

// The first path of the form folder + name + extension (or folder + name without its
// extension + "_1" + extension, "_2", ...) that is not taken yet: any entry of the folder
// (a file, a folder, a symbolic link even when it leads nowhere) takes a name. Only
// existence is tested; nothing is created.
std::string GetUniqueFileName(const std::string& sFolder, const std::string& sFileName,
                              const std::string& sExtension);
// The candidate that GetUniqueFileName tries with `counter`: 0 gives folder + name +
// extension, n > 0 folder + name without its extension + "_n" + extension.
std::string UniqueFileNameCandidate(const std::string& sFolder, const std::string& sFileName,
                                    const std::string& sExtension, long counter);

// "." and what follows the last dot of the file name ("/a.b/README" gives ".README": with
// no dot the whole name follows the dot). Folders above the file name are not looked at.
std::string GetFileExtension(const std::string& sPath);

// The name without its last dot and what follows; unchanged when it has no dot.
std::string StripFileExtension(const std::string& sName);

// The name unchanged when its file name already contains the extension (letter case
// ignored), else the name followed by the extension.
std::string AppendExtensionIfMissing(const std::string& sName, const std::string& sExtension);

// A new GUID as 32 upper-case hexadecimal digits; "" when none can be made.
std::string CreateGUIDString();

// The user's private temporary folder; "" when it cannot be had.
std::string GetTempFolder();
// The same folder in its long form (links resolved); "" when it cannot be had.
std::string GetLongTempFolder();

// Special folder ids.
enum SpecialFolderId : int32_t {
    CSIDL_PERSONAL = 0x05,
    CSIDL_APPDATA = 0x1A,
    CSIDL_LOCAL_APPDATA = 0x1C,
    CSIDL_INTERNET_CACHE = 0x20,
};
// The path of a special folder, trimmed of blanks; "" for a folder this platform does not
// have (there is no browser cache folder here) and on any error.
std::string GetSpecialFolderPath(int32_t lFolderID);

}  // namespace wiro
