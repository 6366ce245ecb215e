/*
 * Exercises net::HttpRequest end to end against RawServer, a loopback server that records the
 * exact bytes of each request and answers from a queue of scripted replies. Each test calls Open,
 * then any SetRequestHeader calls, then Send, and then Wait until ReadyState reaches 4. After that
 * it checks the server's record and the request's status, headers and body. A failed transfer
 * surfaces as a raised platform error, which ErrorOf or RaisedBy catch and compare with a
 * net::kErr number. Some tests touch process-wide state (the trusted certificate, HOME, the
 * cookies every request shares) and set it back, or have the server expire the cookie.
 */
#include "platform/net/http_request.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <span>

#include "platform/com/error.h"
#include "tests/platform/net/raw_server.h"
#include "tests/support/raised.h"

namespace {

using testing_net::MakeKeptReply;
using testing_net::MakeReply;
using testing_net::RawServer;

// The caller's wait: poll, and between polls nothing else to pump here.
void Wait(net::HttpRequest& r) {
    // Polls until ReadyState is 4 (done) and blocks in WaitForActivity between checks. A failed
    // transfer raises out of this loop, which is why the failing cases wrap the call in ErrorOf or
    // RaisedBy.
    while (r.ReadyState() != 4)
        net::HttpRequest::WaitForActivity();
}

using vztest::ErrorOf;

std::string HostLine(const RawServer& s) {
    return "Host: 127.0.0.1:" + std::to_string(s.Port()) + "\r\n";
}

// Matching the exact head shows that a GET carries nothing beyond the request line and Host: no
// User-Agent, Accept or Connection header. ReadyState is 0 before Open and 1 after it.
TEST(HttpRequest, GetSendsOnlyTheRequestLineAndHost) {
    RawServer server;
    server.Script(MakeReply(200, "42", "Content-Type: text/plain\r\nX-Extra: yes\r\n", "OK"));
    net::HttpRequest r;
    EXPECT_EQ(r.ReadyState(), 0);
    r.Open("GET", server.Base() + "/WebServices/wiro.asp?Op=GetUserID&P1=v6", true);
    EXPECT_EQ(r.ReadyState(), 1);
    r.Send();
    Wait(r);
    auto got = server.Requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].head, "GET /WebServices/wiro.asp?Op=GetUserID&P1=v6 HTTP/1.1\r\n" +
                               HostLine(server) + "\r\n");
    EXPECT_EQ(got[0].body, "");
    EXPECT_EQ(r.Status(), 200);
    // StatusText is the server's reason phrase, here the "OK" passed to MakeReply in place of its
    // default. Lookup by header name ignores case, while GetAllResponseHeaders returns every
    // header in the order and spelling the server sent.
    EXPECT_EQ(r.StatusText(), "OK");
    EXPECT_EQ(r.ResponseText(), "42");
    EXPECT_EQ(r.GetResponseHeader("x-extra"), "yes");
    EXPECT_EQ(r.GetAllResponseHeaders(),
              "Content-Length: 2\r\nConnection: close\r\nContent-Type: text/plain\r\n"
              "X-Extra: yes\r\n");
}

// Caller headers follow Host in the order they were set, and Content-Length comes last, taken from
// the body size: "Op=GETCLASSES&P1=v6&P2=False&P4=True" is 13 + 6 + 9 + 8 = 36 bytes.
TEST(HttpRequest, PostSendsTheCallersHeadersInOrderAndNothingElse) {
    RawServer server;
    net::HttpRequest r;
    r.Open("POST", server.Base() + "/WebServices/wiro.asp", true);
    r.SetRequestHeader("lastCached", "12/14/2026 1:55:02 PM");
    r.SetRequestHeader("Content-Type", "application/x-www-form-urlencoded");
    r.Send(std::string("Op=GETCLASSES&P1=v6&P2=False&P4=True"));
    Wait(r);
    auto got = server.Requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].head, "POST /WebServices/wiro.asp HTTP/1.1\r\n" + HostLine(server) +
                               "lastCached: 12/14/2026 1:55:02 PM\r\n"
                               "Content-Type: application/x-www-form-urlencoded\r\n"
                               "Content-Length: 36\r\n\r\n");
    EXPECT_EQ(got[0].body, "Op=GETCLASSES&P1=v6&P2=False&P4=True");
}

