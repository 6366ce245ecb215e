// The server operation catalogue: every operation the add-ins send to the web-service page
// "wiro.asp", with its exact name, method, answer kind and parameters in travel order.
//
// Callers use the typed functions below, never a name or a parameter list of their own: the
// names live only in the table (ServerOperations.cpp), and each function's parameters are the
// operation's parameters in the order they travel (P2, P4, ...). The operations with many
// parameters take a record whose fields must be given in travel order (designated
// initializers are checked for order by the compiler):
//   ops::DeliverableUploadAndUpdate(url, {.HostName = ..., .ProjectID = 7, ...});
// Every server failure arrives as the errors of WebService.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/stream/stream.h"
#include "platform/xml/dom.h"

namespace wiro::ops {

enum class Method { Get, Post };
enum class AnswerKind { Text, Document, Stream, None };
enum class ParamKind : char { Long = 'L', Integer = 'I', Boolean = 'B', Text = 'T' };

struct Operation {
    int number;
    std::string_view name;
    Method method;
    AnswerKind answer;
    // One letter per parameter in travel order: L 32-bit, I 16-bit, B Boolean, T text.
    std::string_view parameters;
};

// The whole catalogue, in its order (numbers 1 to 30).
const std::array<Operation, 30>& Catalogue();

// The access-log request's operation (sent by UpdateUserLog, in the query of a POST).
inline constexpr std::string_view kUpdateUserAccessLog = "UPDATEUSERACCESSLOG";

// The record of an upload's new version, for the deliverable and activity operations.
struct UploadAndUpdateParams {
    std::string HostName;    // P2: the host application's Name
    int32_t ProjectID = 0;   // P4
    int32_t ItemID = 0;      // P6: the deliverable id or the activity id
    std::string UploadName;  // P8
    std::string Author;      // P10, trimmed by the caller
    std::string Comments;    // P12, trimmed by the caller
    int16_t Publish = 0;     // P14: 0 clear, 1 ticked
    int32_t StatusCode = 0;  // P16
    std::string Notes;       // P18
};

// The record of an upload's new version of a gate document.
struct GateDocumentUploadAndUpdateParams {
    std::string HostDefaultValue;  // P2: the host application object's default value as text
    int32_t ProjectID = 0;         // P4
    int32_t GateDocumentID = 0;    // P6
    std::string UploadName;        // P8
    std::string Author;            // P10
    std::string Comments;          // P12
    int16_t Publish = 0;           // P14
    // P16 is always 0 (16-bit).
    std::string StatusComment;  // P18: as read from the server, unchanged
};

// The record of a related document's upload (creation or new version).
struct RelatedFileParams {
    int32_t ID = 0;           // P2: the project id (create) or the related document id (upload)
    std::string UploadName;   // P4
    std::string Name;         // P6
    std::string Author;       // P8
    std::string Category;     // P10
    std::string Description;  // P12
    bool Published = false;   // P14: "True" or "False"
};

using Document = std::shared_ptr<xml::Document>;

std::string GetUserID(const std::string& ServerURL);                                  // 1
Document GetUser(const std::string& ServerURL);                                       // 2
std::string IsProjectTeamMember(const std::string& ServerURL, int32_t ProjectID);     // 3
Document GetProjectDeliverable(const std::string& ServerURL, int32_t DeliverableID);  // 4
Document GetProjectActivity(const std::string& ServerURL, int32_t ActivityID);        // 5
std::string CheckActiveWorkflowActionOwnerPermissions(const std::string& ServerURL,   // 6
                                                      int16_t ItemKind, int32_t ItemID);
Document GetUserRoles(const std::string& ServerURL, int32_t UserID);                     // 7
std::string CheckUserManageAccess(const std::string& ServerURL, int32_t ProjectID);      // 8
Document GetMultiVersionDetailsAsXML(const std::string& ServerURL, int32_t ActivityID);  // 9
std::string UserCanUpdate(const std::string& ServerURL, int32_t GateDocumentID);         // 10
Document GetProjectGateDocument(const std::string& ServerURL, int32_t GateDocumentID,    // 11
                                int32_t UserID);
Document GetProjectTeamMembers(const std::string& ServerURL, int32_t ProjectID);  // 12
std::string DeliverableUploadAndUpdate(const std::string& ServerURL,              // 13
                                       const UploadAndUpdateParams& p);
std::string ActivityUploadAndUpdate(const std::string& ServerURL,  // 14
                                    const UploadAndUpdateParams& p);
std::string GateDocumentUploadAndUpdate(const std::string& ServerURL,  // 15
                                        const GateDocumentUploadAndUpdateParams& p);
Document GetProject(const std::string& ServerURL, int32_t ProjectID);                 // 16
Document GetProjectRelatedFile(const std::string& ServerURL, int32_t RelatedFileID);  // 17
Document GetGroups(const std::string& ServerURL, int32_t ProjectID);                  // 18
std::string CreateProjectRelatedFile2(const std::string& ServerURL,                   // 19
                                      const RelatedFileParams& p);
std::string UploadProjectRelatedFile2(const std::string& ServerURL,  // 20
                                      const RelatedFileParams& p);
Document GetProjectRelatedFileDate(const std::string& ServerURL, int32_t RelatedFileID);  // 21
Document GetMyAssignmentsAsTree(const std::string& ServerURL, int32_t FilterClassID,      // 22
                                const std::string& FilterProjectSearchName);
Document GetMyProjectsRelatedFiles(const std::string& ServerURL, int32_t FilterClassID,  // 23
                                   const std::string& FilterProjectSearchName);
Document GetMyGateDocumentsAsTree(const std::string& ServerURL, int32_t FilterClassID,  // 24
                                  const std::string& FilterProjectSearchName);
std::shared_ptr<stream::Stream> GetSetIconForWIRO(const std::string& ServerURL,  // 25
                                                  const std::string& IconSetName,
                                                  const std::string& FileName);
Document GetClasses(const std::string& ServerURL);                   // 26
std::string IsAutoSetPublishCheckbox(const std::string& ServerURL);  // 27
// The custom names pass the page they were given (every caller gives "wiro.asp").
Document GetConfigValues(const std::string& ServerURL,  // 28
                         const std::string& Page = "wiro.asp");
std::string MaxFileUploadSize(const std::string& ServerURL);  // 29

// The first row ("//z:row") of a rowset answer; nothing when the answer has none, so that
// reading a column of it raises.
xml::Node FirstRow(const Document& answer);

}  // namespace wiro::ops
