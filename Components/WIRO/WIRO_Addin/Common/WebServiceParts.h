// The parts of the server conversation that the requests of WebService and the file upload
// share: the wait, the error marker and the decoding of an error answer.
#pragma once

#include <cstdint>
#include <string>

#include "platform/net/http_request.h"

namespace wiro::webservice {

// Polls `request` until its exchange has completed, letting the host's message loop run
// between polls. It sleeps in the network poll between polls, so it does not spin a core,
// and due timers of the loop still run. Raises what reading the request's state raises.
void WaitForAnswer(net::HttpRequest& request);

// True when `text` holds "<error" in any letter case: the server's error marker.
bool HasErrorMarker(const std::string& text);

// Raises the error that an error answer carries: a server older than version 8.0 becomes 225
// with `versionSource`; any other error element its own number (GetErrorNumber), source and
// description. An answer whose error element cannot be read (no element named "error", a
// text that is no XML, no text at all) is still a failure: it raises the HTTP status as the
// number (kServerErrorBase for a 200) with `statusSource` and the HTTP error message.
[[noreturn]] void RaiseErrorAnswer(const std::string& keptText, const std::string& ServerURL,
                                   int32_t status, const char* versionSource,
                                   const char* statusSource);

}  // namespace wiro::webservice