TEST(HttpRequest, LargeAndEmptyBodiesGoWithoutExpectOrDefaultContentType) {
    RawServer server;
    // The body is 3 * 1024 * 1024 = 3145728 bytes, the Content-Length checked below. The exact
    // head match proves that no Expect header goes out with it.
    std::vector<uint8_t> big(3 * 1024 * 1024);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<uint8_t>(i * 7);
    // A copy is kept because big is moved into Send, and the received body is compared with it
    // afterwards.
    std::vector<uint8_t> copy = big;
    net::HttpRequest r;
    r.Open("POST", server.Base() + "/up", true);
    r.SetRequestHeader("Content-Type", "multipart/form-data; boundary=x");
    r.SetRequestHeader("CharSet", "UTF-8");
    r.Send(std::move(big));
    Wait(r);
    net::HttpRequest empty;
    empty.Open("POST", server.Base() + "/log?Op=UPDATEUSERACCESSLOG&P1=v6", true);
    // Even an empty string body yields Content-Length: 0 and no Content-Type, as the second head
    // shows.
    empty.Send(std::string());
    Wait(empty);
    auto got = server.Requests();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].head, "POST /up HTTP/1.1\r\n" + HostLine(server) +
                               "Content-Type: multipart/form-data; boundary=x\r\n"
                               "CharSet: UTF-8\r\nContent-Length: 3145728\r\n\r\n");
    // EXPECT_TRUE on == is used in place of EXPECT_EQ so that a failure does not print two 3 MiB
    // strings.
    EXPECT_TRUE(got[0].body == std::string(copy.begin(), copy.end()));
    EXPECT_EQ(got[1].head, "POST /log?Op=UPDATEUSERACCESSLOG&P1=v6 HTTP/1.1\r\n" +
                               HostLine(server) + "Content-Length: 0\r\n\r\n");
}

// A body produced in pieces of at most 1000 bytes, as a file read while it is sent.
class PatternSource : public net::BodySource {
  public:
    explicit PatternSource(uint64_t size) : size_(size) {}
    uint64_t Size() const override { return size_; }
    // Fills at most 1000 bytes per call even when into is larger, so the client must loop and
    // place each piece at the offset it asked for. For offset 2500 and a 4096-byte span, it writes
    // pattern bytes 2500..3499 and returns 1000.
    size_t Read(uint64_t offset, std::span<uint8_t> into) noexcept override {
        size_t n = std::min<size_t>(into.size(), 1000);
        for (size_t i = 0; i < n; ++i)
            into[i] = ByteAt(offset + i);
        return n;
    }
    // Because 13 is odd, at * 13 cycles through all 256 values. The term at / 251 rises by 1 or 2
    // between offsets 256 apart, so those bytes always differ and a piece sent at a wrong offset
    // shows as a mismatch.
    static uint8_t ByteAt(uint64_t at) { return static_cast<uint8_t>(at * 13 + at / 251); }
    // Builds the whole body byte by byte from ByteAt; the recorded bodies are compared with this
    // reference.
    static std::string Expected(uint64_t size) {
        std::string out;
        for (uint64_t i = 0; i < size; ++i)
            out += static_cast<char>(ByteAt(i));
        return out;
    }

  private:
    uint64_t size_;
};

