#include "Common/DocumentSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Common/DocumentProperties.h"
#include "Common/FileNames.h"
#include "platform/com/error.h"
#include "platform/sys/sys.h"

namespace wiro {
namespace {

bool EndsWith(const std::string& name, const std::string& ext) {
    return name.size() >= ext.size() &&
           sys::AsciiLower(name.substr(name.size() - ext.size())) == ext;
}

// Reserves a unique copy name in the private temporary folder: the file is created there,
// empty, exclusively and with mode 0600, so that nobody else's file is ever overwritten and
// the saved copy keeps that mode. The names are tried in GetUniqueFileName's order; the
// exclusive create is the test, so a name taken by anything (a folder, a link that leads
// nowhere, a file made meanwhile) moves the counter on.
std::string ReserveCopy(const std::string& sDocName, const std::string& ext) {
    const std::string folder = GetTempFolder();
    if (folder.empty())
        com::Raise(com::kPathNotFound, "SaveDocumentForUpload",
                   "The temporary folder cannot be found.");
    for (long counter = 0;; ++counter) {
        std::string path = UniqueFileNameCandidate(folder, sDocName, ext, counter);
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            return path;
        }
        if (errno == EEXIST)
            continue;
        int err = errno;
        com::Raise(err == ENOSPC   ? com::kDiskFull
                   : err == EACCES ? com::kPermissionDenied
                                   : com::kPathNotFound,
                   "SaveDocumentForUpload", "Cannot create " + path + ": " + std::strerror(err));
    }
}

// Saves into a reserved copy; when the save fails, the empty reservation goes again.
template <class F>
void SaveInto(const std::string& path, F&& save) {
    try {
        save();
    } catch (...) {
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && st.st_size == 0)
            unlink(path.c_str());
        throw;
    }
}

}  // namespace

bool SavesInPlace(const std::string& sDocPath, const std::string& sCacheFolder) {
    if (sDocPath.empty())
        return false;
    return sCacheFolder.empty() || sDocPath.find(sCacheFolder) == std::string::npos;
}

std::string CopyExtension(const std::string& sHostName, double dVersion, const std::string& sName,
                          int32_t lFileFormat) {
    const bool old = dVersion <= 11;
    if (sHostName == office::kWordName) {
        if (old)
            return EndsWith(sName, ".docm") ? ".docm" : EndsWith(sName, ".docx") ? ".docx" : ".doc";
        return EndsWith(sName, ".doc") ? ".doc" : EndsWith(sName, ".docm") ? ".docm" : ".docx";
    }
    if (sHostName == office::kPowerPointName) {
        if (old)
            return EndsWith(sName, ".pptm") ? ".pptm" : EndsWith(sName, ".pptx") ? ".pptx" : ".ppt";
        return EndsWith(sName, ".ppt") ? ".ppt" : EndsWith(sName, ".pptm") ? ".pptm" : ".pptx";
    }
    if (sHostName == office::kExcelName) {
        auto is = [&](const char* ext, std::initializer_list<int32_t> formats) {
            return EndsWith(sName, ext) ||
                   std::find(formats.begin(), formats.end(), lFileFormat) != formats.end();
        };
        if (old) {
            if (is(".xlsm", {52}))
                return ".xlsm";
            if (is(".xltm", {53}))
                return ".xltm";
            if (is(".xlsb", {50}))
                return ".xlsb";
            if (is(".xlsx", {51}))
                return ".xlsx";
            if (is(".xlt", {17, 54}))
                return ".xlt";
            return ".xls";
        }
        if (is(".xls", {-4143, 56}))
            return ".xls";
        if (is(".xlt", {17, 54}))
            return ".xlt";
        if (is(".xlsm", {52}))
            return ".xlsm";
        if (is(".xltm", {53}))
            return ".xltm";
        if (is(".xlsb", {50}))
            return ".xlsb";
        return ".xlsx";
    }
    if (sHostName == office::kOutlookName)
        return ".msg";
    return {};
}

int32_t GetWordSaveFormat(const std::string& sPath) {
    const std::string ext = sys::AsciiLower(GetFileExtension(sPath));
    if (ext == ".docx")
        return office::wdFormatXMLDocument;
    if (ext == ".docm")
        return office::wdFormatXMLDocumentMacroEnabled;
    return office::wdFormatDocument;
}

