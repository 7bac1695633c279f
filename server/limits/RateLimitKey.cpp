/*
 * Reduces a client address to the text its requests are counted under.
 */
#include "server/limits/RateLimitKey.h"

#include <cstdio>

#include "server/http/ClientAddress.h"

namespace ranking {

std::string rateLimitKey(std::string_view clientAddress) {
    auto address = parseAddress(clientAddress);
    if (!address) return std::string(clientAddress);
    if (address->is_v4()) return address->to_string();
    boost::asio::ip::address_v6::bytes_type bytes = address->to_v6().to_bytes();
    char text[64];
    // The first eight bytes are the /64, written with zeros kept: 2001:db8:1:2::5 becomes
    // "2001:0db8:0001:0002::/64".
    std::snprintf(text, sizeof text, "%02x%02x:%02x%02x:%02x%02x:%02x%02x::/64", bytes[0], bytes[1], bytes[2], bytes[3],
                  bytes[4], bytes[5], bytes[6], bytes[7]);
    return text;
}

}  // namespace ranking