TEST(HttpRequest, ASourceBodyGoesWholeWithItsLengthAndAgainAfterARedirect) {
    // 2097152 + 17 = 2097169 bytes, the Content-Length the first head must carry.
    const uint64_t size = 2 * 1024 * 1024 + 17;
    RawServer server;
    // A 307 keeps the method and body, so the client must read the source again from offset 0 for
    // the second request, and both recorded bodies must equal the full pattern.
    server.Script(MakeReply(307, "", "Location: /again\r\n"));
    server.Script(MakeReply(200, "stored"));
    net::HttpRequest r;
    r.Open("POST", server.Base() + "/up", true);
    r.SetRequestHeader("Content-Type", "multipart/form-data; boundary=x");
    r.Send(std::make_shared<PatternSource>(size));
    Wait(r);
    EXPECT_EQ(r.ResponseText(), "stored");
    auto got = server.Requests();
    ASSERT_EQ(got.size(), 2u);
    const std::string expected = PatternSource::Expected(size);
    EXPECT_EQ(got[0].head, "POST /up HTTP/1.1\r\n" + HostLine(server) +
                               "Content-Type: multipart/form-data; boundary=x\r\n"
                               "Content-Length: 2097169\r\n\r\n");
    EXPECT_TRUE(got[0].body == expected);
    EXPECT_EQ(got[1].head.substr(0, 21), "POST /again HTTP/1.1\r");
    EXPECT_TRUE(got[1].body == expected);

    // A source that cannot give its bytes ends the transfer; nothing short goes out as whole.
    struct Failing : PatternSource {
        // Claims 5000 bytes but returns 0 for every read from offset 3000 on, so at most 3000
        // bytes can ever be produced.
        Failing() : PatternSource(5000) {}
        size_t Read(uint64_t offset, std::span<uint8_t> into) noexcept override {
            return offset < 3000 ? PatternSource::Read(offset, into) : 0;
        }
    };
    net::HttpRequest failing;
    failing.Open("POST", server.Base() + "/up", true);
    failing.Send(std::make_shared<Failing>());
    EXPECT_EQ(ErrorOf([&] { Wait(failing); }), net::kErrBodyUnreadable);
    // RawServer records a request only once its Content-Length bytes of body have arrived. A
    // recorded 5000-byte body would therefore mean the short source went out as complete; the loop
    // checks that none did.
    for (const auto& req : server.Requests())
        EXPECT_NE(req.body.size(), 5000u);
}

TEST(HttpRequest, NonAsciiUrlCharactersTravelAsPercentEscapedUtf8) {
    RawServer server;
    net::HttpRequest r;
    // Each byte of the UTF-8 sequences (0x80 and above) becomes %XX in uppercase hex, while ASCII
    // such as '+', '&' and '=' passes unchanged.
    r.Open("GET", server.Base() + "/wiro.asp?Op=X&P1=v6&P2=Caf\xC3\xA9+\xC3\x85", true);
    r.Send();
    Wait(r);
    auto got = server.Requests();
    ASSERT_EQ(got.size(), 1u);
    // Only the request line, up to its first CRLF, is compared.
    EXPECT_EQ(got[0].head.substr(0, got[0].head.find("\r\n")),
              "GET /wiro.asp?Op=X&P1=v6&P2=Caf%C3%A9+%C3%85 HTTP/1.1");
}

// The cookie the server set is expired by its second answer, so that no later request of this
// process carries it.
TEST(HttpRequest, CookiesAreSharedByEveryRequestOfTheProcess) {
    RawServer server;
    server.Script(MakeReply(200, "", "Set-Cookie: ASPSESSIONID=abc; Path=/\r\n"));
    server.Script(MakeReply(200, "", "Set-Cookie: ASPSESSIONID=; Max-Age=0; Path=/\r\n"));
    // The first request gets the cookie, the second carries it and receives the Max-Age=0 expiry,
    // and the third gets RawServer's default empty 200 and must carry no Cookie header.
    for (int i = 0; i < 3; ++i) {
        net::HttpRequest r;
        r.Open("GET", server.Base() + "/a", true);
        r.Send();
        Wait(r);
    }
    auto got = server.Requests();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].head.find("Cookie:"), std::string::npos);
    // The CRLF on both sides shows the cookie goes out as a header line of its own, holding only
    // name=value without its Path attribute.
    EXPECT_NE(got[1].head.find("\r\nCookie: ASPSESSIONID=abc\r\n"), std::string::npos);
    EXPECT_EQ(got[2].head.find("Cookie:"), std::string::npos) << got[2].head;
}

