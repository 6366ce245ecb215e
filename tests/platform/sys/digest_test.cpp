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

// Feeds `bytes` to a new digest of kind D in pieces of `piece` bytes, after a restart that forgets
// what went before, taking a digest midway; answers the digest at the end.
template <class D>
std::string InPieces(const std::string& bytes, size_t piece) {
    D digest;
    digest.Add("forgotten", 9);
    digest.Restart();
    bool midway = false;
    for (size_t at = 0; at < bytes.size(); at += piece) {
        if (!midway && at >= bytes.size() / 2) {
            midway = true;
            EXPECT_EQ(Hex(digest.Finish()), Hex(sys::Sha256Of(bytes.substr(0, at))));
        }
        digest.Add(bytes.data() + at, std::min(piece, bytes.size() - at));
    }
    return Hex(digest.Finish());
}

// The published values, whatever the size of the pieces the bytes come in, taken at once or on a
// thread of their own (over many of its chunks too); a digest taken midway leaves the pieces
// counted, and a restart forgets them.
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
        {std::string(6000000, 'a'),
         "149c891307857cb4a99aa261b6b74954a42aba366a12d1cc2b600d737f689c83"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 10) + " of " + std::to_string(c.bytes.size()));
        EXPECT_EQ(Hex(sys::Sha256Of(c.bytes)), c.digest);
        for (size_t piece : {size_t{7}, size_t{4096}, size_t{3} << 20}) {
            SCOPED_TRACE(piece);
            EXPECT_EQ(InPieces<sys::Sha256>(c.bytes, piece), c.digest);
            EXPECT_EQ(InPieces<sys::BackgroundSha256>(c.bytes, piece), c.digest);
        }
    }
}

}  // namespace
