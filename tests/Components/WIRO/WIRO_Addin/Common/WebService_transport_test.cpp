// The requests on the wire: access-log request, query and body texts, headers, and the
// catalogue's operation names and parameters, against the stand-in server.
#include <gtest/gtest.h>

#include <chrono>

#include "Common/ServerOperations.h"
#include "Common/WebService.h"
#include "platform/ui/event_loop.h"
#include "tests/Components/WIRO/WIRO_Addin/Common/WebService_support.h"

namespace {

using wstest::HeaderNames;
using wstest::ParameterTextOf;
using Transport = wstest::ServerTest;
using Names = std::vector<std::string>;

// While logged out, each call first POSTs UPDATEUSERACCESSLOG. If that request fails, the call
// raises before the operation itself is sent. The first successful access-log request sets the
// flag, and later calls go out alone. The log is therefore: the failed access-log request, the
// successful one, then two GetUserID requests.
TEST_F(Transport, AccessLogPrecedesRequestsUntilOneSucceeds) {
    EXPECT_TRUE(wiro::IsNotLoggedIn());
    // A failed access-log request ends the call before anything else is sent.
    server->script(vztest::ScriptedAnswer("UPDATEUSERACCESSLOG").status(500));
    wstest::Raised failed = wstest::RaisedBy([&] { wiro::ops::GetUserID(url); });
    EXPECT_EQ(failed.number, 500);
    EXPECT_EQ(failed.source, "UpdateUserLog");
    EXPECT_TRUE(wiro::IsNotLoggedIn());

    std::string id = wiro::ops::GetUserID(url);
    EXPECT_FALSE(id.empty());
    EXPECT_FALSE(wiro::IsNotLoggedIn());
    wiro::ops::GetUserID(url);

    auto log = server->requests();
    ASSERT_EQ(log.size(), 4u);
    // Both access-log requests are POSTs that carry their parameters in the query and an empty
    // body, with only the Host and Content-Length headers.
    for (size_t i : {0u, 1u}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log[i].method, "POST");
        EXPECT_EQ(log[i].target, "/WebServices/wiro.asp?Op=UPDATEUSERACCESSLOG&P1=v6");
        EXPECT_EQ(log[i].body, "");
        EXPECT_EQ(HeaderNames(log[i]), (Names{"Host", "Content-Length"}));
    }
    // A GET carries only the Host header, with no Content-Length and no lastCached header.
    EXPECT_EQ(log[2].method, "GET");
    EXPECT_EQ(log[2].target, "/WebServices/wiro.asp?Op=GetUserID&P1=v6");
    EXPECT_EQ(HeaderNames(log[2]), (Names{"Host"}));
    EXPECT_EQ(log[2].body, "");
    EXPECT_EQ(log[3].target, "/WebServices/wiro.asp?Op=GetUserID&P1=v6");
}

// In a POST the target has no query, the form body holds Op and P1=v6, and the n-th parameter
// travels as P(2n). Here 5 goes to P2, and "a b" goes to P4 as "a+b". lastCached must be non-empty
// and sent before Content-Type.
TEST_F(Transport, PostCarriesLastCachedThenContentTypeAndTheFormBody) {
    wiro::SetLoggedIn(true);
    wiro::ServiceAnswer a = wiro::ExecuteASPWebService(
        url, "wiro.asp", "IsProjectTeamMember", false, true, {com::Variant(int32_t{5}), "a b"});
    (void)a;
    auto log = server->requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].target, "/WebServices/wiro.asp");
    EXPECT_EQ(HeaderNames(log[0]), (Names{"Host", "lastCached", "Content-Type", "Content-Length"}));
    EXPECT_EQ(log[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_FALSE(log[0].header("lastCached").value_or("").empty());
    EXPECT_EQ(log[0].body, "Op=IsProjectTeamMember&P1=v6&P2=5&P4=a+b");

    // Without parameters: exactly the operation and the protocol version.
    wiro::ExecuteASPWebService(url, "wiro.asp", "GetUserID", false, true, {});
    // With no parameters the body holds nothing beyond Op and P1.
    EXPECT_EQ(server->requests().back().body, "Op=GetUserID&P1=v6");
}

// "é" is the two UTF-8 bytes C3 A9. A GET URL escapes each byte as %C3%A9, while a POST body
// leaves them raw. A space becomes '+' in both.
TEST_F(Transport, CharactersUrlEncodeKeepTravelAsUtf8) {
    wiro::SetLoggedIn(true);
    // "é" (U+00E9) is left as it is by the value encoding: percent-escaped UTF-8 in a GET URL,
    // plain UTF-8 in a POST body.
    wiro::ExecuteASPWebService(url, "wiro.asp", "GetUserID", false, false, {"Caf\xC3\xA9 1"});
    wiro::ExecuteASPWebService(url, "wiro.asp", "GetUserID", false, true, {"Caf\xC3\xA9 1"});
    auto log = server->requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].target, "/WebServices/wiro.asp?Op=GetUserID&P1=v6&P2=Caf%C3%A9+1");
    EXPECT_EQ(log[1].body, "Op=GetUserID&P1=v6&P2=Caf\xC3\xA9+1");
}

