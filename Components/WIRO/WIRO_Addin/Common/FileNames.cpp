/*
 * Builds unique file names by trying candidates until one names nothing, splits and joins
 * extensions on the text after the last '/', and wraps the system's temporary, special-folder and
 * GUID queries so that any failure yields "". GetUniqueFileName relies on UniqueFileNameCandidate,
 * which relies on StripFileExtension and AppendExtensionIfMissing.
 */
#include "Common/FileNames.h"

#include <algorithm>

#include "platform/com/guid.h"
#include "platform/sys/sys.h"

namespace wiro {
namespace {

// Where the file name starts: after the last separator.
size_t FileNameStart(const std::string& path) {
    // For "/a/b.txt" the last '/' is at 2, so the name starts at 3; a path with no '/' starts at
    // 0.
    auto slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

std::string TrimBlanks(const std::string& s) {
    auto b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    // Only spaces are trimmed: "  ab " has b = 2 and last = 3, giving substr(2, 2) = "ab".
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

}  // namespace

std::string UniqueFileNameCandidate(const std::string& sFolder, const std::string& sFileName,
                                    const std::string& sExtension, long counter) {
    if (counter == 0)
        return AppendExtensionIfMissing(sFolder + sFileName, sExtension);
    // Only counters above zero drop the name's last extension: "r.doc", ".doc", 2 gives folder +
    // "r_2.doc".
    return AppendExtensionIfMissing(
        sFolder + StripFileExtension(sFileName) + "_" + std::to_string(counter), sExtension);
}

std::string GetUniqueFileName(const std::string& sFolder, const std::string& sFileName,
                              const std::string& sExtension) {
    // No upper bound: the loop ends only when PathTaken reports a candidate free.
    for (long counter = 0;; ++counter) {
        std::string candidate = UniqueFileNameCandidate(sFolder, sFileName, sExtension, counter);
        if (!sys::PathTaken(candidate))
            return candidate;
    }
}

std::string GetFileExtension(const std::string& sPath) {
    const std::string name = sPath.substr(FileNameStart(sPath));
    auto dot = name.rfind('.');
    return "." + (dot == std::string::npos ? name : name.substr(dot + 1));
}

std::string StripFileExtension(const std::string& sName) {
    auto dot = sName.rfind('.');
    return dot == std::string::npos ? sName : sName.substr(0, dot);
}

std::string AppendExtensionIfMissing(const std::string& sName, const std::string& sExtension) {
    const std::string name = sys::AsciiLower(sName.substr(FileNameStart(sName)));
    // The extension may match anywhere in the file name, so "a.doc.bak" with ".doc" is returned
    // unchanged.
    if (name.rfind(sys::AsciiLower(sExtension)) != std::string::npos)
        return sName;
    return sName + sExtension;
}

std::string CreateGUIDString() {
    try {
        return com::GUID::New().ToHex();
    } catch (...) {
        return {};
    }
}

std::string GetTempFolder() {
    try {
        return sys::TempFolder();
    } catch (...) {
        return {};
    }
}

std::string GetLongTempFolder() {
    try {
        std::string temp = sys::TempFolder();
        if (temp.empty())
            return {};
        std::string longForm = sys::LongPathName(temp);
        // An empty long form is returned as "" rather than "/".
        if (!longForm.empty() && longForm.back() != '/')
            longForm += '/';
        return longForm;
    } catch (...) {
        return {};
    }
}

std::string GetSpecialFolderPath(int32_t lFolderID) {
    try {
        std::string path;
        switch (lFolderID) {
            case CSIDL_APPDATA:
                path = sys::SpecialFolderPath(sys::SpecialFolder::AppData);
                break;
            case CSIDL_LOCAL_APPDATA:
                path = sys::SpecialFolderPath(sys::SpecialFolder::LocalAppData);
                break;
            case CSIDL_PERSONAL:
                path = sys::SpecialFolderPath(sys::SpecialFolder::Personal);
                break;
            default:
                // Any other id, CSIDL_INTERNET_CACHE included, gives "" without asking the system.
                return {};
        }
        path = TrimBlanks(path);
        auto nul = path.find('\0');
        // Trimming happens first, then the text is cut at the first NUL.
        return nul == std::string::npos ? path : path.substr(0, nul);
    } catch (...) {
        return {};
    }
}

}  // namespace wiro
