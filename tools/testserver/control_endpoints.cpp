// The control endpoints under /_control/, for tests and demos: the request log, scripted
// answers, the recorded versions and uploads, and reset.
#include <thread>

#include "tools/testserver/app.h"

namespace testserver {

using nlohmann::json;

namespace {

void sendJson(const json& j, httplib::Response& res, int status = 200) {
    res.status = status;
    // Bytes that are no UTF-8 (a client may send any) must not make the answer fail.
    res.set_content(j.dump(1, ' ', false, json::error_handler_t::replace), "application/json");
}

}  // namespace

// Copies an Answer's status, body and content type into the response unchanged.
void send(const Answer& answer, httplib::Response& res) {
    res.status = answer.status;
    res.set_content(answer.body, answer.contentType.c_str());
}

// Sleeps in 10 ms steps until the deadline passes or the server stops, so a stop ends the wait
// within about one step; zero or a negative time returns at once.
void pause(const App& app, int milliseconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!app.server.stopping() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A target with no script gives false at once. A script that only delays still spends its delay
// here and then gives false, so the caller answers normally but late.
bool applyScript(App& app, const std::string& target, httplib::Response& res) {
    auto script = app.scripts.take(target);
    return script && answerScripted(app, *script, res);
}

bool answerScripted(App& app, const Script& script, httplib::Response& res) {
    pause(app, script.delayMs);
    // Marking the exchange makes the connection's stream refuse every write and the loop close the
    // socket, so nothing is sent. The 500 status only goes out when no exchange is found on this
    // thread.
    if (script.drop) {
        if (Exchange* ex = HttpServer::current()) {
            ex->drop = true;
        }
        res.status = 500;
        return true;
    }
    if (!script.answers()) {
        return false;
    }
    std::string body = script.body.value_or("");
    std::string type = script.contentType;
    // With no content type given, a body starting with '<' is sent as XML. Any other body, the
    // empty one included, is sent as plain text.
    if (type.empty()) {
        type = !body.empty() && body[0] == '<' ? "text/xml; charset=utf-8"
                                               : "text/plain; charset=utf-8";
    }
    res.status = script.status.value_or(200);
    res.set_content(body, type.c_str());
    return true;
}

void installControl(App& app) {
    auto& svr = app.server;
    svr.Get("/_control/requests", [&app](const httplib::Request&, httplib::Response& res) {
        sendJson(app.log.toJson(), res);
    });
    svr.Delete("/_control/requests", [&app](const httplib::Request&, httplib::Response& res) {
        app.log.clear();
        sendJson({{"ok", true}}, res);
    });
    svr.Get("/_control/script", [&app](const httplib::Request&, httplib::Response& res) {
        sendJson(app.scripts.toJson(), res);
    });
    // Accepts one script object or an array of them. All are parsed before any is added, so one
    // bad item adds none, and the failure answers 400 with the parser's message.
    svr.Post("/_control/script", [&app](const httplib::Request& req, httplib::Response& res) {
        try {
            json j = json::parse(req.body);
            std::vector<Script> scripts;
            if (j.is_array()) {
                for (const auto& item : j) {
                    scripts.push_back(scriptFromJson(item));
                }
            } else {
                scripts.push_back(scriptFromJson(j));
            }
            for (auto& s : scripts) {
                app.scripts.add(std::move(s));
            }
            sendJson({{"ok", true}}, res);
        } catch (const std::exception& e) {
            sendJson({{"ok", false}, {"error", e.what()}}, res, 400);
        }
    });
    svr.Post("/_control/reset", [&app](const httplib::Request&, httplib::Response& res) {
        app.scripts.clear();
        app.log.clear();
        {
            // The state is shared with handlers running on other threads, so it is reset and read
            // only under its mutex.
            std::lock_guard lock(app.state.mutex);
            app.state.reset();
        }
        sendJson({{"ok", true}}, res);
    });
    svr.Get("/_control/versions", [&app](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(app.state.mutex);
        sendJson(app.state.recordingsJson(), res);
    });
    svr.Get("/_control/uploads", [&app](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(app.state.mutex);
        sendJson(app.state.uploadsJson(), res);
    });
}

}  // namespace testserver
