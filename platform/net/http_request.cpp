#include "platform/net/http_request.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

#include "platform/com/error.h"
#include "platform/net/origin.h"
#include "platform/net/text_decoding.h"
#include "platform/sys/sys.h"

namespace net {
namespace {

constexpr const char* kSource = "HttpRequest";

[[noreturn]] void Fail(int32_t number, const std::string& description) {
    throw com::Error(number, kSource, description);
}

// The process's one multi handle (its connection cache) and one share handle (the cookie
// store, DNS cache and TLS sessions). Every request runs on the user-interface thread; the
// locks only guard against a stray call from another thread.
struct Global {
    CURLM* multi = nullptr;
    CURLSH* share = nullptr;
    std::string trusted;  // PEM certificates trusted instead of the system's; empty: the system's
    std::recursive_mutex mutex;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> shareLocks;

    Global() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi = curl_multi_init();
        share = curl_share_init();
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(
            share, CURLSHOPT_LOCKFUNC,
            +[](CURL*, curl_lock_data data, curl_lock_access, void* user) {
                static_cast<Global*>(user)->shareLocks[data].lock();
            });
        curl_share_setopt(
            share, CURLSHOPT_UNLOCKFUNC, +[](CURL*, curl_lock_data data, void* user) {
                static_cast<Global*>(user)->shareLocks[data].unlock();
            });
    }
};

// Lives until the process ends: requests may still be referenced from static objects then.
Global& G() {
    static Global* global = new Global();
    return *global;
}

bool IsTokenChar(unsigned char c) {
    if (c <= 32 || c >= 127)
        return false;
    return std::strchr("()<>@,;:\\\"/[]?={}", c) == nullptr;
}

struct ErrorText {
    int32_t number;
    std::string description;
};

const char* const kAnswerTooLargeText =
    "The server's answer is larger than the 64 MiB an answer may hold";
const char* const kRedirectFailedText = "The HTTP redirect request failed";
const char* const kAbortedText = "The connection with the server was terminated abnormally";

// A redirect is followed at most this often within one request.
constexpr int kMaxRedirects = 20;

ErrorText MapCurlError(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return {kErrNameNotResolved, "The server name or address could not be resolved"};
        case CURLE_COULDNT_CONNECT:
            return {kErrCannotConnect, "A connection with the server could not be established"};
        case CURLE_OPERATION_TIMEDOUT:
            return {kErrTimeout, "The operation timed out"};
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
            return {kErrConnectionAborted, kAbortedText};
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
            return {kErrConnectionReset, "The connection with the server was reset"};
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_SHUTDOWN_FAILED:
            return {kErrSecureFailure, "A security error occurred"};
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_BAD_CONTENT_ENCODING:
            return {kErrInvalidResponse, "The server returned an invalid or unrecognized response"};
        case CURLE_TOO_MANY_REDIRECTS:
            return {kErrRedirectFailed, kRedirectFailedText};
        case CURLE_URL_MALFORMAT:
            return {kErrInvalidUrl, "The URL is invalid"};
        case CURLE_ABORTED_BY_CALLBACK:
            return {kErrBodyUnreadable, "Operation aborted: the request body could not be read"};
        case CURLE_OUT_OF_MEMORY:
            return {static_cast<int32_t>(0x8007000E), "Out of memory"};
        case CURLE_FILESIZE_EXCEEDED:
            return {kErrAnswerTooLarge, kAnswerTooLargeText};
        default:
            return {kErrFail, "Unspecified error"};
    }
}

}  // namespace

struct HttpRequest::Impl {
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    std::string method;
    std::string url;  // of the exchange under way: the caller's, or where a redirect led
    Origin origin;    // of the URL the caller opened
    bool async = true;
    std::optional<std::string> user, password;
    std::vector<std::pair<std::string, std::string>> requestHeaders;
    // The body: bytes held here, or a source read while the body is sent.
    std::vector<uint8_t> bytes;
    std::shared_ptr<BodySource> source;
    uint64_t sourceAt = 0;
    bool sent = false;
    bool inMulti = false;
    bool done = false;
    CURLcode result = CURLE_OK;
    // A failure this layer found itself (a refused redirect, a refused re-send, an answer too
    // large); it takes the place of what libcurl reports.
    std::optional<ErrorText> failure;
    int redirects = 0;
    // A request went on the wire and no answer to it has begun yet.
    bool awaitingAnswer = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    int32_t readyState = 0;

