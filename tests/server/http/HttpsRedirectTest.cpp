// With --http-redirect-port, plain HTTP there is sent on to the HTTPS listener with a
// 308 to the same host and target; a Host that is not a plain host name is refused.
#include "tests/server/RankingServerFixture.h"
#include "tests/server/http/RawConnection.h"
#include "tests/server/http/TestCertificates.h"
#include "tests/support/LoopbackPort.h"

namespace {

using std::chrono::milliseconds;

// Sends raw requests to the plain HTTP port of a server that also runs TLS, and compares the
// status and Location of each reply with a table. The HTTPS port is known only once the server
// runs, so the table says PORT and withPort() fills in the number just before comparing. The last
// test covers the start itself, which must fail when a redirect port is given without a
// certificate and key.
struct Redirected {
    const char* why;
    std::string request;   // sent as it is; PORT stands for the HTTPS port
    int status;
    std::string location;  // expected Location, PORT again the HTTPS port; empty: none
};

std::vector<Redirected> redirectedRequests() {
    return {
        {"the page", "GET / HTTP/1.1\r\nHost: games.example.com\r\n\r\n", 308, "https://games.example.com:PORT/"},
        {"a script, method and query kept",
         "POST /Ranking/Quarvo_loadRanking.php?x=1 HTTP/1.1\r\nHost: 127.0.0.1:80\r\nContent-Length: 0\r\n\r\n", 308,
         "https://127.0.0.1:PORT/Ranking/Quarvo_loadRanking.php?x=1"},
        {"an IPv6 host", "GET /index.html HTTP/1.1\r\nHost: [::1]:8080\r\n\r\n", 308, "https://[::1]:PORT/index.html"},
        {"a host with a path in it", "GET / HTTP/1.1\r\nHost: evil.example/x\r\n\r\n", 400, ""},
        {"a host with an at sign", "GET / HTTP/1.1\r\nHost: user@evil.example\r\n\r\n", 400, ""},
        {"no host at all", "GET / HTTP/1.0\r\n\r\n", 400, ""},
    };
}

// Only the first PORT is replaced, which is enough as no location has more than one.
std::string withPort(std::string text, int port) {
    auto at = text.find("PORT");
    if (at != std::string::npos) text.replace(at, 4, std::to_string(port));
    return text;
}

TEST_F(RankingServerTest, PlainHttpIsSentOnToHttps) {
    auto pair = test_tls::makeCertificate(dir(), "site");
    // Chosen before the start because it has to be passed as an argument.
    int redirectPort = unusedLoopbackPort();
    startServer({"--tls-cert", pair.certificate, "--tls-key", pair.key, "--http-redirect-port",
                 std::to_string(redirectPort)});
    for (const auto& request : redirectedRequests()) {
        RawConnection connection(redirectPort);
        ASSERT_TRUE(connection.connected()) << request.why;
        connection.send(request.request);
        std::string reply = connection.readUntil("\r\n\r\n", milliseconds(10000));
        // Position 9 is just past "HTTP/1.1 ", so the status is compared whatever version the
        // reply carries.
        EXPECT_EQ(reply.substr(9, 3), std::to_string(request.status)) << request.why << "\n" << reply;
        std::string location = request.location.empty() ? "" : "Location: " + withPort(request.location, server_.port());
        if (location.empty()) {
            EXPECT_EQ(reply.find("Location:"), std::string::npos) << request.why << "\n" << reply;
        } else {
            // The CRLF pins the end of the value; without it a Location with something added to
            // the target would still match.
            EXPECT_NE(reply.find(location + "\r\n"), std::string::npos) << request.why << "\n" << reply;
        }
    }
}

TEST_F(RankingServerTest, ARedirectPortNeedsTls) {
    auto arguments = storeArguments();
    arguments.insert(arguments.end(), {"--http-redirect-port", std::to_string(unusedLoopbackPort())});
    // Calls start() directly, since here its failure is the expected result.
    EXPECT_FALSE(server_.start(arguments, (dir() / "server.log").string()));
}

}  // namespace
