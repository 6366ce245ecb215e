#include "Common/WebService.h"

#include <algorithm>
#include <cctype>

#include "Common/CLogin.h"
#include "Common/ClientAddinCommonFunctions.h"
#include "Common/ServerOperations.h"
#include "Common/WebServiceParts.h"
#include "platform/com/class_registry.h"
#include "platform/com/error.h"
#include "platform/net/http_request.h"
#include "platform/sys/sys.h"
#include "platform/ui/event_loop.h"

namespace wiro {
namespace {

// This library's own login flag.
bool m_bLoggedIn = false;

constexpr const char* kUnableToContact = "Unable to contact server <ServerURL>.";
constexpr const char* kSecureChannel =
    "The server cannot be accessed or the page must be viewed over a secure channel.";
constexpr const char* kServerVersion =
    "This Vantora for MS Office add-in must be used with a server where Vantora 8.0 or higher "
    "has been installed.";
constexpr const char* kInvalidURL = "Invalid URL.";
constexpr const char* kUnableToContactPlain = "Unable to contact server.";
constexpr int32_t kPlatformFail = static_cast<int32_t>(0x80004005);

// The error sources of each procedure, spelled as the callers see them.
struct Sources {
    const char* invalidUrl;  // preparing failed with 0x80004005
    const char* other;       // every other error the procedure raises itself
    const char* version;     // the server-version error
};
constexpr Sources kExecuteSources{"ExecuteASPWebservice", "ExecuteASPWebService",
                                  "ExecuteASPWebService"};
constexpr Sources kLogSources{"UpdateUserLog", "UpdateUserLog", "UpdateUserLog"};
constexpr Sources kBinarySources{"ExecuteASPWebserviceBinary", "ExecuteASPWebserviceBinary",
                                 "ExecuteASPWebServiceBinary"};

std::string UnableToContact(const std::string& ServerURL) {
    std::string text = kUnableToContact;
    text.replace(text.find("<ServerURL>"), 11, ServerURL);
    return text;
}

// A failure while the request is prepared (parameter texts, stream or document, open,
// headers): 0x80004005 means the URL was not usable.
[[noreturn]] void RaisePreparing(const com::Error& e, const Sources& s) {
    if (e.Number() == kPlatformFail)
        throw com::Error(kWebServiceError, s.invalidUrl, kInvalidURL);
    throw com::Error(kWebServiceError, s.other, kUnableToContactPlain);
}

// "&P1=v6" and the parameters as P2, P4, ...: each converted to text by the standard
// conversion and encoded. The counter is a 16-bit integer, as the bounds of the list are.
std::string ParameterText(const std::vector<com::Variant>& Parameters) {
    std::string text = "&P1=v6";
    if (Parameters.size() > 32767)
        com::Raise(com::kOverflow);
    int16_t counter = 0;
    for (const com::Variant& p : Parameters) {
        if (counter > 32765)
            com::Raise(com::kOverflow);
        counter = static_cast<int16_t>(counter + 2);
        text += "&P" + std::to_string(counter) + "=" + URLEncode(com::CStr(p));
    }
    return text;
}

// The current local date and time in the system's default date-time text.
std::string NowText() {
    sys::LocalTime t = sys::Now();
    return com::CStr(
        com::Variant(com::DateFromParts({t.year, t.month, t.day, t.hour, t.minute, t.second})));
}

// Steps 9 to 12 of every request: the error marker, the status and the error element.
// Answers the status when the answer is a success (200 without the marker).
void ClassifyAnswer(net::HttpRequest& request, const std::string& text,
                    const std::string& ServerURL, const Sources& s, bool contact424,
                    bool onLog424) {
    const bool marker = webservice::HasErrorMarker(text);
    int32_t status = 0;
    if (marker) {
        // After the marker nothing but the error element counts; a status that cannot be
        // read is passed over.
        com::IgnoreErrors([&] { status = request.Status(); });
        if (onLog424 && status == 424)
            SetLoggedIn(false);
        webservice::RaiseErrorAnswer(text, ServerURL, status, s.version, s.other);
    }
    status = request.Status();
    if (status == 200)
        return;
    if (status == 424 && onLog424)
        SetLoggedIn(false);
    if (status == 401 || status == 404 || (status == 424 && contact424))
        throw com::Error(kWebServiceError, s.other, UnableToContact(ServerURL));
    if (status == 403)
        throw com::Error(kWebServiceError, s.other, kSecureChannel);
    if (status == 509)
        webservice::RaiseErrorAnswer("", ServerURL, status, s.version, s.other);
    throw com::Error(status, s.other, GetHTTPErrorMessage(ServerURL, status));
}

// Sends and waits; a failure of either is the "unable to contact" error.
template <class SendFn>
void SendAndWait(net::HttpRequest& request, SendFn send, const std::string& ServerURL,
                 const Sources& s) {
    try {
        send();
        webservice::WaitForAnswer(request);
    } catch (const com::Error&) {
        throw com::Error(kWebServiceError, s.other, UnableToContact(ServerURL));
    }
}

}  // namespace

namespace webservice {

void WaitForAnswer(net::HttpRequest& request) {
    ui::EventLoop& loop = ui::EventLoop::Instance();
    while (request.ReadyState() != 4) {
        net::HttpRequest::WaitForActivity(std::chrono::milliseconds(10));
        loop.DoEvents();
    }
}

bool HasErrorMarker(const std::string& text) {
    static const std::string marker = "<error";
    auto it = std::search(
        text.begin(), text.end(), marker.begin(), marker.end(),
        [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    return it != text.end();
}

void RaiseErrorAnswer(const std::string& keptText, const std::string& ServerURL, int32_t status,
                      const char* versionSource, const char* statusSource) {
    xml::Node element;
    com::Variant numberText = com::Variant::Null();
    int32_t number = 0;
    // Reading the error element: its failures are passed over and the number stays 0.
    com::IgnoreErrors([&] {
        xml::Document doc;
        doc.SetAsync(false);
        doc.LoadXML(keptText);
        element = doc.SelectSingleNode("//error");
        if (element) {
            numberText = element.GetAttribute("number");
            number = com::CLng(numberText);
        }
    });
    if (!element) {
        // No error element to raise: still a failure, told by the HTTP status.
        throw com::Error(status == 200 || status == 0 ? kServerErrorBase : status, statusSource,
                         GetHTTPErrorMessage(ServerURL, status));
    }
    if (number == kServerTooOld)
        throw com::Error(kWebServiceError, versionSource, kServerVersion);
    auto textOf = [](const com::Variant& v) { return v.IsNull() ? std::string() : com::CStr(v); };
    throw com::Error(GetErrorNumber(textOf(numberText)), textOf(element.GetAttribute("source")),
                     textOf(element.GetAttribute("description")));
}

}  // namespace webservice

ServiceAnswer ExecuteASPWebService(const std::string& ServerURL, const std::string& Page,
                                   const std::string& Operation, bool ReturnXML, bool UsePost,
                                   const std::vector<com::Variant>& Parameters) {
    UpdateUserLog(ServerURL, Page);
    const std::string url = ServerURL + "/WebServices/" + Page;
    net::HttpRequest request;
    std::string body;
    try {
        std::string parameters = ParameterText(Parameters);
        if (UsePost) {
            body = "Op=" + Operation + parameters;
            request.Open("POST", url, true);
            request.SetRequestHeader("lastCached", NowText());
            request.SetRequestHeader("Content-Type", "application/x-www-form-urlencoded");
        } else {
            request.Open("GET", url + "?Op=" + Operation + parameters, true);
        }
    } catch (const com::Error& e) {
        RaisePreparing(e, kExecuteSources);
    }
    SendAndWait(
        request, [&] { UsePost ? request.Send(body) : request.Send(); }, ServerURL,
        kExecuteSources);
    ServiceAnswer answer;
    answer.text = request.ResponseText();
    ClassifyAnswer(request, answer.text, ServerURL, kExecuteSources, true, false);
    if (ReturnXML) {
        answer.document = std::make_shared<xml::Document>();
        answer.document->SetAsync(false);
        answer.document->SetProperty("SelectionNamespaces", kSelectionNamespaces);
        answer.document->LoadXML(answer.text);  // a text that is no XML gives an empty document
        answer.text.clear();
    }
    return answer;
}

std::shared_ptr<stream::Stream> ExecuteASPWebServiceBinary(
    const std::string& ServerURL, const std::string& Page, const std::string& Operation,
    const std::vector<com::Variant>& Parameters) {
    const std::string url = ServerURL + "/WebServices/" + Page;
    net::HttpRequest request;
    std::shared_ptr<stream::Stream> answer;
    try {
        std::string parameters = ParameterText(Parameters);
        answer = std::make_shared<stream::Stream>();
        answer->SetType(stream::adTypeBinary);
        answer->Open();
        request.Open("GET", url + "?Op=" + Operation + parameters, true);
    } catch (const com::Error& e) {
        RaisePreparing(e, kBinarySources);
    }
    SendAndWait(
        request, [&] { request.Send(); }, ServerURL, kBinarySources);
    std::string text = request.ResponseText();
    ClassifyAnswer(request, text, ServerURL, kBinarySources, false, false);
    answer->Write(std::span<const uint8_t>(request.ResponseBody()));
    return answer;
}

void UpdateUserLog(const std::string& ServerURL, const std::string& Page) {
    if (!IsNotLoggedIn())
        return;
    const std::string url = ServerURL + "/WebServices/" + Page +
                            "?Op=" + std::string(ops::kUpdateUserAccessLog) + "&P1=v6";
    net::HttpRequest request;
    std::string body;
    try {
        // The body is an empty XML document: no bytes, and no content type of its own.
        xml::Document empty;
        empty.SetAsync(false);
        body = empty.Xml();
        request.Open("POST", url, true);
    } catch (const com::Error& e) {
        RaisePreparing(e, kLogSources);
    }
    SendAndWait(
        request, [&] { request.Send(body); }, ServerURL, kLogSources);
    std::string text = request.ResponseText();
    ClassifyAnswer(request, text, ServerURL, kLogSources, true, true);
    SetLoggedIn(true);
}

bool IsNotLoggedIn() {
    if (m_bLoggedIn)
        return false;
    std::shared_ptr<_CLogin> login = CreateCLogin();
    if (!login)
        return true;
    return !login->get_IsLoggedIn();
}

void SetLoggedIn(const com::Variant& value) {
    com::IgnoreErrors([&] { m_bLoggedIn = com::CBool(value); });
    std::shared_ptr<_CLogin> login = CreateCLogin();
    if (login)
        login->put_IsLoggedIn(com::CBool(value));
}

int32_t GetErrorNumber(const std::string& text) {
    com::Variant v(text);
    if (!com::IsNumeric(v) || text.empty())
        return kServerErrorBase;
    int32_t number = com::CLng(v);  // raises overflow outside 32 bits
    return number == 0 ? kServerErrorBase : number;
}

std::string GetHTTPErrorMessage(const std::string& ServerURL, int32_t status) {
    return "Error: HTTP Status Code " + std::to_string(status) + "\r\n\r\nRemote call to '" +
           ServerURL + "' failed.\r\n";
}

std::vector<uint8_t> StringToUTF8Bytes(const std::string& text) {
    if (text.empty())
        return {};
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

}  // namespace wiro
