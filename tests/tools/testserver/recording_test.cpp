// The upload and the recording calls: a file sent under its upload name becomes a new version
// of the item that a recording call names, and later reads show that version.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "tests/support/testserver_process.h"
#include "tests/tools/testserver/http_client_support.h"

namespace {

using tstest::call;
using tstest::select;

// Bytes of every value, so that a stored file that lost or changed bytes shows.
std::string sampleBytes(size_t n) {
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        // 131 is odd, so i*131 mod 256 takes all 256 values in any 256 consecutive indices; for
        // example, i = 0, 1, 2 give 7, 138, 13.
        bytes[i] = static_cast<char>((i * 131 + 7) % 256);
    }
    return bytes;
}

// Runs one read and answers one attribute of the first node the XPath selects. The result is "<no
// row>" when nothing matches, and an empty string when the node lacks the attribute, since the
// map's operator[] inserts it.
std::string firstRow(const std::string& base, const std::string& op,
                     const std::vector<std::string>& params, const std::string& column,
                     const std::string& xpath = "//z:row") {
    auto nodes = select(call(base, op, params).body, xpath);
    return nodes.empty() ? "<no row>" : nodes[0][column];
}

// One recording operation, the read that must show its result, and what the version log must hold
// afterwards.
struct RecordCase {
    const char* what;
    std::string op;
    std::vector<std::string> params;  // "%u" stands for the upload name
    // Compared with the kind field of the logged version.
    const char* kind;
    int itemId;          // 0: a new related document
    std::string readOp;  // the read that shows the new version
    std::vector<std::string> readParams;
    // Selects the node whose attributes are compared; the activity row picks the version element
    // marked latest instead of a row.
    std::string xpath;
    std::map<std::string, std::string> shows;  // attributes the read shows afterwards
};

// Parameters follow the client's order; for the three UploadAndUpdate rows they are host, project
// 12, item, upload name, author, comments and three further values. Item 45 must read version 3
// after one recording.
const std::vector<RecordCase> kRecordings = {
    {"deliverable",
     "WIRO_API.CDeliverable.UploadAndUpdate",
     {"Microsoft Excel", "12", "45", "%u", "Olivia Owner", "Third & final", "1", "1", "Done\nok"},
     "deliverable",
     45,
     "TLXBLL.APPLICATION.GETPROJECTDELIVERABLE",
     {"45"},
     "//z:row",
     {{"Version", "3"}, {"StatusCode", "1"}, {"StatusComment", "Done\nok"}}},
    {"activity",
     "WIRO_API.CActivity.UploadAndUpdate",
     {"Microsoft Word", "12", "67", "%u", "Olivia Owner", "Step two", "0", "3", "Notes"},
     "activity",
     67,
     "ACTIVITY_API.CACTIVITY.GETMULTIVERSIONDETAILSASXML",
     {"67"},
     "//prj:version[@vtype='latest']",
     {{"vnum", "2"}}},
    {"gate document",
     "WIRO_API.CGateDocument.UploadAndUpdate",
     {"Microsoft PowerPoint", "12", "77", "%u", "Olivia Owner", "Gate pack", "1", "0",
      "Ready for review"},
     "gateDocument",
     77,
     "TLXBLL.APPLICATION.GETPROJECTGATEDOCUMENT",
     {"77", "101"},
     "//z:row",
     {{"LatestVersion", "2"}, {"StatusComment", "Ready for review"}}},
    {"new version of a related document",
     "TLXBLL.Application.UploadProjectRelatedFile2",
     {"89", "%u", "Market Study 2", "Ann Author", "Specs & Plans", "New text", "False"},
     "relatedFile",
     89,
     "TLXBLL.APPLICATION.GetProjectRelatedFile",
     {"89"},
     "//z:row",
     {{"Name", "Market Study 2"},
      {"Author", "Ann Author"},
      {"GroupName", "Specs & Plans"},
      {"Description", "New text"},
      {"Published", "False"}}},
};

