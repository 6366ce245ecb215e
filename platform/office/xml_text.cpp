/*
 * Converts text for Office Open XML parts: entity escaping for markup, _xHHHH_ escapes for control
 * characters, and a check that a UTF-8 text holds only characters XML allows. Decoding undoes
 * encoding, and both rest on the same test for a seven-character escape.
 */
#include "platform/office/xml_text.h"

#include <cstdio>

#include "platform/sys/hex.h"
#include "platform/sys/utf8.h"

namespace office {
namespace {

// Matches exactly an underscore, x, four hex digits and an underscore at i, as in "_x000D_"; the
// size check comes first so no index past the end is read.
bool IsEscapeAt(const std::string& s, size_t i) {
    if (i + 7 > s.size() || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_')
        return false;
    for (size_t k = i + 2; k < i + 6; ++k)
        if (sys::HexValue(s[k]) < 0)
            return false;
    return true;
}

}  // namespace

std::string EscapeXml(const std::string& text) {
    std::string out;
    // Reserving the input size is only a lower bound, since each of the five characters grows into
    // an entity.
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string EncodeOoxmlEscapes(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Bytes from 0x80 up pass unchanged, so UTF-8 sequences survive; a carriage return, 0x0D,
        // becomes "_x000D_".
        if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "_x%04X_", c);
            out += buf;
        } else if (IsEscapeAt(text, i)) {
            // Only the leading underscore is replaced; the later iterations copy the rest, so
            // "_x000D_" becomes "_x005F_x000D_" and decodes back to itself.
            out += "_x005F_";
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string DecodeOoxmlEscapes(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (IsEscapeAt(text, i)) {
            unsigned code = 0;
            for (size_t k = i + 2; k < i + 6; ++k)
                code = code * 16 + static_cast<unsigned>(sys::HexValue(text[k]));
            // The code point becomes UTF-8: "_x00E9_" gives 0xE9, which is below 0x800 and so
            // becomes the two bytes C3 A9; four hex digits never need more than three bytes.
            if (code < 0x80) {
                out += static_cast<char>(code);
            } else if (code < 0x800) {
                out += static_cast<char>(0xC0 | (code >> 6));
                out += static_cast<char>(0x80 | (code & 0x3F));
            } else {
                out += static_cast<char>(0xE0 | (code >> 12));
                out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (code & 0x3F));
            }
            i += 7;
        } else {
            out += text[i++];
        }
    }
    return out;
}

bool XmlCanHold(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        // NextChar advances i past the whole sequence it reads, so the loop ends at the text's
        // end.
        const char32_t c = sys::utf8::NextChar(text, i);
        if (c == sys::utf8::kInvalid || (c < 0x20 && c != '\t' && c != '\n' && c != '\r') ||
            c == 0xFFFE || c == 0xFFFF)
            return false;
    }
    return true;
}

}  // namespace office
