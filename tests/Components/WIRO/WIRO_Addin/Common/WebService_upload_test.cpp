// The file upload: the multipart body byte for byte, the size limit, the six passes on an
// injectable clock, staging copies, and the answers of the upload handler.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>

#include "Common/FileUpload.h"
#include "Common/SavedFileCopy.h"
#include "Common/WebService.h"
#include "platform/net/http_request.h"
#include "platform/sys/digest.h"
#include "platform/sys/sys.h"
#include "platform/ui/event_loop.h"
#include "tests/Components/WIRO/WIRO_Addin/Common/WebService_support.h"
#include "tests/platform/office/package_fixture.h"

namespace {

const std::string kBoundary = "---------------------------998284F0-10C0-4D3B-8D1C-22EAA672A15D";
const char* kRetry =
    "\r\n\r\n            Please retry your Save to Vantora. If the problem persists, please "
    "contact your Administrator.\r\n\r\n";
const char* kTooLarge =
    "File size is greater than maximum allowed. Please contact your server administrator.";

class Upload : public wstest::ServerTest {
  protected:
    void SetUp() override {
        ServerTest::SetUp();
        wiro::SetLoggedIn(true);
        folder = sys::TempFolder() + "upload-test-" + std::to_string(getpid()) + "/";
        mkdir(folder.c_str(), 0700);
    }
    void TearDown() override {
        ui::EventLoop::Instance().SetClock(nullptr);
        ServerTest::TearDown();
    }
    std::string Write(const std::string& name, const std::string& bytes) {
        std::string path = folder + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    void Limit(const std::string& answer) {
        server->script(vztest::ScriptedAnswer("MaxFileUploadSize")
                           .status(200)
                           .body(answer)
                           .contentType("text/plain")
                           .untilReset());
    }
    // Uploads the file at `path` as a host that tells nothing of its save hands it over: the
    // file there now, known by its identity.
    void Send(const std::string& path, const std::string& name) {
        wiro::ExecuteASPWSUploadFile(url, Saved(path), name);
    }
    static wiro::SavedFile Saved(const std::string& path) {
        return {path, sys::IdentityOf(path).value(), nullptr, std::nullopt};
    }
    // The file at `path`, held open.
    static sys::HeldFile Held(const std::string& path) {
        return sys::HeldFile(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    }
    std::vector<vztest::LoggedRequest> Uploads() {
        std::vector<vztest::LoggedRequest> out;
        for (auto& r : server->requests())
            if (r.target == "/WebServices/UploadToTransfer.ashx")
                out.push_back(r);
        return out;
    }
    std::string folder;
};

TEST_F(Upload, SendsTheMultipartBodyByteForByte) {
    Limit("1000");
    const std::string content("PK\x03\x04\0\0data\r\n--x", 15);
    std::string path = Write("Plan.docx", content);
    Send(path, "Plan.docx");

    auto log = server->requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].target,
              "/WebServices/wiro.asp?Op=MaxFileUploadSize&P1=v6&P2=MaxFileUploadSize");
    const auto& up = log[1];
    EXPECT_EQ(up.method, "POST");
    EXPECT_EQ(up.target, "/WebServices/UploadToTransfer.ashx");
    EXPECT_EQ(wstest::HeaderNames(up),
              (std::vector<std::string>{"Host", "Content-Type", "CharSet", "Content-Length"}));
    EXPECT_EQ(up.header("Content-Type"), "multipart/form-data; boundary=" + kBoundary);
    EXPECT_EQ(up.header("CharSet"), "UTF-8");
    const std::string expected = "--" + kBoundary +
                                 "\r\n"
                                 "Content-Disposition: form-data; name=\"FileField\"; "
                                 "filename=\"Plan.docx\"\r\n"
                                 "Content-Type: application/upload\r\n"
                                 "\r\n" +
                                 content + "\r\n--" + kBoundary + "--\r\n";
    EXPECT_EQ(up.body, expected);
    EXPECT_EQ(up.body.substr(0, 31), std::string(29, '-') + "99");
    EXPECT_EQ(kBoundary.size(), 63u);
}

TEST_F(Upload, NamesWithQuotesOrLineBreaksCannotBreakTheBody) {
    Limit("1000");
    struct Case {
        std::string name;
        std::string inHeader;
    };
    const Case cases[] = {
        {"a\"b.docx", "a%22b.docx"},
        {"x\r\nContent-Type: text/html.docx", "x%0D%0AContent-Type: text/html.docx"},
        {"\xD0\x9F\xD0\xBB\xD0\xB0\xD0\xBD %41.docx", "\xD0\x9F\xD0\xBB\xD0\xB0\xD0\xBD %41.docx"},
    };
    std::string path = Write("n.docx", "content");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inHeader);
        server->clearRequests();
        com::IgnoreErrors([&] { Send(path, c.name); });
        auto ups = Uploads();
        ASSERT_EQ(ups.size(), 1u);
        EXPECT_NE(ups[0].body.find("; filename=\"" + c.inHeader +
                                   "\"\r\nContent-Type: "
                                   "application/upload\r\n\r\ncontent\r\n"),
                  std::string::npos);
    }
}

