/*
 * Tells the host from its Name and its version text, and gives typed views of the host object.
 * HostDocumentsOf picks one of five fixed records, each holding function pointers for counting
 * documents, finding the current one and saving a copy. Word's record reads the global g_oWordDoc
 * rather than asking the host, so that global must be set before Word's Current is called. The two
 * hosts without documents share stub functions.
 */
#include "Common/HostAccess.h"

#include <charconv>

#include "Common/FileNames.h"
#include "platform/com/error.h"
#include "platform/sys/sys.h"

namespace wiro {

std::shared_ptr<office::WordDocument> g_oWordDoc;

namespace {

template <class I>
std::shared_ptr<I> As(const std::shared_ptr<office::Application>& oApp) {
    if (!oApp)
        com::Raise(com::kObjectVariableNotSet);
    auto typed = com::Query<I>(com::AsUnknown(oApp));
    if (!typed)
        com::Raise(com::kMethodNotSupported);
    return typed;
}

// These stubs serve Outlook and unknown hosts: no documents to count, no current document, and a
// save that does nothing.
int32_t NoDocuments(const std::shared_ptr<office::Application>&) {
    return 0;
}
std::shared_ptr<office::Document> NoCurrent(const std::shared_ptr<office::Application>&) {
    return nullptr;
}
void NoCopy(const std::shared_ptr<office::Document>&, const std::string&) {}

const HostDocuments kWord{
    HostKind::Word, ".doc", [](const auto& oApp) { return AsWord(oApp)->Documents()->Count(); },
    [](const auto&) -> std::shared_ptr<office::Document> {
        if (!g_oWordDoc)
            com::Raise(com::kObjectVariableNotSet);
        return g_oWordDoc;
    },
    [](const auto& doc, const std::string& path) { doc->SaveAs(path, GetWordSaveFormat(path)); }};
const HostDocuments kExcel{HostKind::Excel, ".xls",
                           [](const auto& oApp) { return AsExcel(oApp)->Workbooks()->Count(); },
                           [](const auto& oApp) -> std::shared_ptr<office::Document> {
                               return AsExcel(oApp)->ActiveWorkbook();
                           },
                           // Excel takes the format from the name's extension.
                           [](const auto& doc, const std::string& path) { doc->SaveAs(path); }};
const HostDocuments kPowerPoint{
    HostKind::PowerPoint, ".ppt",
    [](const auto& oApp) { return AsPowerPoint(oApp)->Presentations()->Count(); },
    [](const auto& oApp) -> std::shared_ptr<office::Document> {
        return AsPowerPoint(oApp)->ActivePresentation();
    },
    [](const auto& doc, const std::string& path) { doc->SaveAs(path, office::ppSaveAsDefault); }};
// Outlook's mail item is no document: it is saved through its inspector.
const HostDocuments kOutlook{HostKind::Outlook, ".msg", [](const auto&) { return 1; }, NoCurrent,
                             NoCopy};
const HostDocuments kOther{HostKind::Other, "", NoDocuments, NoCurrent, NoCopy};

}  // namespace

HostKind HostOf(const std::shared_ptr<office::Application>& oApp) {
    if (!oApp)
        com::Raise(com::kObjectVariableNotSet);
    // Names are compared exactly, letter case included; any other name, even a close one, gives
    // Other.
    const std::string name = oApp->Name();
    if (name == office::kExcelName)
        return HostKind::Excel;
    if (name == office::kWordName)
        return HostKind::Word;
    if (name == office::kPowerPointName)
        return HostKind::PowerPoint;
    if (name == office::kOutlookName)
        return HostKind::Outlook;
    return HostKind::Other;
}

double HostVersion(std::string_view versionText) {
    // Only spaces are skipped; a leading tab makes the parse fail, which gives 0.
    const size_t start = versionText.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return 0;
    double version = 0;
    const char* first = versionText.data() + start;
    const char* last = versionText.data() + versionText.size();
    // The fixed format reads "16.0.1234" up to its second dot and gives 16.0; "abc", or a leading
    // sign, fails and gives 0.
    if (std::from_chars(first, last, version, std::chars_format::fixed).ec != std::errc())
        return 0;
    return version;
}

double HostVersion(const std::shared_ptr<office::Application>& oApp) {
    if (!oApp)
        com::Raise(com::kObjectVariableNotSet);
    return HostVersion(oApp->Version());
}

std::shared_ptr<office::WordApplication> AsWord(const std::shared_ptr<office::Application>& oApp) {
    return As<office::WordApplication>(oApp);
}
std::shared_ptr<office::ExcelApplication> AsExcel(
    const std::shared_ptr<office::Application>& oApp) {
    return As<office::ExcelApplication>(oApp);
}
std::shared_ptr<office::PowerPointApplication> AsPowerPoint(
    const std::shared_ptr<office::Application>& oApp) {
    return As<office::PowerPointApplication>(oApp);
}
std::shared_ptr<office::OutlookApplication> AsOutlook(
    const std::shared_ptr<office::Application>& oApp) {
    return As<office::OutlookApplication>(oApp);
}

// The records are namespace-scope constants, so the returned reference stays valid for the
// library's whole life.
const HostDocuments& HostDocumentsOf(const std::shared_ptr<office::Application>& oApp) {
    switch (HostOf(oApp)) {
        case HostKind::Word:
            return kWord;
        case HostKind::Excel:
            return kExcel;
        case HostKind::PowerPoint:
            return kPowerPoint;
        case HostKind::Outlook:
            return kOutlook;
        default:
            return kOther;
    }
}

int32_t GetWordSaveFormat(const std::string& sPath) {
    // The extension is lowered first, so ".DOCX" also gives the XML format; other extensions such
    // as ".dotx" fall to the binary format.
    const std::string ext = sys::AsciiLower(GetFileExtension(sPath));
    if (ext == ".docx")
        return office::wdFormatXMLDocument;
    if (ext == ".docm")
        return office::wdFormatXMLDocumentMacroEnabled;
    return office::wdFormatDocument;
}

}  // namespace wiro
