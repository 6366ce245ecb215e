// Digests of bytes given a piece at a time: SHA-256, the digest of a file's bytes taken leaf by
// leaf, and a file read in order while its digest is taken.
#include "platform/sys/digest.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/sys/digesting_reader.h"

namespace {

std::string Hex(const std::optional<sys::Digest>& digest) {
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

// Feeds `bytes` to `digest` in pieces of `piece` bytes, after a restart that forgets what went
// before, taking a digest midway (which must be that of the bytes so far, as `so_far` takes
// it); answers the digest at the end.
template <class D, class SoFar>
std::string InPieces(D& digest, const std::string& bytes, size_t piece, SoFar so_far) {
    digest.Add("forgotten", 9);
    digest.Restart();
    bool midway = false;
    for (size_t at = 0; at < bytes.size(); at += piece) {
        if (!midway && at >= bytes.size() / 2) {
            midway = true;
            EXPECT_EQ(Hex(digest.Finish()), so_far(bytes.substr(0, at)));
        }
        digest.Add(bytes.data() + at, std::min(piece, bytes.size() - at));
    }
    return Hex(digest.Finish());
}

std::string Sha256Of(const std::string& bytes) {
    sys::Sha256 digest;
    digest.Add(bytes.data(), bytes.size());
    return Hex(digest.Finish());
}

// SHA-256's published values, whatever the size of the pieces the bytes come in; a digest
// taken midway leaves the pieces counted, and a restart forgets them.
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
        for (size_t piece : {size_t{1}, size_t{7}, size_t{4096}}) {
            SCOPED_TRACE(piece);
            sys::Sha256 digest;
            EXPECT_EQ(InPieces(digest, c.bytes, piece, Sha256Of), c.digest);
        }
    }
}

// The digest of a file's bytes: SHA-256 over the SHA-256 of each leaf of 1 MiB and the length,
// whatever the pieces (within a leaf, across leaves), midway and after a restart. The values were
// computed apart from this code.
TEST(BytesDigest, LeavesThenLength) {
    struct Case {
        std::string bytes;
        const char* digest;
    };
    const Case cases[] = {
        {"", "af5570f5a1810b7af78caf4bc70a660f0df51e42baf91d4de5b2328de0e83dfc"},
        {"abc", "39e6ecbb90eec724b8db13f608fbf85c4ead558d6dfbbf2942ab4d6a6d536457"},
        {std::string(sys::kDigestLeaf, 'a'),
         "3b02f1352365a65c115fbe8f2009c6a9dee44f501e34401e5845973dc016b5cb"},
        {std::string(6000000, 'a'),
         "621a7b779db0a7f5a40d4c674e5fee867ac4e8f6c4a55c06ff832eaa7f028c61"},
    };
    auto digestOf = [](const std::string& bytes) { return Hex(sys::DigestOf(bytes)); };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bytes.size()) + " bytes");
        EXPECT_EQ(digestOf(c.bytes), c.digest);
        for (size_t piece : {size_t{7}, size_t{4096}, size_t{3} << 20}) {
            SCOPED_TRACE(piece);
            sys::BytesDigest digest;
            EXPECT_EQ(InPieces(digest, c.bytes, piece, digestOf), c.digest);
        }
    }
}

// A file read in order while its digest is taken gives its bytes, whatever the pieces asked
// for, and their digest once every byte is given (none before); read ahead on threads or by the
// caller alone. A file that ends before the length read gives what it has, then fails.
TEST(DigestingReader, GivesTheBytesInOrderAndTheirDigest) {
    char name[] = "/tmp/vz-digest-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    unlink(name);
    std::string bytes(5 * sys::kDigestLeaf + 12345, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 4096);
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    for (uint64_t length :
         {uint64_t{0}, uint64_t{3}, uint64_t{sys::kDigestLeaf}, uint64_t{bytes.size()}}) {
        const std::string first = bytes.substr(0, length);
        for (unsigned threads : {0u, 1u, 3u}) {
            for (size_t piece : {size_t{4093}, size_t{512} << 10}) {
                SCOPED_TRACE(std::to_string(length) + " bytes, " + std::to_string(threads) +
                             " threads, pieces of " + std::to_string(piece));
                sys::DigestingReader reader(fd, length, threads);
                std::string got;
                std::vector<uint8_t> buffer(piece);
                while (size_t n = reader.Read(buffer)) {
                    got.append(buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(n));
                    EXPECT_EQ(reader.Position(), got.size());
                    if (got.size() < length) {
                        EXPECT_FALSE(reader.Finish()) << "before the end";
                    }
                }
                EXPECT_FALSE(reader.Failed());
                EXPECT_EQ(got, first);
                EXPECT_EQ(Hex(reader.Finish()), Hex(sys::DigestOf(first)));
            }
        }
    }
    for (unsigned threads : {0u, 3u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads, a file shorter than the length");
        sys::DigestingReader reader(fd, bytes.size() + 1, threads);
        std::vector<uint8_t> buffer(64 << 10);
        uint64_t given = 0;
        while (size_t n = reader.Read(buffer))
            given += n;
        EXPECT_TRUE(reader.Failed());
        EXPECT_EQ(given, 5 * sys::kDigestLeaf);  // the whole leaves; the last one is short
        EXPECT_FALSE(reader.Finish());
    }
    close(fd);
}

}  // namespace