TEST_F(Upload, TheServerLimitIsInclusive) {
    struct Case {
        const char* name;
        std::string limitAnswer;
        size_t size;
        bool sent;
    };
    const Case cases[] = {
        {"exactly the limit", "10", 10, true},
        {"one byte more", "10", 11, false},
        {"empty answer: limit 0", "", 1, false},
        {"not a number: limit 0", "unlimited", 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->reset();
        Limit(c.limitAnswer);
        std::string path = Write("limit.bin", std::string(c.size, 'x'));
        wstest::Raised r = wstest::RaisedBy([&] { Send(path, "l.bin"); });
        EXPECT_EQ(Uploads().size(), c.sent ? 1u : 0u);
        if (c.sent) {
            EXPECT_EQ(r.number, 0);
        } else {
            EXPECT_EQ(r.number, 225);
            EXPECT_EQ(r.source, "ExecuteASPWSUploadFile");
            EXPECT_EQ(r.description, kTooLarge);
        }
    }
}

TEST_F(Upload, FilesNotYetWrittenAreTriedSixTimesASecondApart) {
    Limit("100");
    auto clock = std::make_shared<ui::ManualClock>();
    ui::EventLoop::Instance().SetClock(clock);
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {{"empty", ""}, {"all zero", std::string(20, '\0')}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = Write("settling.bin", c.bytes);
        auto start = clock->Now();
        auto realStart = std::chrono::steady_clock::now();
        wstest::Raised r = wstest::RaisedBy([&] { Send(path, "s.bin"); });
        EXPECT_EQ(r.number, 225);
        EXPECT_EQ(r.source, "ExecuteASPWSUploadFile");
        EXPECT_EQ(r.description, kRetry);
        // Five waits of a second between six passes, on the loop's clock, not the real one.
        auto waited = clock->Now() - start;
        EXPECT_GE(waited, std::chrono::seconds(5));
        EXPECT_LT(waited, std::chrono::seconds(6));
        EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(3));
        EXPECT_EQ(Uploads().size(), 0u);
    }
    // A file that settles while the passes wait is sent: a timer of the loop writes it.
    std::string path = Write("late.bin", "");
    ui::TimerId t = ui::EventLoop::Instance().StartTimer(std::chrono::milliseconds(2500), [&] {
        std::ofstream(path, std::ios::binary) << "finally";
    });
    Send(path, "late.bin");
    ui::EventLoop::Instance().StopTimer(t);
    auto ups = Uploads();
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_NE(ups[0].body.find("\r\n\r\nfinally\r\n--"), std::string::npos);
}

