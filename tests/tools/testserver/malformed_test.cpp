// Bad input: malformed web-service requests and uploads get an error element that says what
// was wrong, and the server keeps serving. It listens on loopback only and stops cleanly.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/support/testserver_process.h"
#include "tests/tools/testserver/http_client_support.h"

namespace {

// The expected error numbers in the signed 32-bit form that errorOf yields; bad calls expect the
// first or second, and bad uploads expect the third.
constexpr long kBadRequest = -2147220992;    // 0x80040200
constexpr long kUnknownUser = -2147220991;   // 0x80040201
constexpr long kUploadFailed = -2147220990;  // 0x80040202

// One bad web-service request and the error it must draw; every row is expected to answer with
// status 500.
struct BadCall {
    const char* what;
    std::string path;   // below the server's URL
    std::string query;  // GET query, or the form body when post is set
    bool post;
    // Compared with the decoded error number, so it must be one of the constants above.
    long number;
    std::string says;  // a piece of the description
};

// Each row differs from a good call in one point, so the description can name that point.
// Operation names must match in letter case, and 99999999999 lies above the 32-bit limit of
// 2147483647.
const std::vector<BadCall> kBadCalls = {
    {"unknown operation", "/WebServices/wiro.asp", "Op=NoSuchOp&P1=v6", false, kBadRequest,
     "Unknown operation 'NoSuchOp'"},
    {"operation in other letter case", "/WebServices/wiro.asp", "Op=getuserid&P1=v6", false,
     kBadRequest, "Unknown operation"},
    {"tree operation with the upper-case U", "/WebServices/wiro.asp",
     "Op=WIRO_API.CUser.GetMyGateDocumentsAsTree&P1=v6&P2=0&P4=", false, kBadRequest,
     "Unknown operation"},
    {"no operation", "/WebServices/wiro.asp", "P1=v6", false, kBadRequest, "no operation"},
    {"no protocol version", "/WebServices/wiro.asp", "Op=GetUserID", false, kBadRequest, "P1"},
    {"wrong protocol version", "/WebServices/wiro.asp", "Op=GetUserID&P1=v5", true, kBadRequest,
     "'v5' is not supported"},
    {"no number where a number belongs", "/WebServices/wiro.asp",
     "Op=TLXBLL.APPLICATION.GETPROJECTDELIVERABLE&P1=v6&P2=12a", false, kBadRequest,
     "P2 must be a whole number, not '12a'"},
    {"number beyond 32 bits", "/WebServices/wiro.asp",
     "Op=TLXBLL.APPLICATION.GETPROJECTACTIVITY&P1=v6&P2=99999999999", false, kBadRequest,
     "P2 must be a whole number"},
    {"missing parameter", "/WebServices/wiro.asp",
     "Op=TLXBLL.APPLICATION.GETPROJECTDELIVERABLE&P1=v6", false, kBadRequest, "P2 is missing"},
    {"no Boolean where a Boolean belongs", "/WebServices/wiro.asp",
     "Op=TLXBLL.APPLICATION.GETCLASSES&P1=v6&P2=yes&P4=True", true, kBadRequest,
     "P2 must be True or False"},
    {"recording with a non-number status", "/WebServices/wiro.asp",
     "Op=WIRO_API.CDeliverable.UploadAndUpdate&P1=v6&P2=W&P4=12&P6=45&P8=x&P10=&P12=&P14=1"
     "&P16=done&P18=",
     true, kBadRequest, "P16 must be a whole number"},
    {"unknown user in the base path", "/u/999/WebServices/wiro.asp", "Op=GetUserID&P1=v6", false,
     kUnknownUser, "no user 999"},
};

// One bad body for the upload page; unlike BadCall it carries its own Content-Type, since some
// rows break only the header.
struct BadUpload {
    const char* what;
    std::string contentType;
    std::string body;
    std::string says;
};

// Builds one part framed by the boundary; with closed false the final two dashes and line end are
// left off, so the multipart never ends. Example: boundary b and content x give --b, the two
// headers, a blank line, x, then --b-- after a line end.
std::string part(const std::string& disposition, const std::string& boundary,
                 const std::string& content, bool closed = true) {
    return "--" + boundary + "\r\nContent-Disposition: form-data; " + disposition +
           "\r\nContent-Type: application/upload\r\n\r\n" + content + "\r\n--" + boundary +
           (closed ? "--\r\n" : "");
}

// The header a well-formed upload sends, so rows that use it can fail only through their body.
const std::string kType = std::string("multipart/form-data; boundary=") + tstest::kBoundary;

// Each row breaks one thing: the type, the boundary parameter, the boundary in the body (header
// and body disagree), the length (the unclosed part cut to 90 bytes), the file name, or the field
// name.
const std::vector<BadUpload> kBadUploads = {
    {"not multipart", "application/octet-stream", "just bytes", "must be a multipart"},
    {"no boundary", "multipart/form-data",
     part("name=\"FileField\"; filename=\"a.docx\"", tstest::kBoundary, "x"), "no boundary"},
    {"other boundary in the body", kType,
     part("name=\"FileField\"; filename=\"a.docx\"", "other-boundary", "x"), "malformed"},
    {"body cut short", kType,
     part("name=\"FileField\"; filename=\"a.docx\"", tstest::kBoundary, "x", false).substr(0, 90),
     "malformed"},
    {"no upload name", kType, part("name=\"FileField\"; filename=\"\"", tstest::kBoundary, "x"),
     "names no file"},
    {"no FileField", kType, part("name=\"Other\"; filename=\"a.docx\"", tstest::kBoundary, "x"),
     "no field FileField"},
};

// One server serves every row, and each row ends with a good GetUserID call expecting 101, so a
// row that leaves the server broken fails itself and not a later row.
TEST(Malformed, BadCallsGetAnErrorElementThatSaysWhatWasWrong) {
    vztest::TestServer server;
    for (const auto& c : kBadCalls) {
        SCOPED_TRACE(c.what);
        // A posted row sends its query as the form body, hence the form content type; a GET row
        // appends it after the question mark.
        auto r = c.post ? tstest::post(server.url() + c.path, c.query,
                                       {{"Content-Type", "application/x-www-form-urlencoded"}})
                        : tstest::get(server.url() + c.path + "?" + c.query);
        // A transport failure ends the test, since the status and body checks after it would then
        // read nothing.
        ASSERT_EQ(r.code, CURLE_OK);
        EXPECT_EQ(r.status, 500);
        auto e = tstest::errorOf(r.body);
        EXPECT_EQ(e.number, c.number) << r.body;
        EXPECT_NE(e.description.find(c.says), std::string::npos) << e.description;
        EXPECT_EQ(tstest::call(server.url(), "GetUserID", {}).body, "101");
    }
}

TEST(Malformed, BadUploadsGetAnErrorElementAndStoreNothing) {
    vztest::TestServer server;
    for (const auto& c : kBadUploads) {
        SCOPED_TRACE(c.what);
        auto r = tstest::post(server.url() + "/WebServices/UploadToTransfer.ashx", c.body,
                              {{"Content-Type", c.contentType}});
        ASSERT_EQ(r.code, CURLE_OK);
        EXPECT_EQ(r.status, 500);
        auto e = tstest::errorOf(r.body);
        EXPECT_EQ(e.number, kUploadFailed) << r.body;
        EXPECT_EQ(e.source, "UploadToTransfer.ashx");
        EXPECT_NE(e.description.find(c.says), std::string::npos) << e.description;
        // Checked after each row, so a row that stored a file before refusing it shows here.
        EXPECT_TRUE(server.uploads().empty());
        EXPECT_EQ(tstest::call(server.url(), "GetUserID", {}).body, "101");
    }
    // A multipart body sent to the web-service page is refused the same way.
    auto r = tstest::post(server.url() + "/WebServices/wiro.asp", tstest::uploadBody("a.docx", "x"),
                          {{"Content-Type", kType}});
    // The web-service page is expected to refuse even a well-formed upload body with the
    // bad-request number.
    EXPECT_EQ(tstest::errorOf(r.body).number, kBadRequest);
}

TEST(Malformed, GarbageOnTheWireIsRefusedAndTheServerGoesOn) {
    vztest::TestServer server;
    // A line with no method, path or version must get a 400 status line; rfind at position 0 tests
    // only the start of the answer.
    std::string answer = tstest::rawExchange(server.port(), "NONSENSE\r\n\r\n");
    EXPECT_EQ(answer.rfind("HTTP/1.1 400", 0), 0u) << answer;
    // The length is given so that the leading NUL byte is sent; only the server outliving these
    // bytes matters, so the answer is ignored.
    tstest::rawExchange(server.port(), std::string("\0\xff\x01 garbage\r\n\r\n", 16));
    // A body shorter than its announced length ends with the read time-out, not a crash.
    std::thread slow([&] {
        tstest::rawExchange(server.port(),
                            "POST /WebServices/wiro.asp HTTP/1.1\r\nHost: x\r\n"
                            "Content-Length: 100\r\n\r\nOp=Get");
    });
    EXPECT_EQ(tstest::call(server.url(), "GetUserID", {}).body, "101");
    // rawExchange returns once the server closes the connection or after 3 seconds, so this join
    // waits at most that long.
    slow.join();
    // An unknown page is "not found", as on a real server.
    EXPECT_EQ(tstest::get(server.url() + "/WebServices/other.asp").status, 404);
}

TEST(Malformed, TheServerListensOnLoopbackOnly) {
    vztest::TestServer server;
    EXPECT_EQ(server.url().rfind("http://127.0.0.1:", 0), 0u);
    // 127.0.0.2 is a loopback address too, but not the one the server is bound to.
    int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(server.port()));
    inet_pton(AF_INET, "127.0.0.2", &addr.sin_addr);
    EXPECT_NE(connect(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(sock);
}

// Each signal gets a fresh server: an upload first makes the uploads folder exist, then a GetUser
// call is held by a scripted delay of 30000 while the signal arrives.
TEST(Malformed, StopSignalsEndTheServerCleanlyEvenDuringAnAnswer) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        vztest::TestServer server;
        ASSERT_EQ(tstest::upload(server.url(), "a.docx", "bytes").status, 200);
        // at throws when there is no upload or no file entry, which fails the test; the folder is
        // the parent of the stored file.
        const std::filesystem::path uploads =
            std::filesystem::path(server.uploads().at(0).at("file").get<std::string>())
                .parent_path();
        ASSERT_TRUE(std::filesystem::is_directory(uploads));
        server.script(vztest::ScriptedAnswer("GetUser").delay(30000));
        std::thread waiting([&] { tstest::call(server.url(), "GetUser", {}); });
        // Gives the waiting call time to reach the server, so the stop comes during an answer and
        // not before it.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        auto start = std::chrono::steady_clock::now();
        // stop must report 0 and return within 3 seconds, so the server must not finish the held
        // answer first.
        EXPECT_EQ(server.stop(sig), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
        // The waiting call can return only once the server is gone or has answered, so this join
        // ends after the stop.
        waiting.join();
        // The temporary folder of the uploads went with the server.
        EXPECT_FALSE(std::filesystem::exists(uploads.parent_path()));
    }
}

// The fixture spells a user key as nmae; the server must refuse it at start, which the constructor
// reports as runtime_error.
TEST(Malformed, AFixtureWithAMisspeltKeyIsRefusedAtStart) {
    auto path = std::filesystem::temp_directory_path() /
                ("testserver-bad-fixture-" + std::to_string(getpid()) + ".json");
    // The temporary ofstream flushes and closes at the end of this statement, before the server
    // reads the file.
    std::ofstream(path) << R"({"defaultUserId": 1, "users": [{"id": 1, "nmae": "Typo"}]})";
    EXPECT_THROW(vztest::TestServer server(path.string()), std::runtime_error);
    std::filesystem::remove(path);
}

}  // namespace
