// Plain HTTP for the test server's tests: requests through libcurl (headers go in the order
// given), raw bytes over a socket, the client's parameter encoding, and XPath over answers.
#pragma once

#include <curl/curl.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tstest {

struct Reply {
    CURLcode code = CURLE_OK;  // transport outcome
    long status = 0;
    std::string contentType;
    std::string body;
};

using Headers = std::vector<std::pair<std::string, std::string>>;

Reply get(const std::string& url, const Headers& headers = {});
Reply post(const std::string& url, const std::string& body, const Headers& headers = {});

// The client's encoding of one parameter value: letters, digits and characters 128-255 stay,
// a blank is "+", everything else %XX.
std::string encode(const std::string& value);

// "Op=<op>&P1=v6&P2=...&P4=..." as the client builds it.
std::string callText(const std::string& op, const std::vector<std::string>& params);

// One operation against "<base>/WebServices/wiro.asp", by GET (query) or form POST (body).
Reply call(const std::string& base, const std::string& op, const std::vector<std::string>& params,
           bool usePost = false);

// The client's upload body for a file under an upload name (boundary as the client uses it).
extern const char* const kBoundary;
std::string uploadBody(const std::string& uploadName, const std::string& bytes);
Reply upload(const std::string& base, const std::string& uploadName, const std::string& bytes);

// Sends raw bytes to 127.0.0.1:port and answers what comes back until the server closes the
// connection or 3 seconds pass.
std::string rawExchange(int port, const std::string& bytes);
// The same with the bytes sent in pieces, 50 ms apart, so that the server reads them apart.
std::string rawExchange(int port, const std::vector<std::string>& pieces);

// The nodes an XPath selects in an answer, each as its attributes; the prefixes z, prj, ms and
// fg are bound as the client binds them. An answer that is no XML gives {{"<not xml>", ""}}.
std::vector<std::map<std::string, std::string>> select(const std::string& xml,
                                                       const std::string& xpath);

// The decoded error element of an error answer: number, source, description; number 0 when
// there is none.
struct ErrorElement {
    long number = 0;
    std::string source;
    std::string description;
};
ErrorElement errorOf(const std::string& body);

std::string readFile(const std::string& path);

}  // namespace tstest
