// Which addresses are one origin: credentials follow a redirect only within one.
#include "platform/net/origin.h"

#include <gtest/gtest.h>

namespace {

// Hosts and schemes compare without case, and a default port (80 or 443) equals an omitted one. An
// IPv6 zone, written %25 in the URL, belongs to the origin and is compared with case kept, so a
// different, missing or differently cased zone makes another origin.
TEST(Origin, AddressesAreOneOriginOnlyWithSchemeHostZoneAndPortAlike) {
    struct Case {
        const char *a, *b;
        bool same;
    };
    const Case cases[] = {
        {"http://Server.example/a", "HTTP://server.EXAMPLE:80/b?c", true},
        {"https://server.example/", "https://server.example:443/x", true},
        {"http://server.example/", "https://server.example/", false},
        {"http://server.example:8080/", "http://server.example/", false},
        {"http://server.example/", "http://other.example/", false},
        {"http://[fe80::1%25a]/x", "http://[FE80::1%25a]:80/y", true},
        {"http://[fe80::1%25a]/", "http://[fe80::1%25b]/", false},
        {"http://[fe80::1%25a]/", "http://[fe80::1]/", false},
        {"http://[fe80::1%25eth0]/", "http://[fe80::1%25ETH0]/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.b);
        const auto a = net::OriginOf(c.a), b = net::OriginOf(c.b);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(*a == *b, c.same);
    }
    // Other schemes, a URL without a host and text that is not a URL yield no origin at all.
    for (const char* none : {"file:///etc/passwd", "ftp://server.example/", "http://", "no url"})
        EXPECT_FALSE(net::OriginOf(none)) << none;
}

}  // namespace
