// The operations of the web-service page: one function per operation name, matched exactly
// (letter case included), each answering text, a document or picture bytes.
#pragma once

#include <string>

#include "tools/testserver/fixture.h"
#include "tools/testserver/request_params.h"
#include "tools/testserver/state.h"

namespace testserver {

struct Answer {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
};

Answer textAnswer(std::string text);
Answer xmlAnswer(std::string xml);
// Error answers carry status 500 and the error element.
Answer errorAnswer(int number, const std::string& source, const std::string& description);

bool isOperation(const std::string& name);

// Runs one operation for the user. The caller holds the state's lock. Failures the server
// reports to the client are thrown as ServerError.
Answer runOperation(State& state, const User& user, const Params& params);

// The tree answer of the three tree operations: kind 0 assignments, 1 related documents,
// 2 gate documents; classId 0 and an empty search text filter nothing.
std::string treeAnswer(const Fixture& fx, const User& user, int kind, int classId,
                       const std::string& search);

}  // namespace testserver