    int32_t status = 0;
    std::string statusText;
    std::vector<std::string> responseHeaders;
    std::vector<uint8_t> responseBody;

    ~Impl() { Reset(); }

    void Reset() {
        if (easy) {
            std::lock_guard lock(G().mutex);
            if (inMulti)
                curl_multi_remove_handle(G().multi, easy);
            curl_easy_cleanup(easy);
        }
        easy = nullptr;
        inMulti = false;
        if (headerList)
            curl_slist_free_all(headerList);
        headerList = nullptr;
        requestHeaders.clear();
        std::vector<uint8_t>().swap(bytes);
        source.reset();
        sourceAt = 0;
        sent = done = false;
        result = CURLE_OK;
        failure.reset();
        redirects = 0;
        awaitingAnswer = false;
        errorBuffer[0] = 0;
        readyState = 0;
        status = 0;
        statusText.clear();
        responseHeaders.clear();
        std::vector<uint8_t>().swap(responseBody);
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Impl*>(user);
        std::string line(data, size * count);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (line.rfind("HTTP/", 0) == 0) {
            // A new answer begins (after a redirect or an authentication round): only the
            // last one counts.
            self->awaitingAnswer = false;
            self->responseHeaders.clear();
            self->responseBody.clear();
            self->statusText.clear();
            size_t sp = line.find(' ');
            self->status = 0;
            if (sp != std::string::npos) {
                self->status = std::atoi(line.c_str() + sp + 1);
                size_t sp2 = line.find(' ', sp + 1);
                if (sp2 != std::string::npos)
                    self->statusText = line.substr(sp2 + 1);
            }
            self->readyState = std::max(self->readyState, 2);
        } else if (!line.empty()) {
            self->responseHeaders.push_back(std::move(line));
        }
        return size * count;
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Impl*>(user);
        const size_t n = size * count;
        std::vector<uint8_t>& body = self->responseBody;
        if (n > kMaxAnswerBytes - body.size()) {
            // Stops the transfer at once: the answer is never held beyond the bound.
            self->failure = ErrorText{kErrAnswerTooLarge, kAnswerTooLargeText};
            return 0;
        }
        // Grows as usual, but never past the bound.
        if (body.size() + n > body.capacity())
            body.reserve(std::min(kMaxAnswerBytes, std::max(body.size() + n, body.capacity() * 2)));
        body.insert(body.end(), data, data + n);
        self->readyState = 3;
        return n;
    }

    // libcurl is about to send a request of this exchange on a connection. libcurl sends a
    // request once more by itself when a reused connection closes before any answer came;
    // the server may have acted on the first one, so that second sending is refused: a
    // request goes out again only after an answer to the one before (an authentication
    // round, a redirect).
    static int OnPrerequest(void* user, char*, char*, int, int) {
        auto* self = static_cast<Impl*>(user);
        if (self->awaitingAnswer) {
            self->failure = ErrorText{kErrConnectionAborted, kAbortedText};
            return CURL_PREREQFUNC_ABORT;
        }
        self->awaitingAnswer = true;
        return CURL_PREREQFUNC_OK;
    }

    // libcurl asks for the next piece of a source body, or to start it again.
    static size_t OnRead(char* into, size_t size, size_t count, void* user) {
        auto* self = static_cast<Impl*>(user);
        const uint64_t total = self->source->Size();
        if (self->sourceAt >= total)
            return 0;
        size_t room = static_cast<size_t>(std::min<uint64_t>(size * count, total - self->sourceAt));
        size_t n = self->source->Read(self->sourceAt,
                                      std::span<uint8_t>(reinterpret_cast<uint8_t*>(into), room));
        if (n == 0 || n > room)
            return CURL_READFUNC_ABORT;
        self->sourceAt += n;
        return n;
    }

    static int OnSeek(void* user, curl_off_t offset, int origin) {
        auto* self = static_cast<Impl*>(user);
        if (origin != SEEK_SET || offset < 0 ||
            static_cast<uint64_t>(offset) > self->source->Size())
            return CURL_SEEKFUNC_CANTSEEK;
        self->sourceAt = static_cast<uint64_t>(offset);
        return CURL_SEEKFUNC_OK;
    }

