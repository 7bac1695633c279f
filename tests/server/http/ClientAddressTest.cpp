// The client address behind proxies: X-Forwarded-For believed only from a trusted one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/http/ClientAddress.h"

namespace {

// Asks clientAddressOf for the client behind each pair of peer and forwarded header, with one
// fixed set of trusted proxies. make_address throws on a text that is no address, so a mistyped
// peer fails the test.
boost::asio::ip::address address(const char* text) { return boost::asio::ip::make_address(text); }

TEST(ClientAddress, ForwardedForIsBelievedOnlyFromTrustedProxies) {
    ranking::TrustedProxies proxies({"10.0.0.1", "10.0.0.2", "fd00::1"});
    struct Case {
        const char* why;
        const char* peer;
        std::string forwardedFor;
        const char* client;
    };
    const std::vector<Case> cases = {
        {"a direct client", "203.0.113.7", "", "203.0.113.7"},
        {"a direct client naming someone else", "203.0.113.7", "198.51.100.1", "203.0.113.7"},
        {"behind our proxy", "10.0.0.1", "198.51.100.1", "198.51.100.1"},
        {"behind two of our proxies", "10.0.0.2", "198.51.100.1, 10.0.0.1", "198.51.100.1"},
        {"a client that wrote its own header first", "10.0.0.1", "1.1.1.1, 198.51.100.1", "198.51.100.1"},
        {"our proxy without the header", "10.0.0.1", "", "10.0.0.1"},
        {"a hop that is not an address", "10.0.0.1", "not-an-address", "10.0.0.1"},
        {"with a port", "10.0.0.1", "198.51.100.1:4711", "198.51.100.1"},
        {"IPv6 with a port", "10.0.0.1", "[2001:db8::5]:4711", "2001:db8::5"},
        {"IPv6 proxy", "fd00::1", "2001:db8::5", "2001:db8::5"},
        {"an IPv4 peer on an IPv6 socket", "::ffff:203.0.113.7", "", "203.0.113.7"},
        {"our proxy on an IPv6 socket", "::ffff:10.0.0.1", "198.51.100.1", "198.51.100.1"},
        {"empty entries", "10.0.0.1", "198.51.100.1, ,", "198.51.100.1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ranking::clientAddressOf(address(c.peer), c.forwardedFor, proxies), c.client) << c.why;
    }
}

}  // namespace
