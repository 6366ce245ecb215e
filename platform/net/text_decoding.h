// Turning the bytes of an answer into text, as the request object's responseText does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace net {

// Decodes `body` by its byte order mark (UTF-8, UTF-16LE, UTF-16BE), else by the charset of
// `contentType` (UTF-8, UTF-16, ISO-8859-1, US-ASCII, Windows-1252), else as UTF-8. The result
// is valid UTF-8: bytes that do not decode become U+FFFD.
std::string DecodeText(const std::vector<uint8_t>& body, const std::string& contentType);

}  // namespace net