// One server serves all rows in order, so each recording adds one entry to the version log and n
// counts them.
TEST(Recording, UploadThenRecordAddsTheVersionThatLaterReadsShow) {
    vztest::TestServer server;
    int n = 0;
    for (const auto& c : kRecordings) {
        SCOPED_TRACE(c.what);
        // The name holds blanks, & and angle brackets, which encode must turn into + and %XX and
        // the server must decode back.
        std::string name = "Plan " + std::to_string(++n) + " & <notes>.docx";
        // Sizes 70001 to 70004 differ per row, so a size or file taken from another upload would
        // not match.
        std::string bytes = sampleBytes(70000 + n);
        auto up = tstest::upload(server.url(), name, bytes);
        ASSERT_EQ(up.status, 200) << up.body;
        EXPECT_EQ(up.body.find("<error"), std::string::npos);

        // Swaps the %u placeholder for this row's upload name, so the recording names the file
        // just sent.
        auto params = c.params;
        for (auto& p : params) {
            if (p == "%u") {
                p = name;
            }
        }
        // Sent as a form POST; a recording is expected to answer status 200 with an empty body.
        auto reply = call(server.url(), c.op, params, true);
        EXPECT_EQ(reply.status, 200) << reply.body;
        EXPECT_EQ(reply.body, "");
        for (const auto& [column, value] : c.shows) {
            EXPECT_EQ(firstRow(server.url(), c.readOp, c.readParams, column, c.xpath), value)
                << column;
        }

        auto versions = server.versions();
        // Exactly n entries, one per row so far, so neither the uploads nor the reads may log a
        // version.
        ASSERT_EQ(versions.size(), static_cast<size_t>(n));
        const auto& v = versions.back();
        EXPECT_EQ(v["operation"], c.op);
        EXPECT_EQ(v["kind"], c.kind);
        EXPECT_EQ(v["itemId"], c.itemId);
        EXPECT_EQ(v["userId"], 101);
        EXPECT_EQ(v["version"]["uploadName"], name);
        EXPECT_EQ(v["uploadSize"], bytes.size());
        // Compares the stored file with the sent bytes, so any lost or changed byte fails.
        EXPECT_EQ(tstest::readFile(v["uploadFile"].get<std::string>()), bytes);
    }
    // The values of the version operations as sent: host, author, comments, flag, status, notes.
    auto first = server.versions()[0];
    // The first entry comes from the deliverable row, whose publish and status values were both
    // sent as "1" and are logged as numbers.
    EXPECT_EQ(first["host"], "Microsoft Excel");
    EXPECT_EQ(first["version"]["author"], "Olivia Owner");
    EXPECT_EQ(first["version"]["comments"], "Third & final");
    EXPECT_EQ(first["version"]["publish"], 1);
    EXPECT_EQ(first["version"]["status"], 1);
    EXPECT_EQ(first["version"]["notes"], "Done\nok");
}

// A creation answers the new id as its body and logs one version with created set.
TEST(Recording, CreationAnswersTheNewIdAndTheDocumentJoinsTheTree) {
    vztest::TestServer server;
    ASSERT_EQ(tstest::upload(server.url(), "Minutes.docx", "minutes").status, 200);
    auto reply = call(server.url(), "TLXBLL.Application.CreateProjectRelatedFile2",
                      {"12", "Minutes.docx", "Kick-off minutes", "Olivia Owner", "Research",
                       "First meeting", "True"},
                      true);
    ASSERT_EQ(reply.status, 200) << reply.body;
    ASSERT_FALSE(reply.body.empty());
    // stoi throws on a body that does not start with a number, which fails the test.
    int id = std::stoi(reply.body);
    EXPECT_GT(id, 95);  // above every related document of the fixture

    auto tree =
        select(call(server.url(), "WIRO_API.CUser.GetMyProjectsRelatedFiles", {"0", ""}).body,
               "//project[@pid='12']/relatedfile[@id='" + std::to_string(id) + "']");
    // Exactly one relatedfile with the new id must sit under project 12 in the tree.
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_EQ(tree[0]["name"], "Kick-off minutes");
    EXPECT_EQ(firstRow(server.url(), "TLXBLL.APPLICATION.GETPROJECTRELATEDFILE",
                       {std::to_string(id)}, "Published"),
              "True");
    // The date must be filled by the server, since no parameter carries it.
    EXPECT_NE(firstRow(server.url(), "TLXBLL.APPLICATION.GETPROJECTRELATEDFILE",
                       {std::to_string(id)}, "Date"),
              "");
    auto v = server.versions();
    ASSERT_EQ(v.size(), 1u);
    // The single entry must be marked as a creation and name the id the reply gave.
    EXPECT_EQ(v[0]["created"], true);
    EXPECT_EQ(v[0]["itemId"], id);
}

// Rows run in order on one server, so recorded counts the versions logged so far; a cancelled row
// must leave the count unchanged, while a warned row still records.
TEST(Recording, ServerRepliesCancelOrWarn) {
    vztest::TestServer server;
    ASSERT_EQ(tstest::upload(server.url(), "A.docx", "a").status, 200);
    struct ReplyCase {
        const char* what;
        std::string op;
        std::vector<std::string> params;
        std::string reply;
        bool recorded;
    };
    // Each row names an item for which the server is expected to answer the given text instead of
    // an empty body or an id.
    const std::vector<ReplyCase> cases = {
        {"cancelled deliverable",
         "WIRO_API.CDeliverable.UploadAndUpdate",
         {"Microsoft Word", "12", "58", "A.docx", "O", "", "0", "0", ""},
         "CancelMessage:This deliverable is being audited. Try again tomorrow.",
         false},
        {"warned deliverable",
         "WIRO_API.CDeliverable.UploadAndUpdate",
         {"Microsoft Word", "12", "59", "A.docx", "O", "", "0", "0", ""},
         "BrokenLinks:Sheet1!A1 links to missing.xlsx",
         true},
        {"cancelled gate document",
         "WIRO_API.CGateDocument.UploadAndUpdate",
         {"Microsoft Word", "12", "83", "A.docx", "O", "", "0", "0", ""},
         "CancelMessage:Gate review in progress.",
         false},
        {"creation with a warning instead of the id",
         "TLXBLL.Application.CreateProjectRelatedFile2",
         {"41", "A.docx", "Linked", "O", "[Default]", "", "False"},
         "BrokenLinks:The new document links to files the server cannot find.",
         true},
        {"warned related document",
         "TLXBLL.Application.UploadProjectRelatedFile2",
         {"94", "A.docx", "Server warns of broken links", "O", "Research", "", "True"},
         "BrokenLinks:Chart1 links to old.xlsx",
         true},
    };
    size_t recorded = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto reply = call(server.url(), c.op, c.params, true);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, c.reply);
        recorded += c.recorded ? 1 : 0;
        // Checked after every row, so a cancelled row that still logged a version fails at once.
        EXPECT_EQ(server.versions().size(), recorded);
    }
}

