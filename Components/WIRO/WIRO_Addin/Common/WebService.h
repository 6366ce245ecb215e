// WebService: the add-ins' one conversation with the project server.
//
// ExecuteASPWebService sends one operation of the web-service page by GET or form POST and
// answers text or an XML document; ExecuteASPWebServiceBinary answers the body as a binary
// stream; ExecuteASPWSUploadFile posts a saved document to the upload handler. Every failure
// (transport, HTTP status, or an error element in the server's answer) is raised as a
// com::Error carrying the number, source and description the callers show and compare.
//
// Before the first text or XML request of the process succeeds, each ExecuteASPWebService
// first makes the access-log request (UpdateUserLog). Its success is the login flag: this
// library's own, and the one the Excel add-in library shares with every add-in of the process
// through its class CLogin.
//
// Every call waits for its answer while the host's message loop runs (timers, posted work and
// window events go on), without a time limit. The calling dialogs keep the user from starting
// another action meanwhile.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/variant.h"
#include "platform/stream/stream.h"
#include "platform/sys/sys.h"
#include "platform/xml/dom.h"

namespace wiro {

struct SavedFile;
class SavedFileCopy;

// The transport's own error number.
inline constexpr int32_t kWebServiceError = 225;
// An error element numbered so: the server is older than version 8.0.
inline constexpr int32_t kServerTooOld = static_cast<int32_t>(0x8004070C);
// What a server error number of 0, or one that is no number, becomes.
inline constexpr int32_t kServerErrorBase = static_cast<int32_t>(0x80040000);

// The namespaces an answer document selects with.
inline constexpr const char* kSelectionNamespaces =
    "xmlns:z='#RowsetSchema' xmlns:prj='urn:norvale-com:tlx:project:1' "
    "xmlns:ms='urn:schemas-microsoft-com:xslt' xmlns:fg='urn:norvale-com:tlx:filtergroups:1'";

// The answer of ExecuteASPWebService: the text (ReturnXML False) or a document (ReturnXML
// True) loaded from that text. A text that is no well-formed XML gives an empty document.
struct ServiceAnswer {
    std::string text;
    std::shared_ptr<xml::Document> document;
};

ServiceAnswer ExecuteASPWebService(const std::string& ServerURL, const std::string& Page,
                                   const std::string& Operation, bool ReturnXML, bool UsePost,
                                   const std::vector<com::Variant>& Parameters);

// A binary stream (Type 1, open) holding the answer body, positioned at its end.
std::shared_ptr<stream::Stream> ExecuteASPWebServiceBinary(
    const std::string& ServerURL, const std::string& Page, const std::string& Operation,
    const std::vector<com::Variant>& Parameters);

// The access-log request, made only while IsNotLoggedIn.
void UpdateUserLog(const std::string& ServerURL, const std::string& Page);

bool IsNotLoggedIn();
void SetLoggedIn(const com::Variant& value);

// The number of a server error element's "number" text (0 and texts that are no number give
// kServerErrorBase; a number outside 32 bits raises overflow).
int32_t GetErrorNumber(const std::string& text);
std::string GetHTTPErrorMessage(const std::string& ServerURL, int32_t status);

// Sends the file a save wrote (`File`, as SaveDocumentForUpload hands it over) to the server's
// upload handler under `UploadName`; returns when the server has accepted it, raises
// otherwise. The file the host handed over is read through its own descriptor, whatever stands
// at its path since; when the host told the digest of what its save wrote, the digest of the
// bytes sent, taken as they are read, must be that one: a file written into after the save is
// refused (70, naming the path) once the server has taken it, so that no version of it is
// recorded. From a host that tells nothing, the path is followed as the system
// follows it, so a document reached through a symbolic link is sent as the file the link
// names, and only the file of the saved identity is sent; another file put in its place after
// the save is refused with an error that names the path. A file that is empty, all 0 or
// changing length is taken for one still being written: it is tried up to six times, a second
// apart. Its bytes are read from the file while they are sent, a piece at a time; a file that
// shrinks meanwhile ends the transfer with the same retry error, never a short upload.
// With `CopyForMail`, the bytes are sent from a private copy of the file taken once it reads as
// completely written, and that copy is answered once the server has accepted them: the team's
// mail carries byte for byte what the server got. Without, nothing is answered.
std::shared_ptr<SavedFileCopy> ExecuteASPWSUploadFile(const std::string& ServerURL,
                                                      const SavedFile& File,
                                                      const std::string& UploadName,
                                                      bool CopyForMail = false);

// The UTF-8 bytes of `text` followed by one 0 byte; empty for an empty text.
std::vector<uint8_t> StringToUTF8Bytes(const std::string& text);

}  // namespace wiro
