/*
 * Parses a URL with libcurl's URL API into the scheme, host, zone id and port of an Origin. It
 * answers nothing when the URL cannot be parsed, has an empty host, or is not http or https.
 */
#include "platform/net/origin.h"

#include <curl/curl.h>

#include "platform/sys/sys.h"

namespace net {

std::optional<Origin> OriginOf(const std::string& url) {
    CURLU* parsed = curl_url();
    if (!parsed)
        return std::nullopt;
    std::optional<Origin> origin;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char *scheme = nullptr, *host = nullptr, *zone = nullptr, *port = nullptr;
        // The zone id is read first so its result can be tested with the other parts. A URL
        // without one (CURLUE_NO_ZONEID) still gives an origin, with an empty zone.
        const CURLUcode zoneCode = curl_url_get(parsed, CURLUPART_ZONEID, &zone, 0);
        if (curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK && host && *host &&
            (zoneCode == CURLUE_OK || zoneCode == CURLUE_NO_ZONEID) &&
            curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
            Origin o{sys::AsciiLower(scheme), sys::AsciiLower(host), zone ? zone : "", port};
            if (o.scheme == "http" || o.scheme == "https")
                origin = o;
        }
        curl_free(scheme);
        curl_free(host);
        curl_free(zone);
        curl_free(port);
    }
    curl_url_cleanup(parsed);
    return origin;
}

}  // namespace net
