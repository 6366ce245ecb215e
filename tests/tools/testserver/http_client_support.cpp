/*
 * Client-side helpers that tests use to reach the testserver. `get` and `post` both go through
 * `perform`, which makes one libcurl easy handle per request and returns the curl code, the HTTP
 * status, the body and the content type. `callText` builds the wiro.asp form text and `call` sends
 * it. `uploadBody` and `upload` build and send a multipart upload whose fixed boundary appears in
 * both the header and the body. `rawExchange` writes bytes on a plain TCP socket, below curl.
 * `select` and `errorOf` read XML answers through libxml2 XPath.
 */
#include "tests/tools/testserver/http_client_support.h"

#include <arpa/inet.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace tstest {

namespace {

// This is the libcurl write callback. It appends each chunk to the target string and returns the
// full chunk size, because any other count makes curl abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// A null `body` makes a GET. A non-null one makes a POST with an explicit size, so bytes after a
// NUL are still sent. A failed transfer shows in `code`, and `status` stays 0 when no response
// line arrived.
Reply perform(const std::string& url, const std::string* body, const Headers& headers) {
    Reply reply;
    CURL* curl = curl_easy_init();
    curl_slist* list = nullptr;
    for (const auto& [name, value] : headers) {
        list = curl_slist_append(list, (name + ": " + value).c_str());
    }
    // No "Expect: 100-continue" unless a test asks for it.
    list = curl_slist_append(list, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    // The 30-second limit fails a request whose server never answers, instead of hanging the test.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    if (body) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // curl does not copy these fields, so `body` must outlive `curl_easy_perform`. It does,
        // because the caller holds it.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    }
    reply.code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    char* type = nullptr;
    // The content-type string belongs to the handle and is freed by `curl_easy_cleanup`, so it is
    // copied into `reply` first.
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
    if (type) {
        reply.contentType = type;
    }
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
    return reply;
}

}  // namespace

// The same boundary must appear in the upload's Content-Type header and in `uploadBody`, or the
// server cannot split the parts.
const char* const kBoundary = "---------------------------998284F0-10C0-4D3B-8D1C-22EAA672A15D";

Reply get(const std::string& url, const Headers& headers) {
    return perform(url, nullptr, headers);
}

Reply post(const std::string& url, const std::string& body, const Headers& headers) {
    return perform(url, &body, headers);
}

// Form encoding: letters, digits and bytes of 128 or more pass through unchanged, a space becomes
// '+', and every other byte becomes %XX in upper-case hex. For example, "a&b c" becomes "a%26b+c".
// Bytes of 128 or more therefore reach the server as sent, whether they are UTF-8 or Latin-1.
std::string encode(const std::string& value) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value) {
        if (std::isalnum(c) || c >= 128) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// P1 is always "v6", and the given parameters take the even numbers P2, P4, P6 and so on. For
// example, ("IsProjectTeamMember", {"12"}) gives "Op=IsProjectTeamMember&P1=v6&P2=12". The
// operation name itself is not encoded.
std::string callText(const std::string& op, const std::vector<std::string>& params) {
    std::string text = "Op=" + op + "&P1=v6";
    int n = 0;
    for (const auto& p : params) {
        n += 2;
        text += "&P" + std::to_string(n) + "=" + encode(p);
    }
    return text;
}

// With `usePost` the form text is sent as a urlencoded body; otherwise it becomes the query string
// of a GET.
Reply call(const std::string& base, const std::string& op, const std::vector<std::string>& params,
           bool usePost) {
    std::string url = base + "/WebServices/wiro.asp";
    if (usePost) {
        return post(url, callText(op, params),
                    {{"Content-Type", "application/x-www-form-urlencoded"}});
    }
    return get(url + "?" + callText(op, params));
}

// The body has a single part named FileField, with CRLF line ends and a closing boundary that ends
// in "--". Tests compare the server's logged body with this exact text.
std::string uploadBody(const std::string& uploadName, const std::string& bytes) {
    return std::string("--") + kBoundary + "\r\n" +
           "Content-Disposition: form-data; name=\"FileField\"; filename=\"" + uploadName +
           "\"\r\n" + "Content-Type: application/upload\r\n\r\n" + bytes + "\r\n--" + kBoundary +
           "--\r\n";
}

Reply upload(const std::string& base, const std::string& uploadName, const std::string& bytes) {
    return post(base + "/WebServices/UploadToTransfer.ashx", uploadBody(uploadName, bytes),
                {{"Content-Type", std::string("multipart/form-data; boundary=") + kBoundary},
                 {"CharSet", "UTF-8"}});
}

std::string rawExchange(int port, const std::string& bytes) {
    return rawExchange(port, std::vector<std::string>{bytes});
}

// If the connection fails, the answer is empty. Pieces are sent 50 ms apart so the server can
// receive them as separate reads. `MSG_NOSIGNAL` keeps a peer that has already closed from raising
// SIGPIPE.
std::string rawExchange(int port, const std::vector<std::string>& pieces) {
    int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (connect(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        for (size_t i = 0; i < pieces.size(); ++i) {
            if (i > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            send(sock, pieces[i].data(), pieces[i].size(), MSG_NOSIGNAL);
        }
        // Reading polls in 50 ms steps for at most 3 seconds and stops early when the server
        // closes the connection or a read fails. A server that keeps the connection open therefore
        // yields whatever arrived before the deadline.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{sock, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) {
                continue;
            }
            char buf[4096];
            ssize_t n = recv(sock, buf, sizeof buf, 0);
            if (n <= 0) {
                break;
            }
            answer.append(buf, static_cast<size_t>(n));
        }
    }
    close(sock);
    return answer;
}

// Returns one map of attributes per matched node; text content is not collected. XML that does not
// parse gives one map holding the key "<not xml>", and an XPath that fails gives no maps.
std::vector<std::map<std::string, std::string>> select(const std::string& xml,
                                                       const std::string& xpath) {
    std::vector<std::map<std::string, std::string>> nodes;
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "answer.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) {
        return {{{"<not xml>", ""}}};
    }
    xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
    // These prefixes must be registered before evaluation, or paths such as "//z:row" cannot
    // resolve.
    xmlXPathRegisterNs(ctx, BAD_CAST "z", BAD_CAST "#RowsetSchema");
    xmlXPathRegisterNs(ctx, BAD_CAST "prj", BAD_CAST "urn:norvale-com:tlx:project:1");
    xmlXPathRegisterNs(ctx, BAD_CAST "ms", BAD_CAST "urn:schemas-microsoft-com:xslt");
    xmlXPathRegisterNs(ctx, BAD_CAST "fg", BAD_CAST "urn:norvale-com:tlx:filtergroups:1");
    xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST xpath.c_str(), ctx);
    if (result && result->nodesetval) {
        for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
            std::map<std::string, std::string> attributes;
            for (xmlAttrPtr a = result->nodesetval->nodeTab[i]->properties; a; a = a->next) {
                // With `inLine` set to 1, the attribute's text children are joined with entities
                // substituted. The copy is made before `xmlFree`.
                xmlChar* value = xmlNodeListGetString(doc, a->children, 1);
                attributes[reinterpret_cast<const char*>(a->name)] =
                    value ? reinterpret_cast<const char*>(value) : "";
                xmlFree(value);
            }
            nodes.push_back(std::move(attributes));
        }
    }
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(ctx);
    xmlFreeDoc(doc);
    return nodes;
}

// Reads the attributes of the first error element. Text without one, or text that is not XML,
// gives a default `ErrorElement`. The `kOldServer` text of the control tests gives number
// -2147219700, source "wiro" and description "too old". `std::stol` throws when the number
// attribute is absent or not numeric.
ErrorElement errorOf(const std::string& body) {
    ErrorElement e;
    auto nodes = select(body, "//error");
    if (nodes.empty() || nodes[0].count("<not xml>")) {
        return e;
    }
    e.number = std::stol(nodes[0]["number"]);
    e.source = nodes[0]["source"];
    e.description = nodes[0]["description"];
    return e;
}

// The file is read whole in binary mode, so line ends and NUL bytes stay as stored.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace tstest
