// The HTTP request object: open, set headers, send, then poll ReadyState until 4 and read the
// status and the answer, as the system's code expects of the platform's request object.
//
// Requests run on libcurl's multi interface, so an asynchronous Send returns at once and the
// transfer advances whenever ReadyState is read or WaitForActivity runs. The caller's wait is
//   while (request.ReadyState() != 4) { net::HttpRequest::WaitForActivity(); pump(); }
// which sleeps in the network poll (no spinning) and lets the caller's message loop run
// between polls.
//
// What goes on the wire: the request line, Host, Content-Length for a body, the cookies of the
// process's cookie store and, when the server asks, credentials; then exactly the headers the
// caller set, in the order set. Nothing else (no Accept, no Expect: 100-continue, no default
// Content-Type, no User-Agent). Only http and https are spoken. Redirects are followed, also
// to another server, but never from https to http. TLS certificates and host names are
// verified. Credentials come from the user's Kerberos ticket (Negotiate), from ~/.netrc or from
// the caller, never from this program, and go only to the origin the caller named (scheme,
// host, IPv6 zone id and port; see origin.h), never to a server a redirect leads to; Basic
// credentials are only ever offered over https.
//
// No request reaches the server twice: this layer never retries, and libcurl's own re-sending
// of a request whose reused connection closed before any answer is refused (the exchange
// fails instead). A request with a body never goes out on a connection an earlier exchange
// left open. An answer's body is held up to kMaxAnswerBytes; a larger one stops the transfer.
//
// Errors (com::Error, source "HttpRequest"):
//   kErrInvalidUrl        0x80004005  Open: a URL that cannot be parsed, is not absolute, or
//                                     names a scheme other than http and https
//   kErrInvalidArg        0x80070057  Open with an empty method; a header name or value that
//                                     holds CR, LF, NUL or (name) a character outside a token
//   kErrNotOpen           0x8000FFFF  SetRequestHeader or Send before Open, Send twice
//   kErrPending           0x8000000A  Status or response read before the answer is complete
// and, raised by ReadyState (and the response readers) once a transfer failed, the numbers the
// platform's HTTP client gives for the same failures:
//   kErrNameNotResolved   0x80072EE7  the server name cannot be resolved
//   kErrCannotConnect     0x80072EFD  nothing answers at the address (server not there)
//   kErrConnectionAborted 0x80072EFE  the connection was dropped before a complete answer
//   kErrConnectionReset   0x80072EFF  the connection was reset
//   kErrTimeout           0x80072EE2  the operation timed out
//   kErrSecureFailure     0x80072F8F  TLS failed (certificate not trusted, handshake failed)
//   kErrInvalidResponse   0x80072F78  the server's answer is not HTTP
//   kErrRedirectFailed    0x80072F7C  a redirect that may not be followed (from https to http,
//                                     to another scheme, more than 20); names where it led
//   kErrAnswerTooLarge    0x800700DF  the answer's body is larger than kMaxAnswerBytes
//   kErrBodyUnreadable    0x80004004  the BodySource could not produce the body's bytes
//   E_FAIL                0x80004005  any other failure of the transfer
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace net {

inline constexpr int32_t kErrInvalidUrl = static_cast<int32_t>(0x80004005);
inline constexpr int32_t kErrFail = static_cast<int32_t>(0x80004005);
inline constexpr int32_t kErrInvalidArg = static_cast<int32_t>(0x80070057);
inline constexpr int32_t kErrNotOpen = static_cast<int32_t>(0x8000FFFF);
inline constexpr int32_t kErrPending = static_cast<int32_t>(0x8000000A);
inline constexpr int32_t kErrNameNotResolved = static_cast<int32_t>(0x80072EE7);
inline constexpr int32_t kErrCannotConnect = static_cast<int32_t>(0x80072EFD);
inline constexpr int32_t kErrConnectionAborted = static_cast<int32_t>(0x80072EFE);
inline constexpr int32_t kErrConnectionReset = static_cast<int32_t>(0x80072EFF);
inline constexpr int32_t kErrTimeout = static_cast<int32_t>(0x80072EE2);
inline constexpr int32_t kErrSecureFailure = static_cast<int32_t>(0x80072F8F);
inline constexpr int32_t kErrInvalidResponse = static_cast<int32_t>(0x80072F78);
inline constexpr int32_t kErrRedirectFailed = static_cast<int32_t>(0x80072F7C);
inline constexpr int32_t kErrBodyUnreadable = static_cast<int32_t>(0x80004004);
inline constexpr int32_t kErrAnswerTooLarge = static_cast<int32_t>(0x800700DF);

// The most an answer's body may hold: far above the largest answer a project server gives (a
// project tree of 162,500 nodes is about 9 MB), low enough that a server cannot make the
// program hold any amount it likes.
inline constexpr size_t kMaxAnswerBytes = 64u * 1024 * 1024;

// A request body produced piece by piece as it goes on the wire, for a body too large to hold
// in memory at once (a file). The same bytes may be asked for more than once: a redirect or an
// authentication round sends the body again from the start.
class BodySource {
  public:
    virtual ~BodySource() = default;
    // The body's length in bytes; it goes out as Content-Length.
    virtual uint64_t Size() const = 0;
    // Copies bytes of the body from `offset` (below Size()) into the start of `into` and
    // answers how many (at most into.size()). 0 says the bytes cannot be produced: the
    // transfer is then abandoned and fails with kErrBodyUnreadable.
    virtual size_t Read(uint64_t offset, std::span<uint8_t> into) noexcept = 0;
};

class HttpRequest {
  public:
    HttpRequest();
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // Prepares a request; a transfer still running is abandoned. Bytes 128 to 255 of the URL
    // (UTF-8 text) go on the wire percent-escaped; blanks as %20. `user` and `password`
    // given explicitly take the place of the user's own credentials.
    void Open(const std::string& method, const std::string& url, bool async = true,
              const std::optional<std::string>& user = std::nullopt,
              const std::optional<std::string>& password = std::nullopt);
    void SetRequestHeader(const std::string& name, const std::string& value);

    // Starts the exchange: without a body, with a text (sent as its UTF-8 bytes) or with
    // bytes (taken over, not copied, when moved in). A synchronous request returns only when
    // the exchange has completed; a failure of it then raises here.
    void Send();
    void Send(const std::string& text);
    void Send(std::vector<uint8_t>&& bytes);
    // A body read from `body` while it is sent; the request keeps it alive until it ends.
    void Send(std::shared_ptr<BodySource> body);

    // 0 before Open, 1 opened, 2 answer headers arrived, 3 answer body arriving, 4 complete.
    // Advances the transfer without blocking. Raises the transfer's error once it failed.
    int32_t ReadyState();

    // Blocks until any request of this process can make progress, or `max` has passed.
    static void WaitForActivity(std::chrono::milliseconds max = std::chrono::milliseconds(10));

    // The final answer (after redirects and authentication rounds). Raise kErrPending
    // before the exchange is complete, and the transfer's error when it failed.
    int32_t Status();
    std::string StatusText();
    // The body as text: decoded by the charset of its Content-Type or its byte order mark,
    // else read as UTF-8; invalid bytes become U+FFFD.
    std::string ResponseText();
    const std::vector<uint8_t>& ResponseBody();
    // "Name: value" CR LF for every header of the final answer.
    std::string GetAllResponseHeaders();
    // The value of one header of the final answer (case-insensitive name), empty when none.
    std::string GetResponseHeader(const std::string& name);

    // Abandons the exchange; the request can be opened again.
    void Abort();

    // Trusts for TLS only the certificates in `pem` from the next request on, in place of the
    // system's authorities; an empty text gives the system's back. For tests that run a TLS
    // server with a certificate of their own.
    static void TrustOnly(const std::string& pem);

    struct Impl;

  private:
    void Start();  // hands the prepared request to libcurl
    std::unique_ptr<Impl> impl_;
};

}  // namespace net
