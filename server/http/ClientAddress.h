// Who a request comes from, for the flood limits and the log lines.
//
// Normally the connection's peer. Behind a reverse proxy every connection comes from
// the proxy, which names the client in X-Forwarded-For; that header is believed only
// on a connection from an address the operator listed as a trusted proxy, and then it
// is read from the right: each trusted proxy appends the address it saw, so the first
// address from the right that is not a trusted proxy is the client (what a client
// wrote further left is ignored).
#pragma once

#include <boost/asio/ip/address.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ranking {

// An address in its usual text form; an IPv4 address mapped into IPv6 reads as IPv4.
std::string addressText(const boost::asio::ip::address& address);

// "10.0.0.1", "::1", "[::1]"; nothing for anything else.
std::optional<boost::asio::ip::address> parseAddress(std::string_view text);

class TrustedProxies {
public:
    TrustedProxies() = default;
    explicit TrustedProxies(const std::vector<std::string>& addresses);

    bool contains(const boost::asio::ip::address& address) const;
    bool empty() const { return addresses_.empty(); }

private:
    std::vector<boost::asio::ip::address> addresses_;
};

// The client's address as text. `forwardedFor` is the X-Forwarded-For header (several
// headers joined with ","), empty when there was none.
std::string clientAddressOf(const boost::asio::ip::address& peer, std::string_view forwardedFor,
                            const TrustedProxies& proxies);

}  // namespace ranking
