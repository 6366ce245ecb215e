// The SHA-256 digest of bytes given a piece at a time.
#include "platform/sys/digest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

std::string Hex(const std::optional<sys::Sha256Digest>& digest) {
    if (!digest)
        return "none";
    std::string hex;
    for (uint8_t b : *digest) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    return hex;
}

// The published values, whatever the size of the pieces the bytes come in; a digest taken
// midway leaves the pieces counted, and a restart forgets them.
TEST(Sha256, PublishedValuesWhateverThePieces) {
    struct Case {
        std::string bytes;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 10));
        EXPECT_EQ(Hex(sys::Sha256Of(c.bytes)), c.digest);
        for (size_t piece : {1, 7, 4096}) {
            SCOPED_TRACE(piece);
            sys::Sha256 digest;
            digest.Add("forgotten", 9);
            digest.Restart();
            bool midway = false;
            for (size_t at = 0; at < c.bytes.size(); at += piece) {
                if (!midway && at >= c.bytes.size() / 2) {
                    midway = true;
                    EXPECT_EQ(Hex(digest.Finish()), Hex(sys::Sha256Of(c.bytes.substr(0, at))));
                }
                digest.Add(c.bytes.data() + at, std::min(piece, c.bytes.size() - at));
            }
            EXPECT_EQ(Hex(digest.Finish()), c.digest);
        }
    }
}

}  // namespace