    bool HasBody() const { return method != "GET" && method != "HEAD"; }

    // What differs from one leg of the exchange to the next: the URL, the method, the body,
    // the credentials and whether the connection may be one left by an earlier exchange.
    void ConfigureLeg() {
        CURL* e = easy;
        curl_easy_setopt(e, CURLOPT_URL, url.c_str());
        static const char kEmpty[] = "";
        if (method == "GET") {
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        } else if (method == "HEAD") {
            curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        } else if (source) {
            sourceAt = 0;
            curl_easy_setopt(e, CURLOPT_POST, 1L);
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(source->Size()));
            curl_easy_setopt(e, CURLOPT_READFUNCTION, &Impl::OnRead);
            curl_easy_setopt(e, CURLOPT_READDATA, this);
            curl_easy_setopt(e, CURLOPT_SEEKFUNCTION, &Impl::OnSeek);
            curl_easy_setopt(e, CURLOPT_SEEKDATA, this);
        } else {
            const char* data = bytes.empty() ? kEmpty : reinterpret_cast<const char*>(bytes.data());
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, data);
        }
        const bool custom = HasBody() && method != "POST";
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, custom ? method.c_str() : nullptr);
        // A request with a body never goes out on a connection an earlier exchange left open:
        // on such a connection libcurl would send it again by itself had the server closed
        // it before answering. Requests without a body keep reusing connections; the
        // prerequest check keeps them from being sent twice.
        curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, HasBody() ? 1L : 0L);

        // The user's own credentials, for the server the caller named and nobody else:
        // Negotiate uses the Kerberos ticket, the others ~/.netrc or what the caller gave.
        // Basic would show the password to anyone on the path: https only. With another
        // server no sign-in starts at all: a name in the address a redirect gave would
        // otherwise open one (Negotiate answering with the user's ticket), and the scheme
        // picked with the earlier server would be offered at once.
        const std::optional<Origin> here = OriginOf(url);
        const bool own = here && *here == origin;
        const unsigned long schemes = !own                      ? CURLAUTH_NONE
                                      : here->scheme == "https" ? CURLAUTH_ANY
                                                                : CURLAUTH_ANYSAFE;
        curl_easy_setopt(e, CURLOPT_HTTPAUTH, schemes);
        curl_easy_setopt(e, CURLOPT_UNRESTRICTED_AUTH, 0L);
        curl_easy_setopt(e, CURLOPT_NETRC,
                         static_cast<long>(own ? CURL_NETRC_OPTIONAL : CURL_NETRC_IGNORED));
        curl_easy_setopt(e, CURLOPT_USERNAME, own && user ? user->c_str() : nullptr);
        curl_easy_setopt(e, CURLOPT_PASSWORD, own && password ? password->c_str() : nullptr);
    }

    // After an answer: when it is a redirect, prepares the next leg and answers true. A
    // redirect from https to http, or to a scheme other than these two, fails the exchange,
    // naming where it pointed; so does one redirect too many.
    bool FollowRedirect() {
        char* target = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &target) != CURLE_OK || !target)
            return false;
        if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308)
            return false;
        const std::string to = target;
        const std::optional<Origin> next = OriginOf(to);
        const std::optional<Origin> here = OriginOf(url);
        if (!next || (here && here->scheme == "https" && next->scheme != "https")) {
            failure = ErrorText{kErrRedirectFailed,
                                std::string(kRedirectFailedText) +
                                    ": the server sent the request on to " + to +
                                    (next ? ", which is not https like the address it left"
                                          : ", which is no http or https address")};
            return false;
        }
        if (++redirects > kMaxRedirects) {
            failure = ErrorText{kErrRedirectFailed, kRedirectFailedText};
            return false;
        }
        // As browsers do: 303 asks for the new address with GET, and so do 301 and 302 after
        // a POST; 307 and 308 repeat the request as it was, body and all.
        if ((status == 303 && method != "HEAD") ||
            ((status == 301 || status == 302) && method == "POST"))
            method = "GET";
        url = to;
        ConfigureLeg();
        return true;
    }

    void RaiseIfFailed() {
        if (!done)
            return;
        if (failure)
            Fail(failure->number, failure->description);
        if (result != CURLE_OK) {
            ErrorText e = MapCurlError(result);
            if (result == CURLE_UNSUPPORTED_PROTOCOL)
                e = {kErrInvalidResponse,
                     "The server returned an invalid or unrecognized response"};
            Fail(e.number, e.description);
        }
    }

    void RequireComplete() {
        RaiseIfFailed();
        if (!done)
            Fail(kErrPending,
                 "The data necessary to complete this operation is not yet available.");
    }
};

