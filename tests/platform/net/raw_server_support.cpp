/*
 * Implements the loopback test server and its helpers: builders of reply bytes, a listener on an
 * ephemeral loopback port, a self-signed certificate made once with OpenSSL, and a Channel that
 * reads and writes either plainly or through TLS. A constructor binds the port before starting the
 * Serve thread, which accepts connections and gives each one a thread of its own. Each connection
 * thread splits requests by the end of the head and Content-Length. Under mutex_ it records each
 * request and takes the next scripted reply, then writes that reply, pours any extra bytes, and
 * loops only for kept replies. The destructor sets stop_ and joins Serve, which joins every
 * connection thread in turn.
 */
#include "tests/platform/net/raw_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace testing_net {

Reply MakeReply(int status, const std::string& body, const std::string& extraHeaders,
                const std::string& statusText) {
    // The reason phrase defaults to "Status"; MakeReply(200, "42") gives "HTTP/1.1 200
    // Status\r\nContent-Length: 2\r\nConnection: close\r\n\r\n42".
    Reply r;
    r.raw = "HTTP/1.1 " + std::to_string(status) + " " +
            (statusText.empty() ? "Status" : statusText) +
            "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" +
            extraHeaders + "\r\n" + body;
    return r;
}

Reply MakeKeptReply(int status, const std::string& body, const std::string& extraHeaders) {
    Reply r;
    // There is no Connection header, so an HTTP/1.1 client may keep the connection, and keepOpen
    // makes the server read another request from it.
    r.raw = "HTTP/1.1 " + std::to_string(status) +
            " Status\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extraHeaders +
            "\r\n" + body;
    r.keepOpen = true;
    return r;
}

namespace {

// The address is zeroed, so port 0 is bound and the system picks a free loopback port, read back
// through getsockname.
int ListenOnLoopback(int& port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket");
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0)
        throw std::runtime_error("bind");
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

void FreeBio(BIO* b) {
    BIO_free(b);
}

// Owns one OpenSSL object, freeing it with Free at scope end, and throws at construction when the
// allocating call returned null.
template <class T, void (*Free)(T*)>
struct Owned {
    T* p;
    explicit Owned(T* p) : p(p) {
        if (!p)
            throw std::runtime_error("openssl");
    }
    ~Owned() { Free(p); }
};

// Writes the object as PEM into a memory BIO and copies the bytes out before the BIO is freed at
// scope end.
std::string PemOf(void (*write)(BIO*, void*), void* what) {
    Owned<BIO, FreeBio> bio(BIO_new(BIO_s_mem()));
    write(bio.p, what);
    char* data = nullptr;
    long n = BIO_get_mem_data(bio.p, &data);
    return std::string(data, static_cast<size_t>(n));
}

Certificate MakeCertificate() {
    Owned<EVP_PKEY, EVP_PKEY_free> key(EVP_EC_gen("P-256"));
    Owned<X509, X509_free> cert(X509_new());
    // The version value 2 is X.509 version 3, which the extensions below need.
    X509_set_version(cert.p, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.p), 1);
    // Valid from one hour before now to 24 hours after.
    X509_gmtime_adj(X509_getm_notBefore(cert.p), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.p), 24 * 3600);
    X509_set_pubkey(cert.p, key.p);
    X509_NAME* name = X509_get_subject_name(cert.p);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // The issuer is the subject itself, and the extension context below names the certificate as
    // its own issuer: a self-signed certificate.
    X509_set_issuer_name(cert.p, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert.p, cert.p, nullptr, nullptr, 0);
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
                              std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        Owned<X509_EXTENSION, X509_EXTENSION_free> ext(
            X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
        X509_add_ext(cert.p, ext.p, -1);
    }
    if (X509_sign(cert.p, key.p, EVP_sha256()) <= 0)
        throw std::runtime_error("sign");
    Certificate out;
    out.certPem =
        PemOf([](BIO* b, void* c) { PEM_write_bio_X509(b, static_cast<X509*>(c)); }, cert.p);
    out.keyPem = PemOf(
        [](BIO* b, void* k) {
            PEM_write_bio_PrivateKey(b, static_cast<EVP_PKEY*>(k), nullptr, nullptr, 0, nullptr,
                                     nullptr);
        },
        key.p);
    return out;
}

}  // namespace