TEST(HttpRequest, RedirectsAreFollowedButNeverToAnotherSchemeOrFromHttpsToHttp) {
    RawServer server;
    server.Script(MakeReply(302, "", "Location: /moved\r\n"));
    server.Script(MakeReply(200, "here"));
    net::HttpRequest r;
    r.Open("GET", server.Base() + "/start", true);
    r.Send();
    Wait(r);
    EXPECT_EQ(r.Status(), 200);
    EXPECT_EQ(r.ResponseText(), "here");
    auto got = server.Requests();
    ASSERT_EQ(got.size(), 2u);
    // "GET /moved HTTP/1.1\r" is 20 characters, so only the redirected request line is compared.
    EXPECT_EQ(got[1].head.substr(0, 20), "GET /moved HTTP/1.1\r");

    // A Location with a file: scheme is refused with kErrRedirectFailed rather than followed.
    server.Script(MakeReply(302, "", "Location: file:///etc/passwd\r\n"));
    net::HttpRequest bad;
    bad.Open("GET", server.Base() + "/start", true);
    bad.Send();
    EXPECT_EQ(ErrorOf([&] { Wait(bad); }), net::kErrRedirectFailed);

    // From https, a redirect to http is refused before anything goes there; the error names
    // where the server tried to send the document.
    net::HttpRequest::TrustOnly(testing_net::ThrowAwayCertificate().certPem);
    // The secure server presents the same certificate that TrustOnly was given, so the handshake
    // to it succeeds.
    RawServer secure(testing_net::ThrowAwayCertificate());
    RawServer clear;
    const std::string to = clear.Base() + "/stolen";
    secure.Script(MakeReply(307, "", "Location: " + to + "\r\n"));
    net::HttpRequest down;
    down.Open("POST", secure.Base() + "/WebServices/UploadToTransfer.ashx", true);
    down.Send(std::string("the document"));
    vztest::Raised raised = vztest::RaisedBy([&] { Wait(down); });
    EXPECT_EQ(raised.number, net::kErrRedirectFailed);
    EXPECT_NE(raised.description.find(to), std::string::npos) << raised.description;
    // One request on the secure server and none on the clear one show the refusal comes before any
    // connection to the http address.
    EXPECT_EQ(secure.Requests().size(), 1u);
    EXPECT_EQ(clear.Requests().size(), 0u);
    net::HttpRequest::TrustOnly("");
}

// The person's credentials go to the server the caller named and to no other, even when a
// redirect leads there and ~/.netrc holds an entry for it; the body still follows a 307.
TEST(HttpRequest, CredentialsStayWithTheServerTheCallerNamed) {
    // A private HOME under the test temp directory, made unique by the pid, so the .netrc read is
    // this one.
    const std::string home = ::testing::TempDir() + "/net_home_" + std::to_string(getpid());
    mkdir(home.c_str(), 0700);
    std::ofstream(home + "/.netrc") << "machine 127.0.0.1 login me password first\n"
                                       "machine localhost login me password second\n";
    // Mode 0600 leaves the file readable by its owner only.
    chmod((home + "/.netrc").c_str(), 0600);
    const char* oldHome = getenv("HOME");
    // Whether HOME was set at all is kept too, so that the end of the test can unset it rather
    // than set it to an empty value.
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", home.c_str(), 1);

    net::HttpRequest::TrustOnly(testing_net::ThrowAwayCertificate().certPem);
    // The redirect leads to another server, once with a name and password of its own in the
    // address: no sign-in of any kind starts there (one would also answer a Negotiate
    // challenge with the person's Kerberos ticket).
    for (const char* userInfo : {"", "someone:else@"}) {
        SCOPED_TRACE(userInfo);
        RawServer named(testing_net::ThrowAwayCertificate());
        RawServer other(testing_net::ThrowAwayCertificate());
        const std::string challenge = "WWW-Authenticate: Basic realm=\"Vantora\"\r\n";
        // The named server first answers with a Basic challenge. After the authorised retry it
        // answers with a 307 to localhost on the other server's port. The other server challenges
        // as well, and the client must not answer that challenge, so its 401 ends the request.
        named.Script(MakeReply(401, "", challenge));
        named.Script(MakeReply(307, "",
                               "Location: https://" + std::string(userInfo) +
                                   "localhost:" + std::to_string(other.Port()) + "/moved\r\n"));
        other.Script(MakeReply(401, "no", challenge));
        net::HttpRequest r;
        r.Open("POST", named.Base() + "/WebServices/wiro.asp", true);
        r.Send(std::string("Op=UPLOADANDUPDATE&P1=v6"));
        Wait(r);
        // The 401 is the other server's refusal, handed to the caller in place of any sign-in
        // attempt there.
        EXPECT_EQ(r.Status(), 401);

        auto first = named.Requests();
        // The named server sees two requests: the first without Authorization, the second with a
        // Basic one. This shows netrc is used only after a challenge, and only for the host the
        // caller named.
        ASSERT_EQ(first.size(), 2u);
        EXPECT_EQ(first[0].head.find("Authorization:"), std::string::npos);
        EXPECT_NE(first[1].head.find("\r\nAuthorization: Basic bWU6Zmlyc3Q=\r\n"),
                  std::string::npos)
            << first[1].head;
        auto moved = other.Requests();
        // The other server sees exactly one request: a POST with the original body and no
        // Authorization, even when the Location carried user info of its own.
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_EQ(moved[0].head.substr(0, 21), "POST /moved HTTP/1.1\r");
        EXPECT_EQ(moved[0].head.find("Authorization:"), std::string::npos) << moved[0].head;
        EXPECT_EQ(moved[0].body, "Op=UPLOADANDUPDATE&P1=v6");
    }

    net::HttpRequest::TrustOnly("");
    if (oldHome)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");
    std::remove((home + "/.netrc").c_str());
    rmdir(home.c_str());
}