namespace {

// Runs every transfer of the process as far as it can go without blocking, starts the next
// leg of those that were redirected and marks the finished ones.
void Drive() {
    Global& g = G();
    std::lock_guard lock(g.mutex);
    int running = 0;
    curl_multi_perform(g.multi, &running);
    int left = 0;
    bool restarted = false;
    while (CURLMsg* msg = curl_multi_info_read(g.multi, &left)) {
        if (msg->msg != CURLMSG_DONE)
            continue;
        HttpRequest::Impl* impl = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&impl));
        CURLcode result = msg->data.result;
        CURL* easy = msg->easy_handle;
        curl_multi_remove_handle(g.multi, easy);
        if (!impl)
            continue;
        impl->inMulti = false;
        if (result == CURLE_OK && !impl->failure && impl->FollowRedirect()) {
            if (curl_multi_add_handle(g.multi, easy) == CURLM_OK) {
                impl->inMulti = true;
                restarted = true;
                continue;
            }
            result = CURLE_OUT_OF_MEMORY;
        }
        impl->done = true;
        impl->result = result;
        impl->readyState = 4;
    }
    if (restarted)
        curl_multi_perform(g.multi, &running);
}

}  // namespace

HttpRequest::HttpRequest() : impl_(std::make_unique<Impl>()) {}
HttpRequest::~HttpRequest() = default;

void HttpRequest::Open(const std::string& method, const std::string& url, bool async,
                       const std::optional<std::string>& user,
                       const std::optional<std::string>& password) {
    G();
    impl_->Reset();
    if (method.empty())
        Fail(kErrInvalidArg, "The parameter is incorrect.");
    for (unsigned char c : method)
        if (!IsTokenChar(c))
            Fail(kErrInvalidArg, "The parameter is incorrect.");

    // The URL arrives as text; what the wire needs is ASCII.
    std::string escaped;
    static const char* hex = "0123456789ABCDEF";
    for (unsigned char c : url) {
        if (c < 0x20 || c == 0x7F)
            Fail(kErrInvalidUrl, "The URL is invalid.");
        if (c >= 0x80 || c == ' ') {
            escaped += '%';
            escaped += hex[c >> 4];
            escaped += hex[c & 15];
        } else {
            escaped += static_cast<char>(c);
        }
    }
    std::optional<Origin> origin = OriginOf(escaped);
    if (!origin)
        Fail(kErrInvalidUrl, "The URL is invalid.");

    impl_->easy = curl_easy_init();
    if (!impl_->easy)
        Fail(static_cast<int32_t>(0x8007000E), "Out of memory");
    impl_->method = method;
    impl_->url = escaped;
    impl_->origin = *origin;
    impl_->async = async;
    impl_->user = user;
    impl_->password = password;
    impl_->readyState = 1;
}

void HttpRequest::SetRequestHeader(const std::string& name, const std::string& value) {
    if (!impl_->easy || impl_->sent)
        Fail(kErrNotOpen, "Catastrophic failure");
    if (name.empty())
        Fail(kErrInvalidArg, "The parameter is incorrect.");
    for (unsigned char c : name)
        if (!IsTokenChar(c))
            Fail(kErrInvalidArg, "The parameter is incorrect.");
    for (unsigned char c : value)
        if (c == '\r' || c == '\n' || c == 0)
            Fail(kErrInvalidArg, "The parameter is incorrect.");
    impl_->requestHeaders.emplace_back(name, value);
}

void HttpRequest::Send() {
    Send(std::vector<uint8_t>());
}

void HttpRequest::Send(const std::string& text) {
    Send(std::vector<uint8_t>(text.begin(), text.end()));
}

void HttpRequest::Send(std::vector<uint8_t>&& bytes) {
    if (!impl_->easy || impl_->sent)
        Fail(kErrNotOpen, "Catastrophic failure");
    impl_->bytes = std::move(bytes);
    Start();
}

