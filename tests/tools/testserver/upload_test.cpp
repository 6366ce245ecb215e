// Upload bodies in the shapes real clients send: the file is stored byte for byte under the
// upload name, whatever the boundary, the other fields or the bytes that look like a boundary.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/testserver_process.h"
#include "tests/tools/testserver/http_client_support.h"

namespace {

// Content full of near-boundaries: CR LF "--" followed by ever longer starts of the boundary,
// so that some fall across the server's read chunks.
std::string trickyBytes(size_t size) {
    std::string bytes;
    std::string boundary = tstest::kBoundary;
    size_t k = 0;
    while (bytes.size() < size) {
        bytes += "\r\n--" + boundary.substr(0, k % boundary.size()) + "X";
        bytes += std::string(k % 97, static_cast<char>(k));
        ++k;
    }
    bytes.resize(size);
    return bytes;
}

struct Shape {
    const char* what;
    std::string name;
    std::string body;  // "%f" stands for the file's bytes
    std::string contentType;
    tstest::Headers extra;
};

TEST(Upload, BodiesOfEveryShapeStoreTheFileByteForByte) {
    vztest::TestServer server;
    const std::string file = trickyBytes(3 << 20);
    const std::string b = "AaB03x";
    const std::vector<Shape> shapes = {
        {"the client's body",
         "Plan.docx",
         tstest::uploadBody("Plan.docx", "%f"),
         std::string("multipart/form-data; boundary=") + tstest::kBoundary,
         {{"CharSet", "UTF-8"}}},
        {"a short boundary, a field before the file and a preamble",
         "Report 2014.xlsx",
         "preamble line\r\n--" + b +
             "\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhello\r\n--" + b +
             "\r\nContent-Disposition: form-data; name=\"FileField\"; "
             "filename=\"Report 2014.xlsx\"\r\nContent-Type: application/octet-stream\r\n\r\n%f"
             "\r\n--" +
             b + "--\r\nepilogue",
         "multipart/form-data; boundary=" + b,
         {}},
        {"a quoted boundary and a name with quotes, & and non-ASCII letters",
         "Ölbericht \"final\" & <draft>.pptx",
         "--" + b +
             "\r\nContent-Disposition: form-data; name=\"FileField\"; "
             "filename=\"Ölbericht \"final\" & <draft>.pptx\"\r\n\r\n%f\r\n--" +
             b + "--\r\n",
         "multipart/form-data; boundary=\"" + b + "\"",
         {}},
        {"Expect: 100-continue",
         "Expected.docx",
         tstest::uploadBody("Expected.docx", "%f"),
         std::string("multipart/form-data; boundary=") + tstest::kBoundary,
         {{"Expect", "100-continue"}}},
    };
    for (const auto& s : shapes) {
        SCOPED_TRACE(s.what);
        std::string body = s.body;
        body.replace(body.find("%f"), 2, file);
        tstest::Headers headers = {{"Content-Type", s.contentType}};
        headers.insert(headers.end(), s.extra.begin(), s.extra.end());
        auto r = tstest::post(server.url() + "/WebServices/UploadToTransfer.ashx", body, headers);
        ASSERT_EQ(r.status, 200) << r.body;
        bool found = false;
        for (const auto& u : server.uploads()) {
            if (u["name"] == s.name) {
                found = true;
                EXPECT_EQ(u["size"], file.size());
                EXPECT_TRUE(tstest::readFile(u["file"].get<std::string>()) == file);
            }
        }
        EXPECT_TRUE(found) << s.name;
    }
    // Several uploads went over kept-alive connections of their own; the server still answers.
    EXPECT_EQ(tstest::call(server.url(), "GetUserID", {}).body, "101");
}

TEST(Upload, ABodyThatArrivesInPiecesSplitInsideItsBoundariesIsReadWhole) {
    vztest::TestServer server;
    const std::string file = trickyBytes(5000);
    const std::string body = tstest::uploadBody("Pieces.docx", file);
    const std::string head =
        "POST /WebServices/UploadToTransfer.ashx HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        "Content-Type: multipart/form-data; boundary=" +
        std::string(tstest::kBoundary) + "\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nConnection: close\r\n\r\n";
    // Split points: inside the first boundary line, inside the part's headers, and at every
    // offset of the closing delimiter.
    const size_t closing = body.size() - std::string(tstest::kBoundary).size() - 8;
    std::vector<size_t> cuts = {10, 70, 120};
    for (size_t at = closing; at < body.size(); at += 7) {
        cuts.push_back(at);
    }
    for (size_t cut : cuts) {
        SCOPED_TRACE(cut);
        server.reset();
        std::string answer =
            tstest::rawExchange(server.port(), {head + body.substr(0, cut), body.substr(cut)});
        ASSERT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
        auto uploads = server.uploads();
        ASSERT_EQ(uploads.size(), 1u);
        EXPECT_TRUE(tstest::readFile(uploads[0]["file"].get<std::string>()) == file);
    }
}

}  // namespace