// A server that reads a request and closes the connection without answering sees it once:
// the exchange fails; nothing sends it again.
TEST(HttpRequest, NoRequestReachesTheServerTwice) {
    testing_net::Reply dropped;
    dropped.drop = true;
    for (const char* method : {"GET", "POST"}) {
        SCOPED_TRACE(method);
        RawServer server;
        // The kept reply leaves connection 0 open. The next reply is dropped: the server reads
        // that request and closes without answering. Exactly two recorded requests means the
        // client raised kErrConnectionAborted instead of resending, which would show as a third
        // request answered by the default reply.
        server.Script(MakeKeptReply(200, "first"));
        server.Script(dropped);
        net::HttpRequest first;
        first.Open("GET", server.Base() + "/a", true);
        first.Send();
        Wait(first);
        EXPECT_EQ(first.ResponseText(), "first");
        net::HttpRequest second;
        second.Open(method, server.Base() + "/WebServices/wiro.asp", true);
        second.Send(std::string("Op=UPLOADANDUPDATE&P1=v6"));
        EXPECT_EQ(ErrorOf([&] { Wait(second); }), net::kErrConnectionAborted);
        auto got = server.Requests();
        ASSERT_EQ(got.size(), 2u);
        // A request with a body never goes out on the connection an earlier one left open.
        EXPECT_EQ(got[1].connection != got[0].connection, std::string(method) == "POST");
    }
    // Requests without a body keep reusing the connection.
    RawServer server;
    server.Script(MakeKeptReply(200, "a"));
    server.Script(MakeKeptReply(200, "b"));
    for (const char* path : {"/a", "/b"}) {
        net::HttpRequest r;
        r.Open("GET", server.Base() + path, true);
        r.Send();
        Wait(r);
        // path + 1 skips the leading '/', so "/a" expects the body "a".
        EXPECT_EQ(r.ResponseText(), path + 1);
    }
    auto got = server.Requests();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].connection, got[1].connection);
}

// A request with a body starts on a fresh connection, but a sign-in that is bound to its
// connection (NTLM: challenge and answer must share it) keeps its rounds on that one.
TEST(HttpRequest, AConnectionBoundSignInKeepsItsRoundsOnOneConnection) {
    RawServer server;
    // Three kept replies on one connection: a bare NTLM challenge, then a challenge carrying a
    // server message, then success. All three client requests must come on connection 0, and the
    // third carries the NTLM Authorization and the body.
    server.Script(MakeKeptReply(401, "", "WWW-Authenticate: NTLM\r\n"));
    // A type-2 message: no target name, Unicode and NTLM flags, a fixed challenge.
    server.Script(
        MakeKeptReply(401, "",
                      "WWW-Authenticate: NTLM "
                      "TlRMTVNTUAACAAAAAAAAADAAAAABgggAASNFZ4mrze8AAAAAAAAAAAAAAAAwAAAA\r\n"));
    server.Script(MakeKeptReply(200, ""));
    net::HttpRequest r;
    // This Open also takes a user and password, which the connection-bound sign-in uses.
    r.Open("POST", server.Base() + "/WebServices/wiro.asp", true, std::string("me"),
           std::string("secret"));
    r.Send(std::string("Op=UPLOADANDUPDATE&P1=v6"));
    Wait(r);
    EXPECT_EQ(r.Status(), 200);
    auto got = server.Requests();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].connection, got[0].connection);
    EXPECT_EQ(got[2].connection, got[0].connection);
    EXPECT_NE(got[2].head.find("\r\nAuthorization: NTLM "), std::string::npos) << got[2].head;
    EXPECT_EQ(got[2].body, "Op=UPLOADANDUPDATE&P1=v6");
}