void HttpRequest::Send(std::shared_ptr<BodySource> body) {
    if (!impl_->easy || impl_->sent)
        Fail(kErrNotOpen, "Catastrophic failure");
    impl_->source = std::move(body);
    Start();
}

void HttpRequest::Start() {
    Impl& r = *impl_;
    CURL* e = r.easy;

    auto callerSet = [&](const char* name) {
        return std::any_of(r.requestHeaders.begin(), r.requestHeaders.end(), [&](const auto& h) {
            return sys::AsciiEqualsIgnoreCase(h.first, name);
        });
    };
    for (const auto& [name, value] : r.requestHeaders) {
        // "Name;" is how libcurl is told to send a header with an empty value.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        r.headerList = curl_slist_append(r.headerList, line.c_str());
    }
    // Take away what libcurl would add on its own.
    if (!callerSet("Accept"))
        r.headerList = curl_slist_append(r.headerList, "Accept:");
    if (!callerSet("Expect"))
        r.headerList = curl_slist_append(r.headerList, "Expect:");
    if (r.HasBody() && !callerSet("Content-Type"))
        r.headerList = curl_slist_append(r.headerList, "Content-Type:");

    curl_easy_setopt(e, CURLOPT_PRIVATE, &r);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, r.errorBuffer);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(e, CURLOPT_SHARE, G().share);
    curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");  // the cookie engine, in memory only
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed here, leg by leg (FollowRedirect), so that each leg is checked
    // and carries the user's credentials only to the server the caller named.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    {
        std::lock_guard lock(G().mutex);
        if (!G().trusted.empty()) {
            curl_blob blob{G().trusted.data(), G().trusted.size(), CURL_BLOB_COPY};
            curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
        }
    }
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(e, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024L);
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxAnswerBytes));
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &Impl::OnPrerequest);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, &r);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &r);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &r);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, r.headerList);
    r.ConfigureLeg();

    {
        std::lock_guard lock(G().mutex);
        if (curl_multi_add_handle(G().multi, e) != CURLM_OK)
            Fail(kErrFail, "Unspecified error");
        r.inMulti = true;
    }
    r.sent = true;
    Drive();
    if (!r.async) {
        while (!r.done) {
            WaitForActivity(std::chrono::milliseconds(100));
        }
        r.RaiseIfFailed();
    }
}

int32_t HttpRequest::ReadyState() {
    Impl& r = *impl_;
    if (r.sent && !r.done)
        Drive();
    r.RaiseIfFailed();
    return r.readyState;
}

void HttpRequest::WaitForActivity(std::chrono::milliseconds max) {
    Global& g = G();
    {
        std::lock_guard lock(g.mutex);
        curl_multi_poll(g.multi, nullptr, 0, static_cast<int>(max.count()), nullptr);
    }
    Drive();
}

int32_t HttpRequest::Status() {
    impl_->RequireComplete();
    return impl_->status;
}

std::string HttpRequest::StatusText() {
    impl_->RequireComplete();
    return impl_->statusText;
}

const std::vector<uint8_t>& HttpRequest::ResponseBody() {
    impl_->RequireComplete();
    return impl_->responseBody;
}

std::string HttpRequest::ResponseText() {
    impl_->RequireComplete();
    return DecodeText(impl_->responseBody, GetResponseHeader("Content-Type"));
}

std::string HttpRequest::GetAllResponseHeaders() {
    impl_->RequireComplete();
    std::string out;
    for (const auto& h : impl_->responseHeaders)
        out += h + "\r\n";
    return out;
}

std::string HttpRequest::GetResponseHeader(const std::string& name) {
    impl_->RequireComplete();
    for (const auto& h : impl_->responseHeaders) {
        auto colon = h.find(':');
        if (colon == std::string::npos || !sys::AsciiEqualsIgnoreCase(h.substr(0, colon), name))
            continue;
        size_t start = h.find_first_not_of(" \t", colon + 1);
        return start == std::string::npos ? std::string() : h.substr(start);
    }
    return {};
}

void HttpRequest::TrustOnly(const std::string& pem) {
    Global& g = G();
    std::lock_guard lock(g.mutex);
    g.trusted = pem;
}

void HttpRequest::Abort() {
    impl_->Reset();
}

}  // namespace net