// Two uploads under one name must leave one entry holding the later, longer bytes.
TEST(Recording, TheLatestUploadOfANameCounts) {
    vztest::TestServer server;
    ASSERT_EQ(tstest::upload(server.url(), "Same.docx", "first").status, 200);
    ASSERT_EQ(tstest::upload(server.url(), "Same.docx", "second, longer").status, 200);
    auto uploads = server.uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(tstest::readFile(uploads[0]["file"].get<std::string>()), "second, longer");
    // The stored file's name is the server's own, never the upload name.
    EXPECT_EQ(std::filesystem::path(uploads[0]["file"].get<std::string>()).filename().string(),
              "upload-2.bin");
}

// The store folder is named by the process id and emptied first, so leftovers of an earlier run
// cannot count.
TEST(Recording, AStoreKeepsUploadsAndVersionsAcrossRestartsUntilReset) {
    auto store =
        std::filesystem::temp_directory_path() / ("testserver-store-" + std::to_string(getpid()));
    std::filesystem::remove_all(store);
    // Records deliverable 45 with upload Kept.docx; the same parameters are used before and after
    // the restart.
    std::string params[] = {"Microsoft Word", "12", "45", "Kept.docx", "O", "Kept", "0", "0", ""};
    {
        vztest::TestServer server(vztest::TestServer::defaultFixture(), store.string());
        ASSERT_EQ(tstest::upload(server.url(), "Kept.docx", "kept bytes").status, 200);
        ASSERT_EQ(call(server.url(), "WIRO_API.CDeliverable.UploadAndUpdate",
                       std::vector<std::string>(std::begin(params), std::end(params)), true)
                      .status,
                  200);
        ASSERT_EQ(call(server.url(), "TLXBLL.Application.CreateProjectRelatedFile2",
                       {"12", "Kept.docx", "Kept doc", "O", "Research", "", "True"}, true)
                      .status,
                  200);
        // Each block's server ends at its closing brace; here stop must also report 0.
        EXPECT_EQ(server.stop(), 0);
    }
    {
        vztest::TestServer server(vztest::TestServer::defaultFixture(), store.string());
        // After the reset below, item 45 reads version 2, so 3 here means the first server's
        // recording was kept across the restart.
        EXPECT_EQ(
            firstRow(server.url(), "TLXBLL.APPLICATION.GETPROJECTDELIVERABLE", {"45"}, "Version"),
            "3");
        // Two entries: the recording and the creation done by the first server.
        EXPECT_EQ(server.versions().size(), 2u);
        ASSERT_EQ(server.uploads().size(), 1u);
        EXPECT_EQ(tstest::readFile(server.uploads()[0]["file"].get<std::string>()), "kept bytes");
        auto tree =
            select(call(server.url(), "WIRO_API.CUser.GetMyProjectsRelatedFiles", {"0", ""}).body,
                   "//relatedfile[@name='Kept doc']");
        EXPECT_EQ(tree.size(), 1u);
        // A recording names an upload that the restarted server still has.
        EXPECT_EQ(call(server.url(), "WIRO_API.CDeliverable.UploadAndUpdate",
                       std::vector<std::string>(std::begin(params), std::end(params)), true)
                      .status,
                  200);

        // reset returns item 45 to version 2 and empties the log and the uploads; the third server
        // checks that the store was emptied as well.
        server.reset();
        EXPECT_EQ(
            firstRow(server.url(), "TLXBLL.APPLICATION.GETPROJECTDELIVERABLE", {"45"}, "Version"),
            "2");
        EXPECT_TRUE(server.versions().empty());
        EXPECT_TRUE(server.uploads().empty());
    }
    {
        vztest::TestServer server(vztest::TestServer::defaultFixture(), store.string());
        EXPECT_TRUE(server.versions().empty());
    }
    // Removes the store folder so that no later run finds it.
    std::filesystem::remove_all(store);
}

}  // namespace
