// The control endpoints: scripted answers (status, body, delay, dropped connection; once or
// until reset) and the ordered request log.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "tests/support/testserver_process.h"
#include "tests/tools/testserver/http_client_support.h"

namespace {

using tstest::call;

// One row of the scripted-answer table: the script to install, which request to send, and the
// answer expected while the script is in force.
struct ScriptCase {
    const char* what;
    vztest::ScriptedAnswer script;
    bool upload;  // the scripted request is an upload, else "GetUserID"
    long status;
    std::string body;
    // The loop sends this many requests under the script before resetting it. The until-reset case
    // uses 3 to show that the script keeps answering past the first request.
    int times;  // how many requests the script answers before the server answers itself
};

// An error element used both with status 500 and with status 200, so the script's status and body
// are shown to be independent.
const std::string kOldServer =
    "<error number=\"-2147219700\" source=\"wiro\" description=\"too old\"/>";

TEST(Control, ScriptedAnswersStandForTheServersOnceOrUntilReset) {
    vztest::TestServer server;
    const std::vector<ScriptCase> cases = {
        {"error element once", vztest::ScriptedAnswer("GetUserID").status(500).body(kOldServer),
         false, 500, kOldServer, 1},
        {"body with status 200 until reset",
         vztest::ScriptedAnswer("GetUserID").body("not a number").untilReset(), false, 200,
         "not a number", 3},
        {"status alone", vztest::ScriptedAnswer("GetUserID").status(404), false, 404, "", 1},
        {"every request", vztest::ScriptedAnswer("*").status(503).body("busy"), false, 503, "busy",
         1},
        {"the upload", vztest::ScriptedAnswer("upload").status(403), true, 403, "", 1},
        {"the upload, an error element with status 200",
         vztest::ScriptedAnswer("upload").status(200).body(kOldServer), true, 200, kOldServer, 1},
    };
    // Each case installs its script, checks `times` scripted answers, resets, then checks the
    // server's own answer: 200 with "101" for GetUserID, or 200 with an empty body for the upload.
    // The reset also keeps an until-reset script from leaking into the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.script(c.script);
        // The "*" case still sends GetUserID, so a target of "*" must match it.
        auto send = [&] {
            return c.upload ? tstest::upload(server.url(), "S.docx", "bytes")
                            : call(server.url(), "GetUserID", {});
        };
        for (int i = 0; i < c.times; ++i) {
            auto r = send();
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(r.body, c.body);
        }
        server.reset();
        auto r = send();
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, c.upload ? "" : "101");
    }
    // A scripted upload answer stores nothing.
    server.reset();
    // The server is reset first so that no earlier script applies. `uploads()` is then empty only
    // if the scripted 500 kept the file from being stored.
    server.script(vztest::ScriptedAnswer("upload").status(500));
    tstest::upload(server.url(), "Lost.docx", "bytes");
    EXPECT_TRUE(server.uploads().empty());
}

// A script with only a delay still lets the server's own answer through, 400 ms late.
TEST(Control, ADelayHoldsTheRealAnswerBack) {
    vztest::TestServer server;
    server.script(vztest::ScriptedAnswer("GetUser").delay(400));
    auto start = std::chrono::steady_clock::now();
    auto r = call(server.url(), "GetUser", {});
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(400));
    EXPECT_EQ(r.status, 200);
    EXPECT_NE(r.body.find("Olivia Owner"), std::string::npos);
    // The delay was used up: the next answer comes at once.
    start = std::chrono::steady_clock::now();
    call(server.url(), "GetUser", {});
    // 300 ms stays well below the 400 ms delay, so a delay that applied a second time would fail
    // this check.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
}

TEST(Control, ADroppedConnectionAnswersNothingAndTheServerGoesOn) {
    vztest::TestServer server;
    server.script(vztest::ScriptedAnswer("GetUserID").drop());
    auto r = call(server.url(), "GetUserID", {});
    // `CURLE_GOT_NOTHING` is curl's code for a connection closed without any response.
    EXPECT_EQ(r.code, CURLE_GOT_NOTHING);

    server.script(vztest::ScriptedAnswer("upload").drop());
    // A 4 MiB body may still be in transit when the connection drops, so only failure is checked,
    // not which curl code it gives.
    auto u = tstest::upload(server.url(), "Big.docx", std::string(4 << 20, 'x'));
    EXPECT_NE(u.code, CURLE_OK);
    EXPECT_TRUE(server.uploads().empty());

    EXPECT_EQ(call(server.url(), "GetUserID", {}).body, "101");
    auto log = server.requests();
    // Dropped requests are still logged, with status 0, ahead of the third request answered
    // normally.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].status, 0);
    EXPECT_EQ(log[1].status, 0);
    EXPECT_EQ(log[2].status, 200);
}