const Certificate& ThrowAwayCertificate() {
    // A function-local static, built on first call and shared for the rest of the process, so
    // every server and TrustOnly call see the same certificate.
    static const Certificate certificate = MakeCertificate();
    return certificate;
}

struct RawServer::Tls {
    SSL_CTX* ctx = nullptr;
    ~Tls() { SSL_CTX_free(ctx); }
};

// One connection's reading and writing, in the clear or through TLS.
struct Channel {
    int fd;
    SSL* ssl = nullptr;
    ~Channel() {
        if (ssl) {
            SSL_shutdown(ssl);
            SSL_free(ssl);
        }
        close(fd);
    }
    // Bytes read; 0 when the peer left or failed, -1 when nothing came within 20 ms.
    ssize_t Read(char* into, size_t size) {
        // Bytes OpenSSL has already decrypted do not wake poll, so polling is skipped when
        // SSL_pending reports some.
        if (!(ssl && SSL_pending(ssl) > 0)) {
            pollfd q{fd, POLLIN, 0};
            if (poll(&q, 1, 20) <= 0)
                return -1;
        }
        if (ssl) {
            int n = SSL_read(ssl, into, static_cast<int>(size));
            if (n <= 0)
                return SSL_get_error(ssl, n) == SSL_ERROR_WANT_READ ? -1 : 0;
            return n;
        }
        ssize_t n = recv(fd, into, size, 0);
        // A recv error is reported as 0, the same as the peer leaving.
        return n < 0 ? 0 : n;
    }
    bool Write(const char* data, size_t size) {
        size_t done = 0;
        while (done < size) {
            ssize_t n = ssl ? SSL_write(ssl, data + done, static_cast<int>(size - done))
                            : send(fd, data + done, size - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
};

RawServer::RawServer() {
    // The port is bound before the thread starts, so Port and Base are valid as soon as
    // construction returns.
    listen_ = ListenOnLoopback(port_);
    thread_ = std::thread([this] { Serve(); });
}

RawServer::RawServer(const Certificate& certificate) : tls_(std::make_unique<Tls>()) {
    tls_->ctx = SSL_CTX_new(TLS_server_method());
    Owned<BIO, FreeBio> certBio(
        BIO_new_mem_buf(certificate.certPem.data(), static_cast<int>(certificate.certPem.size())));
    Owned<BIO, FreeBio> keyBio(
        BIO_new_mem_buf(certificate.keyPem.data(), static_cast<int>(certificate.keyPem.size())));
    Owned<X509, X509_free> cert(PEM_read_bio_X509(certBio.p, nullptr, nullptr, nullptr));
    Owned<EVP_PKEY, EVP_PKEY_free> key(
        PEM_read_bio_PrivateKey(keyBio.p, nullptr, nullptr, nullptr));
    // The certificate and key are loaded before binding, so a bad identity throws without a thread
    // ever starting.
    if (SSL_CTX_use_certificate(tls_->ctx, cert.p) != 1 ||
        SSL_CTX_use_PrivateKey(tls_->ctx, key.p) != 1)
        throw std::runtime_error("tls identity");
    listen_ = ListenOnLoopback(port_);
    thread_ = std::thread([this] { Serve(); });
}

RawServer::~RawServer() {
    // Setting stop_ ends the Serve loop within one 20 ms poll, and Serve joins every connection
    // thread before this join returns.
    stop_ = true;
    thread_.join();
    close(listen_);
}

void RawServer::Script(Reply reply) {
    std::lock_guard lock(mutex_);
    replies_.push_back(std::move(reply));
}

std::vector<Received> RawServer::Requests() {
    std::lock_guard lock(mutex_);
    return received_;
}

void RawServer::Serve() {
    for (int connection = 0; !stop_;) {
        pollfd p{listen_, POLLIN, 0};
        // The 20 ms timeout lets the loop see stop_ regularly even when no client connects.
        if (poll(&p, 1, 20) <= 0)
            continue;
        int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            // Each connection on a thread of its own: one kept open must not hold up the next.
            const int index = connection++;
            connections_.emplace_back([this, fd, index] { ServeConnection(fd, index); });
        }
    }
    for (std::thread& t : connections_)
        t.join();
}

void RawServer::ServeConnection(int fd, int connection) {
    Channel channel{fd};
    if (tls_) {
        channel.ssl = SSL_new(tls_->ctx);
        SSL_set_fd(channel.ssl, fd);
        if (SSL_accept(channel.ssl) != 1)
            return;
    }
    std::string data;
    char buf[65536];
    for (;;) {
        size_t headEnd = std::string::npos;
        size_t length = 0;
        bool complete = false;
        while (!stop_ && !complete) {
            // Reads only while the head is unfound or the body still short, so bytes of a next
            // request already in data are parsed without waiting on the socket.
            if (headEnd == std::string::npos || data.size() < headEnd + length) {
                ssize_t n = channel.Read(buf, sizeof buf);
                if (n < 0)
                    continue;
                if (n == 0)
                    return;
                data.append(buf, static_cast<size_t>(n));
            }
            if (headEnd == std::string::npos) {
                headEnd = data.find("\r\n\r\n");
                if (headEnd == std::string::npos)
                    continue;
                headEnd += 4;
                std::string head = data.substr(0, headEnd);
                // Only this lower-cased copy is searched, so the header name matches in any case
                // while the recorded head keeps the original bytes.
                for (auto& c : head)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                auto cl = head.find("\r\ncontent-length:");
                if (cl != std::string::npos)
                    length = std::strtoull(head.c_str() + cl + 17, nullptr, 10);
            }
            complete = data.size() >= headEnd + length;
        }
        // Reached only when stop_ was set while a request was incomplete.
        if (!complete)
            return;
        Reply reply;
        {
            std::lock_guard lock(mutex_);
            // Recording the request and taking its reply under one lock keeps the n-th recorded
            // request paired with the n-th reply taken from the script.
            received_.push_back(
                {data.substr(0, headEnd), data.substr(headEnd, length), connection});
            if (!replies_.empty()) {
                reply = std::move(replies_.front());
                replies_.pop_front();
            } else {
                reply = MakeReply(200, "");
            }
        }
        // Removes the consumed request and keeps any bytes of the next one.
        data.erase(0, headEnd + length);
        if (reply.delay.count() > 0)
            std::this_thread::sleep_for(reply.delay);
        // A dropped reply returns without writing, and Channel's destructor then closes the
        // socket, so the client sees the connection end with no answer.
        if (reply.drop || !channel.Write(reply.raw.data(), reply.raw.size()))
            return;
        const std::string piece(64 * 1024, 'x');
        // Pours 64 KiB pieces until the count runs out, a write fails because the client left, or
        // the server stops. poured_ counts only bytes actually written.
        for (uint64_t left = reply.pour; left > 0 && !stop_;) {
            size_t n = static_cast<size_t>(std::min<uint64_t>(left, piece.size()));
            if (!channel.Write(piece.data(), n))
                break;
            poured_ += n;
            left -= n;
        }
        if (!reply.keepOpen)
            return;
    }
}

int ClosedPort() {
    int port = 0;
    int fd = ListenOnLoopback(port);
    // Closing the socket frees the port again, leaving a loopback port on which nothing listens.
    close(fd);
    return port;
}

}  // namespace testing_net
