#include "Common/DocumentSave.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "Common/FileNames.h"
#include "Common/HostAccess.h"
#include "platform/com/error.h"
#include "platform/sys/save_copies.h"
#include "platform/sys/sys.h"

namespace wiro {
namespace {

bool EndsWith(const std::string& name, const std::string& ext) {
    return name.size() >= ext.size() &&
           sys::AsciiLower(name.substr(name.size() - ext.size())) == ext;
}

// The document name a copy is named by: the name itself, or, where the name with a counter and
// the extension would be longer than the folder takes (a long mail subject in letters outside
// ASCII), its start, cut at the end of a character. The upload keeps the whole name; only the
// local copy's is shortened.
std::string CopyName(const std::string& sDocName, const std::string& ext, size_t longest) {
    const size_t room = ext.size() + 1 + 19;  // the extension, "_" and a counter's digits
    return sys::FileNameStart(sDocName, room, longest);
}

// Reserves a unique copy name in the private temporary folder, which `folder` holds from then
// until the save into it is done: the file is created there, empty, exclusively and with mode
// 0600, so that nobody else's file is ever overwritten and the saved copy keeps that mode. The
// names are tried in GetUniqueFileName's order; the exclusive create is the test, so a name
// taken by anything (a folder, a link that leads nowhere, a file made meanwhile) moves the
// counter on. What a killed save left under these names (an empty reservation, the copies of
// its save) goes first.
std::string ReserveCopy(std::optional<sys::SaveReservation>& folder, const std::string& sDocName,
                        const std::string& ext) {
    const std::string temp = GetTempFolder();
    if (temp.empty())
        com::Raise(com::kPathNotFound, "SaveDocumentForUpload",
                   "The temporary folder cannot be found.");
    const std::string name = CopyName(sDocName, ext, sys::LongestFileName(temp));
    folder.emplace(temp);
    std::string path = folder->Reserve(
        [&](long counter) { return UniqueFileNameCandidate(temp, name, ext, counter); });
    if (path.empty()) {
        int err = errno;
        com::Raise(err == ENOSPC   ? com::kDiskFull
                   : err == EACCES ? com::kPermissionDenied
                                   : com::kPathNotFound,
                   "SaveDocumentForUpload",
                   "Cannot create a copy in " + temp + ": " + std::strerror(err));
    }
    return path;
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

// The file a save has just written at `path`: the one the host hands over, with the digest of
// what it wrote, else (a host that tells nothing) the file at the path now, known by its
// identity from now on.
SavedFile Saved(const std::string& path, const std::shared_ptr<com::IUnknown>& saver) {
    if (auto report = com::Query<office::SaveReport>(saver)) {
        if (sys::HeldFile written = report->LastSavedFile()) {
            std::optional<sys::FileIdentity> identity = sys::IdentityOf(written.get());
            if (!identity)
                com::Raise(com::kPermissionDenied, "SaveDocumentForUpload",
                           "The saved file " + path + " cannot be read: " + std::strerror(errno));
            return {path, *identity, std::make_shared<const sys::HeldFile>(std::move(written)),
                    report->LastSavedDigest()};
        }
    }
    std::optional<sys::FileIdentity> identity = sys::IdentityOf(path);
    if (!identity) {
        int err = errno;
        com::Raise(err == ENOENT || err == ENOTDIR ? com::kFileNotFound : com::kPermissionDenied,
                   "SaveDocumentForUpload",
                   "The saved file " + path + " cannot be found: " + std::strerror(err));
    }
    return {path, *identity, nullptr, std::nullopt};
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
            if (is(".xlsm", {office::xlOpenXMLWorkbookMacroEnabled}))
                return ".xlsm";
            if (is(".xltm", {office::xlOpenXMLTemplateMacroEnabled}))
                return ".xltm";
            if (is(".xlsb", {office::xlExcel12}))
                return ".xlsb";
            if (is(".xlsx", {office::xlOpenXMLWorkbook}))
                return ".xlsx";
            if (is(".xlt", {office::xlTemplate, office::xlOpenXMLTemplate}))
                return ".xlt";
            return ".xls";
        }
        if (is(".xls", {office::xlWorkbookNormal, office::xlExcel8}))
            return ".xls";
        if (is(".xlt", {office::xlTemplate, office::xlOpenXMLTemplate}))
            return ".xlt";
        if (is(".xlsm", {office::xlOpenXMLWorkbookMacroEnabled}))
            return ".xlsm";
        if (is(".xltm", {office::xlOpenXMLTemplateMacroEnabled}))
            return ".xltm";
        if (is(".xlsb", {office::xlExcel12}))
            return ".xlsb";
        return ".xlsx";
    }
    if (sHostName == office::kOutlookName)
        return ".msg";
    return {};
}

SavedFile SaveDocumentForUpload(const std::shared_ptr<office::Application>& oApp,
                                const std::string& sDocName,
                                const std::shared_ptr<office::Inspector>& oInspector) {
    const HostDocuments& host = HostDocumentsOf(oApp);
    switch (host.kind) {
        case HostKind::Word:
        case HostKind::Excel:
        case HostKind::PowerPoint: {
            auto doc = host.Current(oApp);
            // A Word e-mail message is always saved as a copy, and the copy is what is uploaded.
            auto wordDoc = com::Query<office::WordDocument>(com::AsUnknown(doc));
            const bool mail = wordDoc && wordDoc->Kind() == office::wdDocumentEmail;
            if (!mail && SavesInPlace(doc->Path(), GetSpecialFolderPath(CSIDL_INTERNET_CACHE))) {
                doc->Save();
                return Saved(doc->FullName(), com::AsUnknown(doc));
            }
            auto workbook = com::Query<office::Workbook>(com::AsUnknown(doc));
            const int32_t format = workbook ? workbook->FileFormat() : 0;
            std::optional<sys::SaveReservation> folder;
            const std::string path =
                ReserveCopy(folder, sDocName,
                            CopyExtension(oApp->Name(), HostVersion(oApp), doc->Name(), format));
            SaveInto(path, [&] { host.SaveCopy(doc, path); });
            return Saved(mail ? path : doc->FullName(), com::AsUnknown(doc));
        }
        case HostKind::Outlook: {
            if (!oInspector)
                com::Raise(com::kObjectVariableNotSet);
            auto mail = com::Query<office::MailItem>(com::AsUnknown(oInspector->CurrentItem()));
            if (!mail)
                com::Raise(com::kTypeMismatch);
            std::optional<sys::SaveReservation> folder;
            const std::string path = ReserveCopy(folder, sDocName, host.oldSuffix);
            SaveInto(path, [&] { mail->SaveAs(path); });
            return Saved(path, com::AsUnknown(mail));
        }
        default:
            return {};
    }
}

std::string GetDocumentName(const std::shared_ptr<office::Application>& oApp,
                            const std::shared_ptr<office::Inspector>& oInspector,
                            bool bReplaceIllegalChars) {
    const HostDocuments& host = HostDocumentsOf(oApp);
    std::string name;
    switch (host.kind) {
        case HostKind::Word:
            if (!g_oWordDoc)
                g_oWordDoc = AsWord(oApp)->ActiveDocument();
            [[fallthrough]];
        case HostKind::Excel:
        case HostKind::PowerPoint:
            name = host.Current(oApp)->Name();
            break;
        case HostKind::Outlook: {
            if (!oInspector)
                com::Raise(com::kObjectVariableNotSet);
            auto item = oInspector->CurrentItem();
            if (!item)
                com::Raise(com::kObjectVariableNotSet);
            name = item->Subject();
            break;
        }
        default:
            return {};
    }
    const std::string old = host.oldSuffix;
    if (EndsWith(name, old))
        name.erase(name.size() - old.size());
    if (host.kind == HostKind::Outlook && bReplaceIllegalChars) {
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