// GetUser's answer must be readable with the "z:" prefix, so the document carries
// kSelectionNamespaces as its SelectionNamespaces property.
TEST_F(Transport, AnswersAreTextDocumentsOrStreams) {
    wiro::SetLoggedIn(true);
    // A rowset answer reads through the selection namespaces.
    wiro::ops::Document user = wiro::ops::GetUser(url);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->GetProperty("SelectionNamespaces"), wiro::kSelectionNamespaces);
    xml::Node row = user->SelectSingleNode("//z:row");
    ASSERT_FALSE(row.IsNothing());
    EXPECT_TRUE(row.GetAttribute("Name").IsString());

    // A 200 answer that is no XML gives an empty document, not an error.
    server->script(vztest::ScriptedAnswer("GetUser").status(200).body("Hello, not XML"));
    // A 200 answer that does not parse as XML still gives a document, with no element and no rows.
    wiro::ops::Document empty = wiro::ops::GetUser(url);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->DocumentElement().IsNothing());
    EXPECT_EQ(empty->SelectNodes("//z:row").Length(), 0);

    server->script(
        vztest::ScriptedAnswer("GetUserID").status(200).body("").contentType("text/plain"));
    // An empty text/plain answer reads as empty text, not as an error.
    EXPECT_EQ(wiro::ops::GetUserID(url), "");

    // The binary answer: an open binary stream at the end of the bytes.
    server->script(vztest::ScriptedAnswer("TLXBLL.APPLICATION.GetSetIconForWIRO")
                       .status(200)
                       .body(std::string("GIF89a\0\x01\x7F", 9))
                       .contentType("image/gif"));
    auto icon = wiro::ops::GetSetIconForWIRO(url, "Default", "project_wiro.gif");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->Type(), stream::adTypeBinary);
    EXPECT_EQ(icon->Size(), 9);
    // The stream is left positioned at its end, so a caller must call SetPosition(0) before Read
    // to get the bytes.
    EXPECT_EQ(icon->Position(), 9);
    icon->SetPosition(0);
    EXPECT_EQ(icon->Read(), (std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a', 0, 1, 0x7F}));
    // The value encoding also escapes '_' as %5F and '.' as %2E, so "project_wiro.gif" becomes
    // "project%5Fwiro%2Egif".
    EXPECT_EQ(server->requests().back().target,
              "/WebServices/wiro.asp?Op=TLXBLL.APPLICATION.GetSetIconForWIRO&P1=v6&P2=Default"
              "&P4=project%5Fwiro%2Egif");
}

// Every operation of the catalogue: its exact name, its method and its parameters in order.
TEST_F(Transport, EveryCatalogueOperationTravelsAsListed) {
    using namespace wiro::ops;
    // Each case's number is its 1-based position in Catalogue(), so the cases must stay in the
    // catalogue's order.
    wiro::SetLoggedIn(true);
    struct Case {
        int number;
        std::function<void()> call;
        const char* method;
        std::string text;  // the query (GET) or body (POST)
    };
    const UploadAndUpdateParams up{.HostName = "Microsoft Word",
                                   .ProjectID = 7,
                                   .ItemID = 12,
                                   .UploadName = "Plan A.docx",
                                   .Author = "Ann",
                                   .Comments = "First draft",
                                   .Publish = 1,
                                   .StatusCode = 1,
                                   .Notes = "n&m"};
    // The fields go in order to P2 through P18, every second index. "Plan A.docx" becomes
    // "Plan+A%2Edocx", and "n&m" becomes "n%26m" so the '&' cannot split the form.
    const std::string upText =
        "&P1=v6&P2=Microsoft+Word&P4=7&P6=12&P8=Plan+A%2Edocx&P10=Ann&P12=First+draft&P14=1&P16=1"
        "&P18=n%26m";
    const std::string u = url;
    const Case cases[] = {
        {1, [&] { GetUserID(u); }, "GET", "Op=GetUserID&P1=v6"},
        {2, [&] { GetUser(u); }, "GET", "Op=GetUser&P1=v6"},
        {3, [&] { IsProjectTeamMember(u, 7); }, "POST", "Op=IsProjectTeamMember&P1=v6&P2=7"},
        {4, [&] { GetProjectDeliverable(u, 12); }, "GET",
         "Op=TLXBLL.APPLICATION.GETPROJECTDELIVERABLE&P1=v6&P2=12"},
        {5, [&] { GetProjectActivity(u, 13); }, "GET",
         "Op=TLXBLL.APPLICATION.GETPROJECTACTIVITY&P1=v6&P2=13"},
        {6, [&] { CheckActiveWorkflowActionOwnerPermissions(u, 2, 13); }, "GET",
         "Op=TLXBLL.APPLICATION.CHECKACTIVEWORKFLOWACTIONOWNERPERMISSIONS&P1=v6&P2=2&P4=13"},
        {7, [&] { GetUserRoles(u, 101); }, "GET",
         "Op=TLXBLL.APPLICATION.GETUSERROLES&P1=v6&P2=101"},
        {8, [&] { CheckUserManageAccess(u, 7); }, "GET",
         "Op=TLXBLL.APPLICATION.CHECKUSERMANAGEACCESS&P1=v6&P2=7"},
        {9, [&] { GetMultiVersionDetailsAsXML(u, 13); }, "GET",
         "Op=ACTIVITY_API.CACTIVITY.GETMULTIVERSIONDETAILSASXML&P1=v6&P2=13"},
        {10, [&] { UserCanUpdate(u, 42); }, "GET",
         "Op=TLXBLL.APPLICATION.USERCANUPDATE&P1=v6&P2=42&P4=3"},
        {11, [&] { GetProjectGateDocument(u, 42, 101); }, "GET",
         "Op=TLXBLL.APPLICATION.GETPROJECTGATEDOCUMENT&P1=v6&P2=42&P4=101"},
        {12, [&] { GetProjectTeamMembers(u, 7); }, "GET",
         "Op=TLXBLL.APPLICATION.GETPROJECTTEAMMEMBERS&P1=v6&P2=7"},
        {13, [&] { DeliverableUploadAndUpdate(u, up); }, "POST",
         "Op=WIRO_API.CDeliverable.UploadAndUpdate" + upText},
        {14, [&] { ActivityUploadAndUpdate(u, up); }, "POST",
         "Op=WIRO_API.CActivity.UploadAndUpdate" + upText},
        {15,
         [&] {
             GateDocumentUploadAndUpdate(u, {.HostDefaultValue = "Microsoft Excel",
                                             .ProjectID = 7,
                                             .GateDocumentID = 42,
                                             .UploadName = "G.xlsx",
                                             .Author = "Bo",
                                             .Comments = "",
                                             .Publish = 0,
                                             .StatusComment = "As is"});
         },
         "POST",
         "Op=WIRO_API.CGateDocument.UploadAndUpdate&P1=v6&P2=Microsoft+Excel&P4=7&P6=42"
         "&P8=G%2Exlsx&P10=Bo&P12=&P14=0&P16=0&P18=As+is"},
        {16, [&] { GetProject(u, 7); }, "GET", "Op=TLXBLL.APPLICATION.GetProject&P1=v6&P2=7"},
        {17, [&] { GetProjectRelatedFile(u, 31); }, "GET",
         "Op=TLXBLL.APPLICATION.GetProjectRelatedFile&P1=v6&P2=31"},
        {18, [&] { GetGroups(u, 7); }, "GET", "Op=RELATEDFILE_API.CFilter.GetGroups&P1=v6&P2=7"},
        {19,
         [&] {
             // The boolean Published field travels as "True", and false as "False" (see case 20).
             CreateProjectRelatedFile2(u, {.ID = 7,
                                           .UploadName = "R.pptx",
                                           .Name = "Plan A",
                                           .Author = "Cy",
                                           .Category = "Specs",
                                           .Description = "d",
                                           .Published = true});
         },
         "POST",
         "Op=TLXBLL.Application.CreateProjectRelatedFile2&P1=v6&P2=7&P4=R%2Epptx&P6=Plan+A"
         "&P8=Cy&P10=Specs&P12=d&P14=True"},
        {20,
         [&] {
             UploadProjectRelatedFile2(u, {.ID = 31,
                                           .UploadName = "R.pptx",
                                           .Name = "N",
                                           .Author = "",
                                           .Category = "",
                                           .Description = "",
                                           .Published = false});
         },
         "POST",
         "Op=TLXBLL.Application.UploadProjectRelatedFile2&P1=v6&P2=31&P4=R%2Epptx&P6=N&P8=&P10="
         "&P12=&P14=False"},
        {21, [&] { GetProjectRelatedFileDate(u, 31); }, "GET",
         "Op=TLXBLL.APPLICATION.GETPROJECTRELATEDFILE&P1=v6&P2=31"},
        {22, [&] { GetMyAssignmentsAsTree(u, 0, ""); }, "GET",
         "Op=WIRO_API.CUser.GetMyAssignmentsAsTree&P1=v6&P2=0&P4="},
        {23, [&] { GetMyProjectsRelatedFiles(u, 3, "Bridge"); }, "GET",
         "Op=WIRO_API.CUser.GetMyProjectsRelatedFiles&P1=v6&P2=3&P4=Bridge"},
        {24, [&] { GetMyGateDocumentsAsTree(u, 0, "a b"); }, "GET",
         "Op=WIRO_API.Cuser.GetMyGateDocumentsAsTree&P1=v6&P2=0&P4=a+b"},
        {25, [&] { GetSetIconForWIRO(u, "Default", "stage_wiro.gif"); }, "GET",
         "Op=TLXBLL.APPLICATION.GetSetIconForWIRO&P1=v6&P2=Default&P4=stage%5Fwiro%2Egif"},
        {26, [&] { GetClasses(u); }, "POST",
         "Op=TLXBLL.APPLICATION.GETCLASSES&P1=v6&P2=False&P4=True"},
        {27, [&] { IsAutoSetPublishCheckbox(u); }, "GET",
         "Op=IsAutoSetPublishCheckbox&P1=v6&P2=AutomaticallySetPublishCheckbox"},
        {28, [&] { GetConfigValues(u); }, "GET", "Op=WIRO_API.CConfig.GetValues&P1=v6"},
        {29, [&] { MaxFileUploadSize(u); }, "GET",
         "Op=MaxFileUploadSize&P1=v6&P2=MaxFileUploadSize"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        // Clearing the log before each case leaves exactly this call's request in it.
        server->clearRequests();
        // What the server makes of the request does not matter here, only what was sent.
        com::IgnoreErrors(c.call);
        auto log = server->requests();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].method, c.method);
        EXPECT_EQ(ParameterTextOf(log[0]), c.text);
        // The expected text begins with the 3 characters "Op=", so substr(3, ...) picks out the
        // operation name to compare with the catalogue entry of the same position.
        const auto& op = Catalogue()[static_cast<size_t>(c.number - 1)];
        EXPECT_EQ(c.text.substr(3, op.name.size()), op.name);
        EXPECT_EQ(op.method == Method::Post ? "POST" : "GET", std::string(c.method));
    }
}

TEST_F(Transport, TimersRunWhileTheAnswerIsAwaited) {
    wiro::SetLoggedIn(true);
    // The answer is delayed by 600 ms, while the timer ticks every 50 ms. Requiring at least 6
    // ticks, half of the ideal 12, leaves room for a slow machine but still proves the loop kept
    // running during the wait.
    server->script(vztest::ScriptedAnswer("GetUserID").delay(600));
    ui::EventLoop& loop = ui::EventLoop::Instance();
    int ticks = 0;
    ui::TimerId timer = loop.StartTimer(std::chrono::milliseconds(50), [&] { ++ticks; });
    wiro::ops::GetUserID(url);
    loop.StopTimer(timer);
    // About twelve ticks in 600 ms; a wait that blocked the loop would give none.
    EXPECT_GE(ticks, 6);
}

}  // namespace