TEST_F(Upload, TheBodyIsReadFromTheFileAndNeverGoesOutShort) {
    using wiro::upload::UploadBody;
    // What the passes check: the file's bytes are there and not all 0.
    struct Case {
        const char* name;
        std::string bytes;
        uint64_t length;
        bool content;
    };
    const Case cases[] = {
        {"a document", "PK\x03\x04", 4, true},
        {"all zero", std::string(3, '\0'), 3, false},
        {"ends in zeros before its length", std::string(2, '\0'), 5, false},
        {"zeros beyond the first piece, then a byte", std::string(200000, '\0') + "x", 200001,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write("check.bin", c.bytes);
        auto body = UploadBody::Of(Held(path), c.length, "", "");
        ASSERT_TRUE(body);
        EXPECT_EQ(body->HasContent(), c.content);
    }
    EXPECT_EQ(wiro::upload::OpenSavedFile(folder + "missing.bin", sys::FileIdentity{}, "", ""), -1);

    // Header, file and footer come out whole, whatever the size of the pieces asked for.
    std::string path = Write("body.bin", "0123456789");
    auto body = UploadBody::Of(Held(path), 10, "<head>", "<foot>");
    ASSERT_TRUE(body);
    ASSERT_EQ(body->Size(), 22u);
    for (size_t piece : {1, 3, 7, 64}) {
        SCOPED_TRACE(piece);
        std::string out;
        std::vector<uint8_t> buffer(piece);
        while (out.size() < body->Size()) {
            size_t n = body->Read(out.size(), buffer);
            ASSERT_GT(n, 0u);
            out.append(buffer.begin(), buffer.begin() + n);
        }
        EXPECT_EQ(out, "<head>0123456789<foot>");
    }

    // A file that shrinks once checked is not sent short or padded: the transfer is abandoned,
    // and the server keeps nothing.
    Write("body.bin", "01234");
    std::vector<uint8_t> whole(body->Size());
    EXPECT_EQ(body->Read(0, whole), 0u);
    EXPECT_TRUE(body->Failed());
    auto shrinking = UploadBody::Of(Held(path), 10, wiro::upload::MultipartHeader("s.bin"),
                                    wiro::upload::MultipartFooter());
    net::HttpRequest request;
    request.Open("POST", url + "/WebServices/UploadToTransfer.ashx", true);
    request.SetRequestHeader("Content-Type", "multipart/form-data; boundary=" + kBoundary);
    request.Send(shrinking);
    wstest::Raised r = wstest::RaisedBy([&] {
        while (request.ReadyState() != 4)
            net::HttpRequest::WaitForActivity();
    });
    EXPECT_EQ(r.number, net::kErrBodyUnreadable);
    EXPECT_TRUE(shrinking->Failed());
    EXPECT_TRUE(server->uploads().empty());
}

// The digest of what a body sent is of the file's bytes as they went out from the body's start:
// sent again from the start, it is of that sending; bytes left unsent, or sent out of order,
// leave none.
TEST_F(Upload, TheDigestIsOfTheFileBytesAsTheyWentOut) {
    using wiro::upload::UploadBody;
    const std::string bytes = "0123456789";
    const std::string path = Write("digest.bin", bytes);
    struct Case {
        const char* label;
        std::vector<std::pair<uint64_t, size_t>> reads;  // offset and size, in the body
        bool whole;
    };
    const Case cases[] = {
        {"in order, in pieces", {{0, 5}, {5, 4}, {9, 7}}, true},
        {"sent again from the start", {{0, 8}, {0, 16}}, true},
        {"sent again after a piece skipped", {{0, 5}, {9, 7}, {0, 16}}, true},
        {"stopped short", {{0, 8}}, false},
        {"a piece skipped", {{0, 5}, {9, 7}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto body = UploadBody::Of(Held(path), bytes.size(), "<h>", "<f>");
        ASSERT_TRUE(body);
        ASSERT_EQ(body->Size(), 16u);
        for (const auto& [offset, size] : c.reads) {
            std::vector<uint8_t> piece(size);
            EXPECT_EQ(body->Read(offset, piece), size);
        }
        EXPECT_EQ(body->SentDigest(), c.whole ? sys::DigestOf(bytes) : std::nullopt);
    }
}

TEST_F(Upload, PathsOutsideTheAnsiCodePageAreReadFromAPrivateCopy) {
    Limit("100");
    const std::string temp = sys::TempFolder();
    auto isCopy = [](const std::filesystem::path& p) {
        std::string name = p.filename();
        return name.size() == 36 && name.substr(32) == ".tmp";
    };
    std::set<std::filesystem::path> before;
    for (const auto& entry : std::filesystem::directory_iterator(temp))
        if (isCopy(entry.path()))
            before.insert(entry.path());
    std::string path = Write("\xD0\x9F\xD0\xBB\xD0\xB0\xD0\xBD.docx", "cyrillic");
    ASSERT_FALSE(sys::FitsAnsi(path));
    Send(path, "Plan.docx");
    auto ups = Uploads();
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_NE(ups[0].body.find("\r\n\r\ncyrillic\r\n"), std::string::npos);
    // The staging copy stays in the private temporary folder, readable by the user alone.
    int copies = 0;
    struct stat folderStat {};
    ASSERT_EQ(stat(temp.c_str(), &folderStat), 0);
    EXPECT_EQ(folderStat.st_mode & 0777, 0700u);
    for (const auto& entry : std::filesystem::directory_iterator(temp)) {
        if (isCopy(entry.path()) && !before.count(entry.path())) {
            ++copies;
            struct stat s {};
            ASSERT_EQ(stat(entry.path().c_str(), &s), 0);
            EXPECT_EQ(s.st_mode & 0777, 0600u);
            std::ifstream in(entry.path(), std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "cyrillic");
        }
    }
    EXPECT_EQ(copies, 1);
}

TEST_F(Upload, AnswersOfTheUploadHandler) {
    const std::string connect = "Unable to connect to server '" + url + "'";
    struct Case {
        const char* name;
        int status;
        std::string body;
        bool drop;
        int32_t number;
        std::string source;
        std::string description;
    };
    const Case cases[] = {
        {"403 is an http error here", 403, "", false, 403, "ExecuteASPWSUploadFile",
         "Error: HTTP Status Code 403\r\n\r\nRemote call to '" + url + "' failed.\r\n"},
        {"404", 404, "", false, 225, "ExecuteASPWSUploadFile", connect},
        {"200 with an error element", 200,
         "<error number='-2147219690' source='Transfer' description='Disk full'/>", false,
         -2147219690, "Transfer", "Disk full"},
        {"404 with an error element", 404, "<error number='12' source='T' description='D'/>", false,
         12, "T", "D"},
        {"server too old", 200, "<error number='-2147219700' source='T' description='D'/>", false,
         225, "ExecuteASPWSUploadFile",
         "This Vantora for MS Office add-in must be used with a server where Vantora 8.0 or "
         "higher has been installed."},
        {"marker without element", 200, "<ERROR>", false, wiro::kServerErrorBase,
         "ExecuteASPWSUploadFile",
         "Error: HTTP Status Code 200\r\n\r\nRemote call to '" + url + "' failed.\r\n"},
        {"dropped", 0, "", true, 225, "ExecuteASPWSUploadFile", connect},
    };
    std::string path = Write("answer.bin", "abc");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->reset();
        Limit("100");
        vztest::ScriptedAnswer a("upload");
        if (c.drop)
            a.drop();  // once: a second sending would be answered
        else
            a.status(c.status).body(c.body);
        server->script(a);
        wstest::Raised r = wstest::RaisedBy([&] { Send(path, "a.bin"); });
        EXPECT_EQ(r.number, c.number);
        EXPECT_EQ(r.source, c.source);
        EXPECT_EQ(r.description, c.description);
        EXPECT_EQ(Uploads().size(), 1u);
    }
    // The size query is an ordinary request: its errors come through unchanged.
    server->reset();
    server->script(vztest::ScriptedAnswer("MaxFileUploadSize").status(500));
    EXPECT_EQ(wstest::RaisedBy([&] { Send(path, "a.bin"); }).number, 500);
}

// The names a saved document is tried under: one read where it lies, one whose path the ANSI
// code page cannot hold, read through a staging copy.
const char* const kSavedNames[] = {"Proposal.docx", "\xD0\x9F\xD0\xBB\xD0\xB0\xD0\xBD.docx"};

// A document opened through a symbolic link is saved as the file the link names, and that file
// is what the upload sends.
TEST_F(Upload, ADocumentReachedThroughALinkIsSentAsTheFileItNames) {
    mkdir((folder + "real").c_str(), 0700);
    for (const char* name : kSavedNames) {
        SCOPED_TRACE(name);
        server->reset();
        Limit("100000");
        const std::string real = Write(std::string("real/") + name, "the saved document");
        const std::string path = folder + name;
        std::remove(path.c_str());
        ASSERT_EQ(symlink((std::string("real/") + name).c_str(), path.c_str()), 0);
        Send(path, "Proposal.docx");
        auto ups = Uploads();
        ASSERT_EQ(ups.size(), 1u);
        EXPECT_NE(ups[0].body.find("\r\n\r\nthe saved document\r\n--"), std::string::npos);
        std::remove(path.c_str());
    }
}

// Another file put in the place of the saved one between the save and the upload is refused
// with an error that names the path, and nothing of it is sent.
TEST_F(Upload, AFileSwappedInAfterTheSaveIsRefusedByName) {
    const std::string secret = Write("private.txt", "the user's private notes");
    chmod(secret.c_str(), 0600);
    mkdir((folder + "real").c_str(), 0700);
    struct Case {
        const char* label;
        bool linked;  // the document was reached through a link to real/<name>
        std::function<void(const std::string& path, const std::string& real)> swap;
    };
    auto other = [&] { return Write("other.txt", "the user's private notes"); };
    const Case cases[] = {
        {"another file renamed over it", false,
         [&](const std::string& path, const std::string&) {
             ASSERT_EQ(rename(other().c_str(), path.c_str()), 0);
         }},
        {"a link to another file in its place", false,
         [&](const std::string& path, const std::string&) {
             std::remove(path.c_str());
             ASSERT_EQ(symlink(secret.c_str(), path.c_str()), 0);
         }},
        {"a pipe in its place", false,
         [&](const std::string& path, const std::string&) {
             std::remove(path.c_str());
             ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
         }},
        {"its link turned to another file", true,
         [&](const std::string& path, const std::string&) {
             std::remove(path.c_str());
             ASSERT_EQ(symlink(secret.c_str(), path.c_str()), 0);
         }},
        {"another file renamed over the one its link names", true,
         [&](const std::string&, const std::string& real) {
             ASSERT_EQ(rename(other().c_str(), real.c_str()), 0);
         }},
    };
    for (const Case& c : cases) {
        for (const char* name : kSavedNames) {
            SCOPED_TRACE(std::string(c.label) + ": " + name);
            server->reset();
            Limit("100000");
            const std::string path = folder + name;
            const std::string real = folder + "real/" + name;
            std::remove(path.c_str());
            std::remove(real.c_str());
            if (c.linked) {
                Write(std::string("real/") + name, "the saved document");
                ASSERT_EQ(symlink(real.c_str(), path.c_str()), 0);
            } else {
                Write(name, "the saved document");
            }
            const wiro::SavedFile saved = Saved(path);
            c.swap(path, real);
            wstest::Raised r = wstest::RaisedBy(
                [&] { wiro::ExecuteASPWSUploadFile(url, saved, "Proposal.docx"); });
            EXPECT_EQ(r.number, com::kPermissionDenied);
            EXPECT_EQ(r.source, "ExecuteASPWSUploadFile");
            EXPECT_NE(r.description.find("The file " + path + " is not the file that was saved"),
                      std::string::npos)
                << r.description;
            EXPECT_EQ(Uploads().size(), 0u);
            for (const auto& logged : server->requests())
                EXPECT_EQ(logged.body.find("private notes"), std::string::npos);
        }
    }
}

// The file a host handed over, with the digest of what its save wrote: sent as it stands when
// the bytes read are those; refused (70, naming the path) once the server has them when another
// program wrote into that very file since, in place and keeping its size, so that no version is
// recorded and no copy for the mail is answered. A host that tells no digest keeps what it had:
// its file is sent as it stands. For a path read where it lies and one read through a staging
// copy, with and without a copy for the mail.
TEST_F(Upload, BytesWrittenIntoTheHandedOverFileAfterTheSaveAreRefused) {
    struct Case {
        const char* label;
        bool toldDigest, writtenInto, refused;
    };
    const Case cases[] = {
        {"as the save wrote it", true, false, false},
        {"written into after the save", true, true, true},
        {"written into, from a host that tells no digest", false, true, false},
    };
    const std::string saved = "the saved document";
    const std::string other(saved.size(), 'x');
    for (const Case& c : cases) {
        for (const char* name : kSavedNames) {
            for (bool mail : {false, true}) {
                SCOPED_TRACE(std::string(c.label) + ": " + name + (mail ? ", for the mail" : ""));
                server->reset();
                Limit("100000");
                const std::string path = Write(name, saved);
                const wiro::SavedFile file{path, sys::IdentityOf(path).value(),
                                           std::make_shared<const sys::HeldFile>(Held(path)),
                                           c.toldDigest ? sys::DigestOf(saved) : std::nullopt};
                if (c.writtenInto) {
                    ASSERT_TRUE(office_fixture::WriteInPlace(path, other));
                }
                std::shared_ptr<wiro::SavedFileCopy> copy;
                wstest::Raised r = wstest::RaisedBy(
                    [&] { copy = wiro::ExecuteASPWSUploadFile(url, file, "Proposal.docx", mail); });
                auto ups = Uploads();
                ASSERT_EQ(ups.size(), 1u);
                EXPECT_NE(ups[0].body.find("\r\n\r\n" + (c.writtenInto ? other : saved) + "\r\n--"),
                          std::string::npos);
                if (c.refused) {
                    EXPECT_EQ(r.number, com::kPermissionDenied);
                    EXPECT_EQ(r.source, "ExecuteASPWSUploadFile");
                    EXPECT_EQ(r.description,
                              "The file " + path +
                                  " is not the file that was saved for upload: it was written "
                                  "into after the save. No new version was recorded and no mail "
                                  "was sent; save the document again.");
                    EXPECT_FALSE(copy);
                } else {
                    EXPECT_EQ(r.number, 0) << r.description;
                    EXPECT_EQ(copy != nullptr, mail);
                }
            }
        }
    }
}

}  // namespace