#if defined(__SANITIZE_ADDRESS__)
// __SANITIZE_ADDRESS__ is defined when the build uses AddressSanitizer, and the memory check below
// is skipped then.
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// Peak resident memory of the process so far, in bytes.
uint64_t PeakMemory() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is in kilobytes, hence the multiplication by 1024. The peak only grows,
    // so the difference of two readings is how far it rose between them and is never negative.
    return static_cast<uint64_t>(usage.ru_maxrss) * 1024;
}

// An answer larger than the bound stops the transfer at once, whether its length was
// announced or not, and never costs much more memory than the bound.
TEST(HttpRequest, AnAnswerLargerThanTheBoundStopsTheTransfer) {
    // 400 MiB is 419430400 bytes, far above the bound.
    const uint64_t huge = 400ull * 1024 * 1024;
    struct Case {
        const char* name;
        std::string head;
    };
    // The first case announces the full size in Content-Length. The second has no length and ends
    // at close, so the bound must be enforced while counting arriving bytes.
    const Case cases[] = {
        {"announced", "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(huge) + "\r\n\r\n"},
        {"not announced", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawServer server;
        testing_net::Reply reply;
        reply.raw = c.head;
        // pour makes RawServer send 400 MiB of 'x' after the head, until the client stops reading.
        reply.pour = huge;
        server.Script(reply);
        const uint64_t before = PeakMemory();
        net::HttpRequest r;
        r.Open("POST", server.Base() + "/WebServices/wiro.asp", true);
        r.Send(std::string("Op=GETPROJECTTREE&P1=v6"));
        vztest::Raised raised = vztest::RaisedBy([&] { Wait(r); });
        EXPECT_EQ(raised.number, net::kErrAnswerTooLarge);
        EXPECT_NE(raised.description.find("64 MiB"), std::string::npos);
        // Poured counts the bytes the server managed to write. The extra 16 MiB over the bound
        // leaves room for what sat in socket buffers when the client stopped.
        EXPECT_LT(server.Poured(), net::kMaxAnswerBytes + 16 * 1024 * 1024);
        // The bound's own bytes and the smaller buffers growing to it left behind: far below
        // the 400 MiB the answer offered. Under AddressSanitizer the process's peak measures
        // the sanitizer instead (freed blocks held in its quarantine, shadow bytes), so the
        // figure is checked in the plain build only.
        if (!kAddressSanitizer) {
            EXPECT_LT(PeakMemory() - before, 3 * net::kMaxAnswerBytes);
        }
    }
    // An answer of just the bound is whole.
    RawServer server;
    testing_net::Reply reply;
    // An answer of exactly kMaxAnswerBytes shows the bound is inclusive: a body of just that size
    // arrives whole.
    reply.raw = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(net::kMaxAnswerBytes) +
                "\r\nConnection: close\r\n\r\n";
    reply.pour = net::kMaxAnswerBytes;
    server.Script(reply);
    net::HttpRequest r;
    r.Open("GET", server.Base() + "/tree", true);
    r.Send();
    Wait(r);
    EXPECT_EQ(r.ResponseBody().size(), net::kMaxAnswerBytes);
}

TEST(HttpRequest, StatusesAndBodiesOfAnyAnswerAreReadable) {
    struct Case {
        int status;
        std::string body;
    };
    // Error and nonstandard statuses, including 509 and a 500 with an empty body, complete without
    // raising. Each body is readable both as text and as bytes.
    const Case cases[] = {{404, "<html>not found</html>"}, {500, ""}, {509, "x"}, {401, "no"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        RawServer server;
        server.Script(MakeReply(c.status, c.body));
        net::HttpRequest r;
        r.Open("GET", server.Base() + "/", true);
        r.Send();
        Wait(r);
        EXPECT_EQ(r.Status(), c.status);
        EXPECT_EQ(r.ResponseText(), c.body);
        EXPECT_EQ(std::string(r.ResponseBody().begin(), r.ResponseBody().end()), c.body);
    }
}

TEST(HttpRequest, TransferFailuresRaiseThePlatformNumbers) {
    struct Case {
        const char* name;
        testing_net::Reply reply;
        bool noServer;
        int32_t number;
    };
    testing_net::Reply dropped;
    dropped.drop = true;
    // A 100-byte body is announced by Content-Length, but the last 60 bytes are cut off, so only
    // 40 arrive before the server closes.
    testing_net::Reply cut = MakeReply(200, std::string(100, 'x'));
    cut.raw.resize(cut.raw.size() - 60);
    testing_net::Reply garbage;
    // There is no status line, but the text ends in a blank line, so the client receives a full
    // head to reject.
    garbage.raw = "this is not http\r\n\r\n";
    const Case cases[] = {
        {"server not there", {}, true, net::kErrCannotConnect},
        {"dropped without an answer", dropped, false, net::kErrConnectionAborted},
        {"answer cut short", cut, false, net::kErrConnectionAborted},
        {"answer that is not http", garbage, false, net::kErrInvalidResponse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawServer server;
        server.Script(c.reply);
        // For the no-server case the address uses ClosedPort, a loopback port nobody listens on,
        // and the case's own server is never contacted.
        std::string base = c.noServer
                               ? "http://127.0.0.1:" + std::to_string(testing_net::ClosedPort())
                               : server.Base();
        net::HttpRequest r;
        r.Open("POST", base + "/x", true);
        r.Send(std::string("a=1"));
        EXPECT_EQ(ErrorOf([&] { Wait(r); }), c.number);
        // Status after a failed transfer raises the same number again, so the error stays with the
        // request.
        EXPECT_EQ(ErrorOf([&] { (void)r.Status(); }), c.number);
    }
    // A synchronous request raises from Send itself.
    net::HttpRequest sync;
    // With the async flag false, Send performs the transfer itself and raises, so no Wait is
    // needed.
    sync.Open("GET", "http://127.0.0.1:" + std::to_string(testing_net::ClosedPort()) + "/", false);
    EXPECT_EQ(ErrorOf([&] { sync.Send(); }), net::kErrCannotConnect);
}

TEST(HttpRequest, BadUrlsHeadersAndOrderOfCallsRaise) {
    // Open accepts only an absolute http(s) URL with a host. Relative paths, other schemes, an
    // empty host and a CRLF that would inject a header line all raise kErrInvalidUrl.
    const char* badUrls[] = {"",
                             "/WebServices/wiro.asp?Op=GetUserID&P1=v6",
                             "wiro.asp",
                             "ftp://127.0.0.1/x",
                             "file:///etc/passwd",
                             "http://",
                             "http://127.0.0.1/a\r\nX-Injected: 1"};
    for (const char* url : badUrls) {
        SCOPED_TRACE(url);
        net::HttpRequest r;
        EXPECT_EQ(ErrorOf([&] { r.Open("GET", url, true); }), net::kErrInvalidUrl);
    }
    net::HttpRequest r;
    // Before Open, SetRequestHeader and Send raise kErrNotOpen, while an empty method given to
    // Open raises kErrInvalidArg.
    EXPECT_EQ(ErrorOf([&] { r.SetRequestHeader("a", "b"); }), net::kErrNotOpen);
    EXPECT_EQ(ErrorOf([&] { r.Send(); }), net::kErrNotOpen);
    EXPECT_EQ(ErrorOf([&] { r.Open("", "http://127.0.0.1/", true); }), net::kErrInvalidArg);
    // Port 1 is never contacted because Send is not called; the request only needs to be open for
    // the header checks.
    r.Open("GET", "http://127.0.0.1:1/", true);
    EXPECT_EQ(ErrorOf([&] { r.SetRequestHeader("X", "a\r\nInjected: 1"); }), net::kErrInvalidArg);
    EXPECT_EQ(ErrorOf([&] { r.SetRequestHeader("Bad Name", "v"); }), net::kErrInvalidArg);
    // Status on an open request that was never sent raises kErrPending.
    EXPECT_EQ(ErrorOf([&] { (void)r.Status(); }), net::kErrPending);
}

}  // namespace
