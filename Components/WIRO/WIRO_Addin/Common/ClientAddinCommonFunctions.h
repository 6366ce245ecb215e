// Small routines that the add-ins' code shares: the encoding of request parameters, the
// conversions that never fail, and the throttled message pump for long local loops.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/variant.h"

namespace wiro {

// Encodes one parameter value of a web-service request. Letters and digits stay as they are,
// and so do the characters U+0080 to U+00FF; a blank becomes "+"; every other character of the
// Basic Multilingual Plane becomes "%XX" (below U+0100) or the "%XX" escapes of its UTF-8
// bytes; a character beyond that plane becomes the escapes of its own four UTF-8 bytes.
// Upper-case hexadecimal digits throughout. A malformed UTF-8 byte counts as U+FFFD.
std::string URLEncode(const std::string& s);

// The value converted with the language's rules, or False / 0 / "" when the conversion fails
// (a null value, a text that is no number, an overflow). Never raise.
bool CBoolSafe(const com::Variant& v);
int32_t CLngSafe(const com::Variant& v);
std::string CStrSafe(const com::Variant& v);

// `sText` with every occurrence of `sFind` (exact, letter case significant, from the first
// character, in one pass) replaced by `sWith`. An empty `sFind` changes nothing.
std::string Replace(const std::string& sText, const std::string& sFind, const std::string& sWith);

// Lets the host process its pending messages (one pump of the event loop), at most about once
// every 2 seconds: for long local loops. Any event handler may run inside it.
void ThrottledDoEvents();

}  // namespace wiro
