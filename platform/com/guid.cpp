// GUID text forms and new GUIDs.
#include "platform/com/guid.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace com {
namespace {

// Indexed by a nibble (0 to 15); the letters are upper-case, so ToHex and ToString only ever
// produce upper-case digits.
constexpr char kDigits[] = "0123456789ABCDEF";

// 16 bytes from the kernel's random source; the standard library's device when that fails.
void RandomBytes(std::array<uint8_t, 16>& bytes) {
    // O_CLOEXEC keeps the descriptor from passing into a program started by exec while the file is
    // open.
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    size_t got = 0;
    if (fd >= 0) {
        while (got < bytes.size()) {
            ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
            // A read interrupted by a signal is retried; an error or end of file stops the loop
            // with fewer than 16 bytes.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        close(fd);
    }
    // Only a complete 16 bytes from the kernel is used; after a short read all 16 bytes are
    // overwritten from random_device.
    if (got == bytes.size())
        return;
    std::random_device device;
    // Each 32-bit draw fills four bytes, low byte first; 16 is a multiple of 4, so exactly bytes 0
    // to 15 are written.
    for (size_t i = 0; i < bytes.size(); i += 4) {
        uint32_t r = device();
        for (size_t k = 0; k < 4; ++k)
            bytes[i + k] = static_cast<uint8_t>(r >> (8 * k));
    }
}

}  // namespace

std::string GUID::ToHex() const {
    std::string text;
    text.reserve(32);
    for (uint8_t b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 0xF];
    }
    return text;
}

std::string GUID::ToString() const {
    // The 32 digits in groups of 8, 4, 4, 4 and 12, between braces.
    const std::string hex = ToHex();
    std::string text = "{";
    size_t at = 0;
    // The groups add up to 32; `at` is the next digit to copy, e.g. after the first group it is 8,
    // so a dash and hex[8..12) follow.
    for (size_t group : {8, 4, 4, 4, 12}) {
        if (at > 0)
            text += '-';
        text.append(hex, at, group);
        at += group;
    }
    text += '}';
    return text;
}

GUID GUID::New() {
    GUID g;
    RandomBytes(g.bytes);
    // Keeps the low nibble and sets the high one to 4, so the first digit of the third group is
    // always '4'.
    g.bytes[6] = static_cast<uint8_t>((g.bytes[6] & 0x0F) | 0x40);  // version 4
    // Sets the top two bits to 10, so the fourth group always starts with 8, 9, A or B.
    g.bytes[8] = static_cast<uint8_t>((g.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return g;
}

}  // namespace com
