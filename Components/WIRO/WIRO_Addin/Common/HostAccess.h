// Which Office host the add-in runs in, the host's version, and the host's documents.
//
// Every routine takes the host application as the connection class handed it. The host is
// told by its Name, compared exactly: "Microsoft Excel", "Microsoft Word", "Microsoft
// PowerPoint", "Outlook"; any other name is a host without documents. What differs between the
// hosts that hold documents (the current document, how many are open, the old name suffix, how
// a copy is saved) stands in one record per host, chosen once by HostDocumentsOf.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/office/host.h"

namespace wiro {

// The Word document the add-in works on (Word only); the Word connection class keeps it
// current.
extern std::shared_ptr<office::WordDocument> g_oWordDoc;

// The hosts, as their Name tells them.
enum class HostKind { Excel, Word, PowerPoint, Outlook, Other };
HostKind HostOf(const std::shared_ptr<office::Application>& oApp);

// The host's version: the number at the start of its Version text, read as a decimal number
// after any leading blanks. "11.5" counts as above 11, "16.0.1234" is 16, and a text that
// starts with no number gives 0.
double HostVersion(std::string_view versionText);
double HostVersion(const std::shared_ptr<office::Application>& oApp);

// The host application as one host's interface; raises 438 when the object is not that host.
std::shared_ptr<office::WordApplication> AsWord(const std::shared_ptr<office::Application>& oApp);
std::shared_ptr<office::ExcelApplication> AsExcel(const std::shared_ptr<office::Application>& oApp);
std::shared_ptr<office::PowerPointApplication> AsPowerPoint(
    const std::shared_ptr<office::Application>& oApp);
std::shared_ptr<office::OutlookApplication> AsOutlook(
    const std::shared_ptr<office::Application>& oApp);

// The built-in command-bar controls the add-in finds by id: the File menu, and New on it.
inline constexpr int32_t kFileMenuControlId = 30002;
inline constexpr int32_t kFileNewControlId = 18;

// What one host does with its documents.
struct HostDocuments {
    HostKind kind;
    // The extension the host's documents had before the XML formats (".doc", ".xls", ".ppt";
    // Outlook's saved mail ".msg"): the dialogs show a name without it.
    const char* oldSuffix;
    // How many documents are open; Outlook always has its mail item, other hosts none.
    int32_t (*OpenCount)(const std::shared_ptr<office::Application>& oApp);
    // The current document (Word: g_oWordDoc, 91 when it is not set); null for Outlook and
    // other hosts.
    std::shared_ptr<office::Document> (*Current)(const std::shared_ptr<office::Application>& oApp);
    // Saves the document as a copy at `path` in the host's format for the name's extension.
    void (*SaveCopy)(const std::shared_ptr<office::Document>& doc, const std::string& path);
};
const HostDocuments& HostDocumentsOf(const std::shared_ptr<office::Application>& oApp);

// Word's file format for a path: 12 for ".docx", 13 for ".docm", 0 for anything else.
int32_t GetWordSaveFormat(const std::string& sPath);

}  // namespace wiro
