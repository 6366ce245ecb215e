// The origin of a URL: what decides whether a redirect stays with the server the caller named,
// and so whether the user's credentials go along.
#pragma once

#include <optional>
#include <string>

namespace net {

// Scheme, host, IPv6 zone id and port of a URL; scheme and host lower case, the port filled
// in from the scheme. The zone id names the network interface a link-local address is
// reached through: the same address on another interface is another machine, so the zone id
// is part of the origin, compared exactly.
struct Origin {
    std::string scheme, host, zone, port;
    bool operator==(const Origin&) const = default;
};

// Nothing when the URL cannot be parsed, has no host, or names a scheme other than http and
// https.
std::optional<Origin> OriginOf(const std::string& url);

}  // namespace net