TEST(Control, TheLogKeepsRequestsInOrderWithHeadersAndBodyAsSent) {
    vztest::TestServer server;
    call(server.url(), "GetUserID", {});
    std::string form = tstest::callText("IsProjectTeamMember", {"12"});
    // A request under `userUrl(103)` keeps its "/u/103" prefix in the logged target.
    tstest::post(server.userUrl(103) + "/WebServices/wiro.asp", form,
                 {{"lastCached", "12/14/2026 1:53:00 PM"},
                  {"Content-Type", "application/x-www-form-urlencoded"}});
    // The explicit length of 7 keeps the leading NUL; constructing from the bare literal would
    // stop at it.
    std::string binary("\0\x01\xff\r\n--", 7);
    tstest::post(server.url() + "/WebServices/wiro.asp?Op=UPDATEUSERACCESSLOG&P1=v6", binary,
                 {{"Zeta", "1"}, {"Alpha", "2"}});
    tstest::upload(server.url(), "Plan.docx", "PLAN");
    // The count of 4 below shows that this control request did not enter the log.
    server.versions();  // control requests are not logged

    auto log = server.requests();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].method, "GET");
    EXPECT_EQ(log[0].target, "/WebServices/wiro.asp?Op=GetUserID&P1=v6");
    EXPECT_EQ(log[0].operation, "GetUserID");
    EXPECT_EQ(log[0].body, "");

    EXPECT_EQ(log[1].method, "POST");
    EXPECT_EQ(log[1].target, "/u/103/WebServices/wiro.asp");
    EXPECT_EQ(log[1].body, form);
    EXPECT_EQ(log[1].operation, "IsProjectTeamMember");
    // The headers in the order sent: lastCached before Content-Type.
    std::vector<std::string> names;
    for (const auto& [name, value] : log[1].headers) {
        names.push_back(name);
    }
    // A missing name gives `names.size()`, so the next check also proves that Content-Type was
    // found.
    auto pos = [&](const std::string& n) {
        return std::find(names.begin(), names.end(), n) - names.begin();
    };
    EXPECT_LT(pos("lastCached"), pos("Content-Type"));
    EXPECT_LT(pos("Content-Type"), static_cast<long>(names.size()));
    // The header lookup ignores case, as "LASTCACHED" finds lastCached.
    EXPECT_EQ(log[1].header("LASTCACHED"), "12/14/2026 1:53:00 PM");

    EXPECT_EQ(log[2].body, binary);
    EXPECT_EQ(log[2].bodyLength, binary.size());
    std::vector<std::string> names2;
    for (const auto& [name, value] : log[2].headers) {
        names2.push_back(name);
    }
    auto zeta = std::find(names2.begin(), names2.end(), "Zeta");
    auto alpha = std::find(names2.begin(), names2.end(), "Alpha");
    ASSERT_NE(zeta, names2.end());
    ASSERT_NE(alpha, names2.end());
    EXPECT_LT(zeta, alpha);

    EXPECT_EQ(log[3].target, "/WebServices/UploadToTransfer.ashx");
    EXPECT_EQ(log[3].body, tstest::uploadBody("Plan.docx", "PLAN"));
    EXPECT_EQ(log[3].header("CharSet"), "UTF-8");
    EXPECT_TRUE(log[3].seq > log[2].seq && log[2].seq > log[1].seq && log[1].seq > log[0].seq);

    server.clearRequests();
    EXPECT_TRUE(server.requests().empty());
}

// The upload is 3 << 20 bytes (3 MiB). The log keeps only the first 1 << 20 bytes (1 MiB) of the
// multipart body, while `bodyLength` counts the whole body, boundaries included.
TEST(Control, ALargeBodyIsLoggedByItsStartAndLength) {
    vztest::TestServer server;
    std::string bytes(3 << 20, 'b');
    ASSERT_EQ(tstest::upload(server.url(), "Large.bin", bytes).status, 200);
    auto log = server.requests();
    ASSERT_EQ(log.size(), 1u);
    std::string full = tstest::uploadBody("Large.bin", bytes);
    EXPECT_EQ(log[0].bodyLength, full.size());
    EXPECT_EQ(log[0].body, full.substr(0, 1 << 20));
}

TEST(Control, TheControlAnswersStayReadableWhateverBytesArrived) {
    vztest::TestServer server;
    ASSERT_EQ(tstest::upload(server.url(), "Bericht.docx", "x").status, 200);
    // UTF-8 text travels unchanged; a byte that is no UTF-8 (a Latin-1 "é") must not break the
    // log or the recorded versions.
    std::string form = tstest::callText("WIRO_API.CDeliverable.UploadAndUpdate",
                                        {"Microsoft Word", "12", "45", "Bericht.docx",
                                         "J\xe9r\xf4me", "Größe & € – ok", "0", "0", ""});
    auto r = tstest::post(server.url() + "/WebServices/wiro.asp", form,
                          {{"Content-Type", "application/x-www-form-urlencoded"}});
    ASSERT_EQ(r.status, 200) << r.body;
    auto versions = server.versions();
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(versions[0]["version"]["comments"], "Größe & € – ok");
    // Only the presence of an author is checked; its bytes are not compared.
    EXPECT_FALSE(versions[0]["version"]["author"].get<std::string>().empty());
    auto log = server.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].body, form);  // the body itself travels in base64, byte for byte
    // Reading deliverable 45 back must show Version "3" after the UploadAndUpdate call.
    EXPECT_EQ(
        tstest::select(
            tstest::call(server.url(), "TLXBLL.APPLICATION.GETPROJECTDELIVERABLE", {"45"}).body,
            "//z:row")[0]["Version"],
        "3");
}

// The four texts are broken JSON, a script without a target, an unknown field, and a status of 42.
// Each is refused with 400. The final GetUserID shows that none of them was installed.
TEST(Control, AMalformedScriptIsRefused) {
    vztest::TestServer server;
    for (const char* text : {"{", "{\"status\": 500}", "{\"target\": \"X\", \"colour\": 1}",
                             "{\"target\": \"X\", \"status\": 42}"}) {
        SCOPED_TRACE(text);
        auto r = tstest::post(server.url() + "/_control/script", text,
                              {{"Content-Type", "application/json"}});
        EXPECT_EQ(r.status, 400);
    }
    EXPECT_EQ(call(server.url(), "GetUserID", {}).body, "101");
}

}  // namespace
