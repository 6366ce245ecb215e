// The web-service page "<base>/WebServices/wiro.asp": every operation by GET (query) or by form
// POST (body). The base path may name the current user as "/u/<id>".
#include <charconv>

#include "tools/testserver/app.h"

namespace testserver {

namespace {

// 8 << 20 is 8 MiB (8,388,608 bytes), the limit for a form body.
constexpr std::size_t kMaxFormBody = 8 << 20;
const char* const kPage = "wiro.asp";

// The user a base path names, or the fixture's default user; null for an unknown id.
const User* currentUser(const Fixture& fx, const std::string& base, int& namedId) {
    namedId = fx.defaultUserId;
    // Each "/u/" is tried in turn, and the first one followed by a wholly numeric segment decides.
    // So "/x/u/abc/u/7" names user 7, and a bare "/u/" falls back to the default.
    for (size_t at = base.find("/u/"); at != std::string::npos; at = base.find("/u/", at + 1)) {
        size_t start = at + 3;
        size_t end = base.find('/', start);
        if (end == std::string::npos) {
            end = base.size();
        }
        int id = 0;
        auto [ptr, ec] = std::from_chars(base.data() + start, base.data() + end, id);
        if (end > start && ec == std::errc() && ptr == base.data() + end) {
            // namedId reports the requested id even when fx.user returns null, so the error answer
            // can name it.
            namedId = id;
            return fx.user(id);
        }
    }
    return fx.user(namedId);
}

std::string queryOf(const std::string& target) {
    size_t q = target.find('?');
    return q == std::string::npos ? "" : target.substr(q + 1);
}

bool startsWithNoCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        // Only the text is lowered, so the prefix must be given in lower case.
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) {
            return false;
        }
    }
    return true;
}

void answerCall(App& app, const httplib::Request& req, httplib::Response& res,
                std::map<std::string, std::string> params) {
    Exchange* ex = HttpServer::current();
    auto opIt = params.find("Op");
    if (opIt == params.end() || opIt->second.empty()) {
        send(errorAnswer(errors::kBadRequest, kPage, "The request names no operation (Op)."), res);
        return;
    }
    std::string op = opIt->second;
    if (ex) {
        ex->operation = op;
    }
    // Scripts are consulted before the protocol and user checks, so a script can answer even a
    // request those checks would refuse.
    if (applyScript(app, op, res)) {
        return;
    }
    auto p1 = params.find("P1");
    if (p1 == params.end()) {
        send(errorAnswer(errors::kBadRequest, kPage,
                         "Parameter P1 (the protocol version) is missing."),
             res);
        return;
    }
    if (p1->second != "v6") {
        send(errorAnswer(errors::kBadRequest, kPage,
                         "The protocol version '" + p1->second +
                             "' is not supported; this server speaks v6."),
             res);
        return;
    }
    // The state lock is held from the user lookup through the whole operation, so operations on
    // the state run one at a time.
    std::lock_guard lock(app.state.mutex);
    int userId = 0;
    const User* user = currentUser(app.state.data(), req.matches[1].str(), userId);
    if (!user) {
        send(errorAnswer(errors::kUnknownUser, kPage,
                         "There is no user " + std::to_string(userId) + "."),
             res);
        return;
    }
    try {
        send(runOperation(app.state, *user, Params(op, std::move(params))), res);
    } catch (const ServerError& e) {
        send(errorAnswer(e.number, e.source, e.what()), res);
    }
}

}  // namespace

void installWebService(App& app) {
    // The capture group takes the base path before /WebServices, which answerCall passes to
    // currentUser through req.matches[1].
    const std::string pattern = R"((.*)/WebServices/wiro\.asp)";
    app.server.Get(pattern, [&app](const httplib::Request& req, httplib::Response& res) {
        answerCall(app, req, res, parseForm(queryOf(req.target)));
    });
    app.server.Post(pattern, [&app](const httplib::Request& req, httplib::Response& res,
                                    const httplib::ContentReader& reader) {
        std::string type = req.get_header_value("Content-Type");
        if (req.is_multipart_form_data()) {
            // The multipart body is read and discarded.
            reader([](const httplib::MultipartFormData&) { return true; },
                   [](const char*, size_t) { return true; });
            if (Exchange* ex = HttpServer::current()) {
                ex->closeAfter = true;
            }
            send(errorAnswer(errors::kBadRequest, kPage,
                             "The page takes a form body, not multipart/form-data."),
                 res);
            return;
        }
        std::string body;
        bool tooLarge = false;
        reader([&](const char* data, size_t length) {
            // Returning false stops reading once the body would pass kMaxFormBody; the unread rest
            // is why the connection is marked to close.
            if (body.size() + length > kMaxFormBody) {
                tooLarge = true;
                return false;
            }
            body.append(data, length);
            return true;
        });
        if (tooLarge) {
            if (Exchange* ex = HttpServer::current()) {
                ex->closeAfter = true;
            }
            send(errorAnswer(errors::kBadRequest, kPage, "The request body is too large."), res);
            return;
        }
        // The operation may travel in the query (the access log request does so); a form body
        // adds its parameters.
        auto params = parseForm(queryOf(req.target));
        // Other content types are read but ignored, so only the query parameters count. Body
        // values replace query values of the same name, the reverse of parseForm's first-wins rule
        // within one text.
        if (startsWithNoCase(type, "application/x-www-form-urlencoded")) {
            for (auto& [name, value] : parseForm(body)) {
                params[name] = value;
            }
        }
        answerCall(app, req, res, std::move(params));
    });
}

}  // namespace testserver
