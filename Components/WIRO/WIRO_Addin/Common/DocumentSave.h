// Saving the open document (or Outlook mail item) as a file to upload, and its name.
//
// A Word, Excel or PowerPoint document that lives in an ordinary folder is saved where it
// is; a new one, one opened from the browser cache and a Word e-mail message are saved as a
// copy under a unique name in the user's private temporary folder, which is the open
// document from then on. An Outlook mail item is saved as a ".msg" copy there. A name longer
// than the folder's names may be names its copy by its start (the upload keeps the whole name).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/office/host.h"
#include "platform/sys/digest.h"
#include "platform/sys/sys.h"

namespace wiro {

// The file a save wrote for upload: its full path, as the document names it (a document opened
// through a symbolic link keeps the link's path, and the save writes the file the link leads
// to), and the file itself. A host that tells what its save wrote hands that file over, held
// open: the upload and the team's mail read it through `File`, never whatever stands at the
// path later; and it tells the digest of the bytes it wrote, which what the upload sends must
// have, so that nothing another program writes into the file since is recorded. From a host
// that tells nothing, `File` holds nothing and the file is known by the identity of the file
// found at the path just after the save.
struct SavedFile {
    std::string Path;  // empty for a host without documents
    sys::FileIdentity Identity;
    std::shared_ptr<const sys::HeldFile> File;
    std::optional<sys::Digest> Digest;
};

// Saves the current document for upload and answers the file it wrote (no path for a host
// without documents). `sDocName` is the name GetDocumentName gives with replacement on;
// `oInspector` is the mail inspector in Outlook. Host errors (a refused save, a read-only
// folder, a full disk) reach the caller, and so does a saved file that cannot be found. A copy
// is reserved under the first free name of its series (Name.ext, Name_1.ext, ...); what saves
// killed earlier left under the names of that series goes first (see sys::SaveReservation).
SavedFile SaveDocumentForUpload(const std::shared_ptr<office::Application>& oApp,
                                const std::string& sDocName,
                                const std::shared_ptr<office::Inspector>& oInspector);

// The document's name as the dialogs show and upload it: Word's without a trailing ".doc",
// Excel's without ".xls", PowerPoint's without ".ppt", Outlook's the mail subject without
// ".msg". In Outlook, with `bReplaceIllegalChars`, each of : * " ? < > | \ / and every
// control character becomes a blank, and a subject that leaves no name becomes "Untitled".
std::string GetDocumentName(const std::shared_ptr<office::Application>& oApp,
                            const std::shared_ptr<office::Inspector>& oInspector,
                            bool bReplaceIllegalChars);

// The rules behind SaveDocumentForUpload, for the callers that need them alone.
// True when a document whose folder is `sDocPath` is saved where it is: it has a folder,
// and that folder is not inside the browser cache (an empty cache folder matches nothing).
bool SavesInPlace(const std::string& sDocPath, const std::string& sCacheFolder);
// The extension of a copy: by host, the host's version number, the document's current name
// and (Excel) its file format.
std::string CopyExtension(const std::string& sHostName, double dVersion, const std::string& sName,
                          int32_t lFileFormat);

}  // namespace wiro
