/*
 * Works out which address a request counts as coming from. Addresses are brought to one form, with
 * IPv4 mapped into IPv6 reduced to IPv4, both when the proxy list is built and when it is
 * searched, so plain equality suffices. The forwarded header is parsed only if the peer itself is
 * on that list.
 */
#include "server/http/ClientAddress.h"

#include "server/http/HeaderText.h"

namespace ranking {

namespace ip = boost::asio::ip;

namespace {

ip::address unmapped(const ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        return ip::make_address_v4(ip::v4_mapped, address.to_v6());
    }
    return address;
}

// One entry of X-Forwarded-For; some proxies add the port ("1.2.3.4:5678", "[::1]:80").
std::optional<ip::address> forwardedEntry(std::string_view entry) {
    entry = withoutOptionalWhitespace(entry);
    if (auto address = parseAddress(entry)) return address;
    if (!entry.empty() && entry.front() == '[') {
        auto close = entry.find(']');
        // "[::1]:80" is cut to "[::1]", whose brackets parseAddress removes.
        if (close != std::string_view::npos) return parseAddress(entry.substr(0, close + 1));
    }
    auto colon = entry.find(':');
    if (colon != std::string_view::npos && entry.find(':', colon + 1) == std::string_view::npos) {
        return parseAddress(entry.substr(0, colon));
    }
    return std::nullopt;
}

}  // namespace

std::string addressText(const ip::address& address) { return unmapped(address).to_string(); }

std::optional<ip::address> parseAddress(std::string_view text) {
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
    boost::system::error_code error;
    ip::address address = ip::make_address(std::string(text), error);
    if (error) return std::nullopt;
    return unmapped(address);
}

TrustedProxies::TrustedProxies(const std::vector<std::string>& addresses) {
    for (const std::string& text : addresses) {
        if (auto address = parseAddress(text)) addresses_.push_back(*address);
    }
}

bool TrustedProxies::contains(const ip::address& address) const {
    ip::address plain = unmapped(address);
    for (const ip::address& proxy : addresses_) {
        if (proxy == plain) return true;
    }
    return false;
}

std::string clientAddressOf(const ip::address& peer, std::string_view forwardedFor, const TrustedProxies& proxies) {
    ip::address client = unmapped(peer);
    if (!proxies.contains(client)) return addressText(client);
    // Walk from the right while the hop is one of ours; an entry that is not an address
    // ends the walk at the last hop we could vouch for.
    std::string_view rest = forwardedFor;
    while (!rest.empty()) {
        auto comma = rest.rfind(',');
        std::string_view entry = comma == std::string_view::npos ? rest : rest.substr(comma + 1);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(0, comma);
        if (withoutOptionalWhitespace(entry).empty()) continue;
        auto hop = forwardedEntry(entry);
        if (!hop) break;
        client = *hop;
        if (!proxies.contains(client)) break;
    }
    return addressText(client);
}

}  // namespace ranking
