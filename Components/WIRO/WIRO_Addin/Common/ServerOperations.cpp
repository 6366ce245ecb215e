#include "Common/ServerOperations.h"

#include <vector>

#include "Common/WebService.h"
#include "platform/com/error.h"
#include "platform/com/variant.h"

namespace wiro::ops {
namespace {

using enum Method;
// Short aliases keep each catalogue row on one line.
constexpr AnswerKind Text = AnswerKind::Text;
constexpr AnswerKind Doc = AnswerKind::Document;
constexpr AnswerKind Stream = AnswerKind::Stream;
constexpr AnswerKind None = AnswerKind::None;

// The catalogue. Names are sent exactly as written here, letter case included (rows 17 and 21
// differ only in case; 19 and 20 use "TLXBLL.Application."; 24 has "Cuser").
constexpr std::array<Operation, 30> kCatalogue{{
    {1, "GetUserID", Get, Text, ""},
    {2, "GetUser", Get, Doc, ""},
    {3, "IsProjectTeamMember", Post, Text, "L"},
    {4, "TLXBLL.APPLICATION.GETPROJECTDELIVERABLE", Get, Doc, "L"},
    {5, "TLXBLL.APPLICATION.GETPROJECTACTIVITY", Get, Doc, "L"},
    {6, "TLXBLL.APPLICATION.CHECKACTIVEWORKFLOWACTIONOWNERPERMISSIONS", Get, Text, "IL"},
    {7, "TLXBLL.APPLICATION.GETUSERROLES", Get, Doc, "L"},
    {8, "TLXBLL.APPLICATION.CHECKUSERMANAGEACCESS", Get, Text, "L"},
    {9, "ACTIVITY_API.CACTIVITY.GETMULTIVERSIONDETAILSASXML", Get, Doc, "L"},
    {10, "TLXBLL.APPLICATION.USERCANUPDATE", Get, Text, "LI"},
    {11, "TLXBLL.APPLICATION.GETPROJECTGATEDOCUMENT", Get, Doc, "LL"},
    {12, "TLXBLL.APPLICATION.GETPROJECTTEAMMEMBERS", Get, Doc, "L"},
    {13, "WIRO_API.CDeliverable.UploadAndUpdate", Post, Text, "TLLTTTILT"},
    {14, "WIRO_API.CActivity.UploadAndUpdate", Post, Text, "TLLTTTILT"},
    {15, "WIRO_API.CGateDocument.UploadAndUpdate", Post, Text, "TLLTTTIIT"},
    {16, "TLXBLL.APPLICATION.GetProject", Get, Doc, "L"},
    {17, "TLXBLL.APPLICATION.GetProjectRelatedFile", Get, Doc, "L"},
    {18, "RELATEDFILE_API.CFilter.GetGroups", Get, Doc, "L"},
    {19, "TLXBLL.Application.CreateProjectRelatedFile2", Post, Text, "LTTTTTT"},
    {20, "TLXBLL.Application.UploadProjectRelatedFile2", Post, Text, "LTTTTTT"},
    {21, "TLXBLL.APPLICATION.GETPROJECTRELATEDFILE", Get, Doc, "L"},
    {22, "WIRO_API.CUser.GetMyAssignmentsAsTree", Get, Doc, "LT"},
    {23, "WIRO_API.CUser.GetMyProjectsRelatedFiles", Get, Doc, "LT"},
    {24, "WIRO_API.Cuser.GetMyGateDocumentsAsTree", Get, Doc, "LT"},
    {25, "TLXBLL.APPLICATION.GetSetIconForWIRO", Get, Stream, "TT"},
    {26, "TLXBLL.APPLICATION.GETCLASSES", Post, Doc, "BB"},
    {27, "IsAutoSetPublishCheckbox", Get, Text, "T"},
    {28, "WIRO_API.CConfig.GetValues", Get, Doc, ""},
    {29, "MaxFileUploadSize", Get, Text, "T"},
    {30, kUpdateUserAccessLog, Post, None, ""},
}};

// Together with the static_assert, this guarantees that row i holds operation i+1, so
// kCatalogue[number - 1] in Send finds the right row, and a misplaced row stops the build.
constexpr bool CatalogueIsNumberedInOrder() {
    for (size_t i = 0; i < kCatalogue.size(); ++i)
        if (kCatalogue[i].number != static_cast<int>(i + 1))
            return false;
    return true;
}
static_assert(CatalogueIsNumberedInOrder());

// The page every operation is sent to, except when GetConfigValues is given another.
constexpr const char* kPage = "wiro.asp";

// Every variant type other than Long, Integer and Boolean counts as text, so a parameter of
// another type is checked against 'T'.
ParamKind KindOf(const com::Variant& v) {
    switch (v.Type()) {
        case com::VarType::Long:
            return ParamKind::Long;
        case com::VarType::Integer:
            return ParamKind::Integer;
        case com::VarType::Boolean:
            return ParamKind::Boolean;
        default:
            return ParamKind::Text;
    }
}

// Sends operation `number` with `parameters`, which must match the table's kinds.
ServiceAnswer Send(int number, const std::string& ServerURL,
                   const std::vector<com::Variant>& parameters, const std::string& page = kPage) {
    const Operation& op = kCatalogue[static_cast<size_t>(number - 1)];
    // The count and each kind must match the row's letters; for example, UserCanUpdate sends {L,
    // I} against "LI", so both the count (2) and each letter agree.
    bool matches = parameters.size() == op.parameters.size();
    for (size_t i = 0; matches && i < parameters.size(); ++i)
        matches = static_cast<char>(KindOf(parameters[i])) == op.parameters[i];
    // A mismatch throws before anything is sent, so a wrong list never reaches the server.
    if (!matches)
        throw com::Error(com::kInvalidProcedureCall, "ServerOperations",
                         "Parameters do not match the operation " + std::string(op.name) + ".");
    // The answer kind decides whether the reply is parsed as an XML document, and the method
    // decides between GET and POST.
    return ExecuteASPWebService(ServerURL, page, std::string(op.name),
                                op.answer == AnswerKind::Document, op.method == Post, parameters);
}

std::string SendText(int number, const std::string& ServerURL,
                     const std::vector<com::Variant>& parameters) {
    // Each of these two wrappers keeps only its own part of the answer, text or document, and
    // ignores the other.
    return Send(number, ServerURL, parameters).text;
}

ops::Document SendDocument(int number, const std::string& ServerURL,
                           const std::vector<com::Variant>& parameters) {
    return Send(number, ServerURL, parameters).document;
}

com::Variant L(int32_t v) {
    return com::Variant(v);
}
com::Variant I(int16_t v) {
    return com::Variant(v);
}
com::Variant T(const std::string& v) {
    return com::Variant(v);
}

std::vector<com::Variant> UploadAndUpdate(const UploadAndUpdateParams& p) {
    // This order matches the row letters "TLLTTTILT" of operations 13 and 14.
    return {T(p.HostName), L(p.ProjectID), L(p.ItemID),     T(p.UploadName), T(p.Author),
            T(p.Comments), I(p.Publish),   L(p.StatusCode), T(p.Notes)};
}

std::vector<com::Variant> RelatedFile(const RelatedFileParams& p) {
    return {L(p.ID),
            T(p.UploadName),
            T(p.Name),
            T(p.Author),
            T(p.Category),
            T(p.Description),
            T(p.Published ? "True" : "False")};
}

}  // namespace

const std::array<Operation, 30>& Catalogue() {
    return kCatalogue;
}

std::string GetUserID(const std::string& u) {
    return SendText(1, u, {});
}
Document GetUser(const std::string& u) {
    return SendDocument(2, u, {});
}
std::string IsProjectTeamMember(const std::string& u, int32_t ProjectID) {
    return SendText(3, u, {L(ProjectID)});
}
Document GetProjectDeliverable(const std::string& u, int32_t DeliverableID) {
    return SendDocument(4, u, {L(DeliverableID)});
}
Document GetProjectActivity(const std::string& u, int32_t ActivityID) {
    return SendDocument(5, u, {L(ActivityID)});
}
std::string CheckActiveWorkflowActionOwnerPermissions(const std::string& u, int16_t ItemKind,
                                                      int32_t ItemID) {
    return SendText(6, u, {I(ItemKind), L(ItemID)});
}
Document GetUserRoles(const std::string& u, int32_t UserID) {
    return SendDocument(7, u, {L(UserID)});
}
std::string CheckUserManageAccess(const std::string& u, int32_t ProjectID) {
    return SendText(8, u, {L(ProjectID)});
}
Document GetMultiVersionDetailsAsXML(const std::string& u, int32_t ActivityID) {
    return SendDocument(9, u, {L(ActivityID)});
}
std::string UserCanUpdate(const std::string& u, int32_t GateDocumentID) {
    // The second parameter is always the 16-bit value 3, which the row's 'I' requires.
    return SendText(10, u, {L(GateDocumentID), I(3)});
}
Document GetProjectGateDocument(const std::string& u, int32_t GateDocumentID, int32_t UserID) {
    return SendDocument(11, u, {L(GateDocumentID), L(UserID)});
}
Document GetProjectTeamMembers(const std::string& u, int32_t ProjectID) {
    return SendDocument(12, u, {L(ProjectID)});
}
std::string DeliverableUploadAndUpdate(const std::string& u, const UploadAndUpdateParams& p) {
    return SendText(13, u, UploadAndUpdate(p));
}
std::string ActivityUploadAndUpdate(const std::string& u, const UploadAndUpdateParams& p) {
    return SendText(14, u, UploadAndUpdate(p));
}
std::string GateDocumentUploadAndUpdate(const std::string& u,
                                        const GateDocumentUploadAndUpdateParams& p) {
    // P16 is sent as a 16-bit zero, which matches the 'I' in "TLLTTTIIT".
    return SendText(15, u,
                    {T(p.HostDefaultValue), L(p.ProjectID), L(p.GateDocumentID), T(p.UploadName),
                     T(p.Author), T(p.Comments), I(p.Publish), I(0), T(p.StatusComment)});
}
Document GetProject(const std::string& u, int32_t ProjectID) {
    return SendDocument(16, u, {L(ProjectID)});
}
Document GetProjectRelatedFile(const std::string& u, int32_t RelatedFileID) {
    return SendDocument(17, u, {L(RelatedFileID)});
}
Document GetGroups(const std::string& u, int32_t ProjectID) {
    return SendDocument(18, u, {L(ProjectID)});
}
std::string CreateProjectRelatedFile2(const std::string& u, const RelatedFileParams& p) {
    return SendText(19, u, RelatedFile(p));
}
std::string UploadProjectRelatedFile2(const std::string& u, const RelatedFileParams& p) {
    return SendText(20, u, RelatedFile(p));
}
Document GetProjectRelatedFileDate(const std::string& u, int32_t RelatedFileID) {
    return SendDocument(21, u, {L(RelatedFileID)});
}
Document GetMyAssignmentsAsTree(const std::string& u, int32_t FilterClassID,
                                const std::string& FilterProjectSearchName) {
    return SendDocument(22, u, {L(FilterClassID), T(FilterProjectSearchName)});
}
Document GetMyProjectsRelatedFiles(const std::string& u, int32_t FilterClassID,
                                   const std::string& FilterProjectSearchName) {
    return SendDocument(23, u, {L(FilterClassID), T(FilterProjectSearchName)});
}
Document GetMyGateDocumentsAsTree(const std::string& u, int32_t FilterClassID,
                                  const std::string& FilterProjectSearchName) {
    return SendDocument(24, u, {L(FilterClassID), T(FilterProjectSearchName)});
}
std::shared_ptr<stream::Stream> GetSetIconForWIRO(const std::string& u,
                                                  const std::string& IconSetName,
                                                  const std::string& FileName) {
    // Index 24 holds operation 25; the call goes straight to the binary service, so Send's kind
    // check does not run here.
    const Operation& op = kCatalogue[24];
    return ExecuteASPWebServiceBinary(u, kPage, std::string(op.name),
                                      {T(IconSetName), T(FileName)});
}
Document GetClasses(const std::string& u) {
    // Two Booleans, false then true, match the row's "BB".
    return SendDocument(26, u, {com::Variant(false), com::Variant(true)});
}
std::string IsAutoSetPublishCheckbox(const std::string& u) {
    // The single text parameter is a fixed key, as it is in MaxFileUploadSize.
    return SendText(27, u, {T("AutomaticallySetPublishCheckbox")});
}
Document GetConfigValues(const std::string& u, const std::string& Page) {
    // Send is called directly here so that the caller's page replaces the default page.
    return Send(28, u, {}, Page).document;
}
std::string MaxFileUploadSize(const std::string& u) {
    return SendText(29, u, {T("MaxFileUploadSize")});
}

xml::Node FirstRow(const Document& answer) {
    // The XPath searches the whole document and returns the first z:row in document order.
    return answer->SelectSingleNode("//z:row");
}

}  // namespace wiro::ops
