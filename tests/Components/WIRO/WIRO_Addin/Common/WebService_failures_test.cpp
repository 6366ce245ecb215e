// Every row of the transport's failure table, for the three requesting procedures.
#include <gtest/gtest.h>

#include <functional>

#include "Common/ServerOperations.h"
#include "Common/WebService.h"
#include "tests/Components/WIRO/WIRO_Addin/Common/WebService_support.h"

namespace {

using Failures = wstest::ServerTest;

// Stands for the three requesting procedures. Call reaches each one through a single operation,
// and Target names the operation the server sees for it.
enum class Proc { Execute, Log, Binary };

const char* kVersion =
    "This Vantora for MS Office add-in must be used with a server where Vantora 8.0 or higher "
    "has been installed.";
const char* kSecure =
    "The server cannot be accessed or the page must be viewed over a secure channel.";

// The number text is passed through verbatim, so the rows can also feed "0", "abc" and other texts
// that are not valid numbers.
std::string ErrorElement(const std::string& number) {
    return "<?xml version=\"1.0\"?><error number=\"" + number +
           "\" source=\"TLXBLL.Application\" description=\"Deliverable does not exist.\"/>";
}

// status and body are what the server is scripted to answer, unless drop makes it close the
// connection without answering. number, source and description are what the raised error must
// carry.
struct Row {
    const char* name;
    Proc proc;
    int status;
    std::string body;  // empty: the server's own body for that status is replaced by nothing
    bool drop;
    int32_t number;
    const char* source;
    std::string description;  // "<url>" stands for the server URL
};

std::string WithUrl(std::string text, const std::string& url) {
    for (size_t at; (at = text.find("<url>")) != std::string::npos;)
        text.replace(at, 5, url);
    return text;
}

// The generic description, expected when a status has no message of its own. Http(500) gives
// "Error: HTTP Status Code 500\r\n\r\nRemote call to '<url>' failed.\r\n", and WithUrl later fills
// in the URL.
std::string Http(int status) {
    return "Error: HTTP Status Code " + std::to_string(status) +
           "\r\n\r\nRemote call to '<url>' failed.\r\n";
}

void Call(Proc proc, const std::string& url) {
    switch (proc) {
        case Proc::Execute:
            wiro::ops::GetUser(url);
            break;
        case Proc::Log:
            wiro::UpdateUserLog(url, "wiro.asp");
            break;
        case Proc::Binary:
            wiro::ops::GetSetIconForWIRO(url, "Default", "gate_wiro.gif");
            break;
    }
}

// The scripted answer only applies to a request whose operation equals this name, so it must match
// exactly what Call sends. The default branch covers Proc::Binary.
const char* Target(Proc proc) {
    switch (proc) {
        case Proc::Execute:
            return "GetUser";
        case Proc::Log:
            return "UPDATEUSERACCESSLOG";
        default:
            return "TLXBLL.APPLICATION.GetSetIconForWIRO";
    }
}

// The table expects the following. For 401, 404 and 424, and for a dropped connection, the error
// is 225 with the contact text; 403 gives the secure-channel text. Statuses 500 and 509 give their
// own number with the HTTP text. A lower-case <error element in a body that parses as XML
// overrides the status, even 200 or 404, and a zero or non-numeric number becomes
// kServerErrorBase. The binary procedure differs from the others on 424, which gets the generic
// HTTP text.
TEST_F(Failures, EveryStatusAndErrorElementRaisesItsError) {
    const std::string contact = "Unable to contact server <url>.";
    const int32_t base = wiro::kServerErrorBase;
    const Row rows[] = {
        // ExecuteASPWebService
        {"401", Proc::Execute, 401, "", false, 225, "ExecuteASPWebService", contact},
        {"403", Proc::Execute, 403, "", false, 225, "ExecuteASPWebService", kSecure},
        {"404", Proc::Execute, 404, "", false, 225, "ExecuteASPWebService", contact},
        {"424", Proc::Execute, 424, "", false, 225, "ExecuteASPWebService", contact},
        {"500", Proc::Execute, 500, "", false, 500, "ExecuteASPWebService", Http(500)},
        {"509 without marker", Proc::Execute, 509, "", false, 509, "ExecuteASPWebService",
         Http(509)},
        {"509 with element", Proc::Execute, 509, ErrorElement("-2147221000"), false, -2147221000,
         "TLXBLL.Application", "Deliverable does not exist."},
        {"200 with element", Proc::Execute, 200, ErrorElement("-2147219699"), false, -2147219699,
         "TLXBLL.Application", "Deliverable does not exist."},
        {"404 with element", Proc::Execute, 404, ErrorElement("-2147219699"), false, -2147219699,
         "TLXBLL.Application", "Deliverable does not exist."},
        {"number 0", Proc::Execute, 200, ErrorElement("0"), false, base, "TLXBLL.Application",
         "Deliverable does not exist."},
        {"number not numeric", Proc::Execute, 500, ErrorElement("abc"), false, base,
         "TLXBLL.Application", "Deliverable does not exist."},
        {"server too old", Proc::Execute, 200, ErrorElement("-2147219700"), false, 225,
         "ExecuteASPWebService", kVersion},
        {"marker only in upper case", Proc::Execute, 200, "<ERROR number='5'/>", false, base,
         "ExecuteASPWebService", Http(200)},
        {"marker in a text that is no xml", Proc::Execute, 500, "oops <error", false, 500,
         "ExecuteASPWebService", Http(500)},
        {"dropped connection", Proc::Execute, 0, "", true, 225, "ExecuteASPWebService", contact},
        // UpdateUserLog
        {"log 401", Proc::Log, 401, "", false, 225, "UpdateUserLog", contact},
        {"log 403", Proc::Log, 403, "", false, 225, "UpdateUserLog", kSecure},
        {"log 424", Proc::Log, 424, "", false, 225, "UpdateUserLog", contact},
        {"log 500", Proc::Log, 500, "", false, 500, "UpdateUserLog", Http(500)},
        {"log 509", Proc::Log, 509, "", false, 509, "UpdateUserLog", Http(509)},
        {"log element", Proc::Log, 200, ErrorElement("17"), false, 17, "TLXBLL.Application",
         "Deliverable does not exist."},
        {"log too old", Proc::Log, 200, ErrorElement("-2147219700"), false, 225, "UpdateUserLog",
         kVersion},
        {"log dropped", Proc::Log, 0, "", true, 225, "UpdateUserLog", contact},
        // ExecuteASPWebServiceBinary
        {"binary 401", Proc::Binary, 401, "", false, 225, "ExecuteASPWebserviceBinary", contact},
        {"binary 403", Proc::Binary, 403, "", false, 225, "ExecuteASPWebserviceBinary", kSecure},
        {"binary 404", Proc::Binary, 404, "", false, 225, "ExecuteASPWebserviceBinary", contact},
        {"binary 424", Proc::Binary, 424, "", false, 424, "ExecuteASPWebserviceBinary", Http(424)},
        {"binary 500", Proc::Binary, 500, "", false, 500, "ExecuteASPWebserviceBinary", Http(500)},
        {"binary element", Proc::Binary, 200, ErrorElement("0"), false, base, "TLXBLL.Application",
         "Deliverable does not exist."},
        {"binary too old", Proc::Binary, 200, ErrorElement("-2147219700"), false, 225,
         "ExecuteASPWebServiceBinary", kVersion},
        {"binary dropped", Proc::Binary, 0, "", true, 225, "ExecuteASPWebserviceBinary", contact},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row resets the server before scripting its own answer, so no earlier row's script
        // or request log leaks in.
        server->reset();
        // Execute and Binary rows run logged in, so no access-log request goes first and the
        // scripted request is the one that fails. Log rows start logged out, because UpdateUserLog
        // is itself the access-log request.
        wiro::SetLoggedIn(row.proc != Proc::Log);
        vztest::ScriptedAnswer answer(Target(row.proc));
        if (row.drop)
            answer.drop();  // once: a second sending would be answered
        else
            answer.status(row.status).body(row.body);
        server->script(answer);
        // RaisedBy runs the call and captures the number, source and description of the error it
        // raised.
        wstest::Raised r = wstest::RaisedBy([&] { Call(row.proc, url); });
        EXPECT_EQ(r.number, row.number);
        EXPECT_EQ(r.source, row.source);
        EXPECT_EQ(r.description, WithUrl(row.description, url));
        // Nothing sends a request again after its connection closed without an answer.
        if (row.drop) {
            // A single logged request shows the transport did not resend after the connection
            // closed without an answer.
            EXPECT_EQ(server->requests().size(), 1u);
        }
        // A failed access-log request never sets the flag.
        if (row.proc == Proc::Log) {
            EXPECT_TRUE(wiro::IsNotLoggedIn());
        }
    }
}

// A server that reads the recording call and closes the connection without answering gets
// it once, also when it comes on a connection an earlier request left open: the person sees
// the error, and no version is recorded.
TEST_F(Failures, ARecordingCallWhoseConnectionClosesIsSentOnce) {
    // Each case first calls GetUser, so that the recording request can travel on a connection an
    // earlier request kept open. A dropped request on such a connection must still not be retried
    // on a new one.
    struct Case {
        const char* name;
        const char* operation;
        std::function<void()> call;
    };
    wiro::ops::UploadAndUpdateParams version;
    version.HostName = "Microsoft Word";
    version.ProjectID = 1;
    version.ItemID = 12;
    version.UploadName = "Plan.docx";
    wiro::ops::RelatedFileParams related;
    related.ID = 1;
    related.UploadName = "R.pptx";
    related.Name = "R";
    const Case cases[] = {
        {"new version", "WIRO_API.CDeliverable.UploadAndUpdate",
         [&] { wiro::ops::DeliverableUploadAndUpdate(url, version); }},
        {"new related document", "TLXBLL.Application.CreateProjectRelatedFile2",
         [&] { wiro::ops::CreateProjectRelatedFile2(url, related); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->reset();
        wiro::SetLoggedIn(true);
        wiro::ops::GetUser(url);  // leaves a kept-alive connection behind
        server->script(vztest::ScriptedAnswer(c.operation).drop());
        wstest::Raised r = wstest::RaisedBy(c.call);
        EXPECT_EQ(r.number, 225);
        EXPECT_EQ(r.description, "Unable to contact server " + url + ".");
        // Only requests for this case's operation are counted, because the log also holds the
        // earlier GetUser request.
        int sent = 0;
        for (const auto& logged : server->requests())
            sent += logged.operation == c.operation;
        EXPECT_EQ(sent, 1);
    }
}

TEST_F(Failures, ServerNotThereAndUnusableUrls) {
    // Port 1 on the loopback address is expected to have no listener, so connecting fails straight
    // away instead of waiting.
    const std::string dead = "http://127.0.0.1:1";
    struct Case {
        const char* name;
        Proc proc;
        std::string serverUrl;
        int32_t number;
        const char* source;
        std::string description;
    };
    const Case cases[] = {
        {"not there", Proc::Execute, dead, 225, "ExecuteASPWebService",
         "Unable to contact server " + dead + "."},
        {"log not there", Proc::Log, dead, 225, "UpdateUserLog",
         "Unable to contact server " + dead + "."},
        {"binary not there", Proc::Binary, dead, 225, "ExecuteASPWebserviceBinary",
         "Unable to contact server " + dead + "."},
        // An empty server URL leaves a relative URL: the request cannot be opened.
        {"empty url", Proc::Execute, "", 225, "ExecuteASPWebservice", "Invalid URL."},
        {"log empty url", Proc::Log, "", 225, "UpdateUserLog", "Invalid URL."},
        {"binary empty url", Proc::Binary, "", 225, "ExecuteASPWebserviceBinary", "Invalid URL."},
        {"not http", Proc::Execute, "file:///etc", 225, "ExecuteASPWebservice", "Invalid URL."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wiro::SetLoggedIn(c.proc != Proc::Log);
        wstest::Raised r = wstest::RaisedBy([&] { Call(c.proc, c.serverUrl); });
        EXPECT_EQ(r.number, c.number);
        EXPECT_EQ(r.source, c.source);
        EXPECT_EQ(r.description, c.description);
    }
    // A parameter that has no text form fails while the request is prepared.
    wiro::SetLoggedIn(true);
    // com::Variant::Null() has no text form, so building the request fails before any connection
    // is made. The description therefore carries no URL, unlike the other contact failures.
    wstest::Raised r = wstest::RaisedBy([&] {
        wiro::ExecuteASPWebService(url, "wiro.asp", "GetUserID", false, false,
                                   {com::Variant::Null()});
    });
    EXPECT_EQ(r.number, 225);
    EXPECT_EQ(r.source, "ExecuteASPWebService");
    EXPECT_EQ(r.description, "Unable to contact server.");
}

// GetErrorNumber trims spaces (" 42 " gives 42) and reads "&H" as hexadecimal ("&H10" gives 16).
// It maps 0, empty and non-numeric texts to kServerErrorBase, and raises com::kOverflow for a
// value beyond 32 bits.
TEST(WebServiceTexts, ErrorNumbersAndHttpMessages) {
    struct Case {
        const char* text;
        int32_t number;
    };
    const Case cases[] = {{"-2147219700", -2147219700},
                          {"17", 17},
                          {" 42 ", 42},
                          {"0", wiro::kServerErrorBase},
                          {"", wiro::kServerErrorBase},
                          {"abc", wiro::kServerErrorBase},
                          {"&H10", 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(wiro::GetErrorNumber(c.text), c.number);
    }
    EXPECT_EQ(wstest::RaisedBy([] { wiro::GetErrorNumber("99999999999"); }).number, com::kOverflow);
    EXPECT_EQ(wiro::GetHTTPErrorMessage("http://s/x", 500),
              "Error: HTTP Status Code 500\r\n\r\nRemote call to 'http://s/x' failed.\r\n");
    // StringToUTF8Bytes answers no bytes for empty text, but adds a terminating zero to other
    // text: "é" followed by "a" gives C3 A9 61 00.
    EXPECT_EQ(wiro::StringToUTF8Bytes(""), std::vector<uint8_t>{});
    // The literal is split in two because "\xC3\xA9a" would read the 'a' as one more hex digit of
    // the \xA9 escape.
    EXPECT_EQ(wiro::StringToUTF8Bytes("\xC3\xA9"
                                      "a"),
              (std::vector<uint8_t>{0xC3, 0xA9, 'a', 0}));
}

}  // namespace
