// The parts of the running server that the request handlers share, and the handler groups.
#pragma once

#include <httplib.h>

#include <string>

#include "tools/testserver/connection.h"
#include "tools/testserver/operations.h"
#include "tools/testserver/request_log.h"
#include "tools/testserver/scripts.h"
#include "tools/testserver/state.h"

namespace testserver {

struct App {
    HttpServer& server;
    State& state;
    Scripts scripts;
    RequestLog log;
};

void send(const Answer& answer, httplib::Response& res);

// Waits, in short steps so that a stopping server need not wait.
void pause(const App& app, int milliseconds);

// Applies the script for the target, if there is one: its delay, then its answer or the
// dropped connection. Answers true when the script answered (or dropped), so that the caller
// must not answer.
bool applyScript(App& app, const std::string& target, httplib::Response& res);
// The same for a script already taken.
bool answerScripted(App& app, const Script& script, httplib::Response& res);

// The handlers of the web-service page, the upload handler and the control endpoints.
void installWebService(App& app);
void installUpload(App& app);
void installControl(App& app);

}  // namespace testserver