com::Variant SaveDocumentForUpload(const std::shared_ptr<office::Application>& oApp,
                                   const std::string& sDocName,
                                   const std::shared_ptr<office::Inspector>& oInspector) {
    const std::string cache = GetSpecialFolderPath(CSIDL_INTERNET_CACHE);
    const HostKind host = HostOf(oApp);
    const std::string hostName = oApp->Name();
    switch (host) {
        case HostKind::Word: {
            if (!g_oWordDoc)
                com::Raise(com::kObjectVariableNotSet);
            auto doc = g_oWordDoc;
            const bool mail = doc->Kind() == office::wdDocumentEmail;
            if (!mail && SavesInPlace(doc->Path(), cache)) {
                doc->Save();
                return doc->FullName();
            }
            const std::string path =
                ReserveCopy(sDocName, CopyExtension(hostName, HostVersion(oApp), doc->Name(), 0));
            SaveInto(path, [&] { doc->SaveAs(path, GetWordSaveFormat(path)); });
            return mail ? path : doc->FullName();
        }
        case HostKind::Excel:
        case HostKind::PowerPoint: {
            std::shared_ptr<office::Workbook> workbook;
            std::shared_ptr<office::Document> doc;
            if (host == HostKind::Excel)
                doc = workbook = AsExcel(oApp)->ActiveWorkbook();
            else
                doc = AsPowerPoint(oApp)->ActivePresentation();
            if (SavesInPlace(doc->Path(), cache)) {
                doc->Save();
                return doc->FullName();
            }
            const int32_t format = workbook ? workbook->FileFormat() : 0;
            const std::string path = ReserveCopy(
                sDocName, CopyExtension(hostName, HostVersion(oApp), doc->Name(), format));
            if (host == HostKind::Excel)
                SaveInto(path, [&] { doc->SaveAs(path); });
            else
                SaveInto(path, [&] { doc->SaveAs(path, office::ppSaveAsDefault); });
            return doc->FullName();
        }
        case HostKind::Outlook: {
            if (!oInspector)
                com::Raise(com::kObjectVariableNotSet);
            auto mail = com::Query<office::MailItem>(com::AsUnknown(oInspector->CurrentItem()));
            if (!mail)
                com::Raise(com::kTypeMismatch);
            const std::string path = ReserveCopy(sDocName, ".msg");
            SaveInto(path, [&] { mail->SaveAs(path); });
            return path;
        }
        default:
            return com::Variant();
    }
}

std::string GetDocumentName(const std::shared_ptr<office::Application>& oApp,
                            const std::shared_ptr<office::Inspector>& oInspector,
                            bool bReplaceIllegalChars) {
    std::string name, old;
    const HostKind host = HostOf(oApp);
    switch (host) {
        case HostKind::Word:
            if (!g_oWordDoc)
                g_oWordDoc = AsWord(oApp)->ActiveDocument();
            name = g_oWordDoc->Name();
            old = ".doc";
            break;
        case HostKind::Excel:
            name = AsExcel(oApp)->ActiveWorkbook()->Name();
            old = ".xls";
            break;
        case HostKind::PowerPoint:
            name = AsPowerPoint(oApp)->ActivePresentation()->Name();
            old = ".ppt";
            break;
        case HostKind::Outlook: {
            if (!oInspector)
                com::Raise(com::kObjectVariableNotSet);
            auto item = oInspector->CurrentItem();
            if (!item)
                com::Raise(com::kObjectVariableNotSet);
            name = item->Subject();
            old = ".msg";
            break;
        }
        default:
            return {};
    }
    if (EndsWith(name, old))
        name.erase(name.size() - old.size());
    if (host == HostKind::Outlook && bReplaceIllegalChars) {
        for (char c : std::string(":*\"?<>|\\/"))
            std::replace(name.begin(), name.end(), c, ' ');
        // Control characters cannot stand in a file name either.
        for (auto& c : name)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                c = ' ';
        // A subject that leaves no name would give a hidden ".msg" file.
        if (name.find_first_not_of(' ') == std::string::npos)
            name = "Untitled";
    }
    return name;
}

}  // namespace wiro
