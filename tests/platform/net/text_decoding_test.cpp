/*
 * Checks net::DecodeText on byte strings and content types, each expected as UTF-8 text. A
 * byte-order mark wins over the charset and is dropped; otherwise the charset, quoted or not, is
 * used, else UTF-8. Each invalid or overlong byte becomes U+FFFD.
 */
#include "platform/net/text_decoding.h"

#include <gtest/gtest.h>

namespace {

// Copies the bytes one for one, keeping the zero bytes of the UTF-16 cases.
std::vector<uint8_t> B(const std::string& s) {
    return {s.begin(), s.end()};
}

TEST(DecodeText, ByByteOrderMarkThenCharsetThenUtf8) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string contentType;
        std::string text;
    };
    // The UTF-16 inputs are given explicit lengths because their zero bytes would end a plain
    // literal.
    const Case cases[] = {
        {"plain utf-8", "Caf\xC3\xA9", "text/plain", "Caf\xC3\xA9"},
        {"utf-8 bom", "\xEF\xBB\xBF<a/>", "text/xml; charset=iso-8859-1", "<a/>"},
        {"utf-16le bom", std::string("\xFF\xFE<\0a\0/\0>\0\xE9\0", 12), "", "<a/>\xC3\xA9"},
        {"utf-16be bom", std::string("\xFE\xFF\0a\xD8\x3D\xDE\x00", 8), "", "a\xF0\x9F\x98\x80"},
        {"latin-1", "Caf\xE9", "text/html; charset=ISO-8859-1", "Caf\xC3\xA9"},
        {"windows-1252", "\x80 \x93x\x94", "text/plain;charset=\"windows-1252\"",
         "\xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D"},
        {"invalid utf-8",
         "a\xFF"
         "b\xC3",
         "",
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"},
        {"overlong", "\xC0\xAF", "", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"empty", "", "text/plain; charset=utf-16", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(net::DecodeText(B(c.bytes), c.contentType), c.text);
    }
}

}  // namespace
