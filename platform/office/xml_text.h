// Text helpers for the package parts: XML escaping and the _xHHHH_ escapes with which Office
// Open XML writes characters that XML cannot hold (control characters).
#pragma once

#include <string>

namespace office {

// Escapes &, <, >, " and ' for element text and attribute values.
std::string EscapeXml(const std::string& text);
// Writes control characters other than tab and line feed as _xHHHH_ (a carriage return too:
// XML reads a raw one as a line feed), and a literal "_x" that would read as such an escape
// as _x005F_x.
std::string EncodeOoxmlEscapes(const std::string& text);
std::string DecodeOoxmlEscapes(const std::string& text);
// True when XML can hold every character of the UTF-8 text: tab, line feed, carriage return
// and the characters from U+0020 on, except surrogates, U+FFFE and U+FFFF. A text with any
// other (a control character, a malformed byte) would make the part it is written into
// unreadable.
bool XmlCanHold(const std::string& text);

}  // namespace office
