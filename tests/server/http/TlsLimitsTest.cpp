// The front's limits hold the same over TLS: head and body caps, framing, the idle
// time-out after the handshake and the connection cap.
#include "tests/server/RankingServerFixture.h"
#include "tests/server/http/TestCertificates.h"
#include "tests/server/http/TlsClient.h"

#include <memory>
#include <thread>

namespace {

using std::chrono::milliseconds;

// Each test starts a server on a self-signed certificate made for it and talks to it through
// TlsClient, which verifies against that same certificate; startTlsServer must therefore run
// before connected(). This head has no closing blank line, so that each case can add its own
// header lines.
const std::string kOpenHead = "POST /Ranking/Quarvo_loadRanking.php HTTP/1.1\r\nHost: 127.0.0.1\r\n";

struct OverTheLimit {
    const char* why;
    std::string request;
    std::string status;
};

std::vector<OverTheLimit> overTheLimits() {
    // Each header line is 109 bytes, so the loop stops after 83 of them, at 9047 bytes.
    std::string padding;
    while (padding.size() < 9000) padding += "X-Pad: " + std::string(100, 'a') + "\r\n";
    // The body case declares 100000 bytes but sends 2000, so the refusal has to come from the
    // declared length. "xchunked" ends in "chunked" and catches a comparison that looks only at
    // the end.
    return {
        {"a head over the cap", kOpenHead + padding + "\r\n", "431"},
        {"a body over the cap", kOpenHead + "Content-Length: 100000\r\n\r\n" + std::string(2000, 'a'), "413"},
        {"a coding other than chunked", kOpenHead + "Transfer-Encoding: xchunked\r\n\r\n0\r\n\r\n", "501"},
        {"not HTTP", "HELLO\r\n\r\n", "400"},
    };
}

class TlsLimitsTest : public RankingServerTest {
protected:
    void startTlsServer(std::vector<std::string> extra = {}) {
        pair_ = test_tls::makeCertificate(dir(), "limits");
        extra.insert(extra.end(), {"--tls-cert", pair_.certificate, "--tls-key", pair_.key});
        startServer(extra);
    }
    std::unique_ptr<TlsClient> connected() {
        auto client = std::make_unique<TlsClient>(server_.port(), TlsClientOptions{.caFile = pair_.certificate});
        EXPECT_TRUE(client->handshake());
        return client;
    }
    test_tls::CertificatePair pair_;
};

TEST_F(TlsLimitsTest, RequestsOverTheLimitsAreRefusedAndClosed) {
    startTlsServer();
    for (const auto& request : overTheLimits()) {
        auto client = connected();
        client->send(request.request);
        std::string reply = client->readUntil("\r\n\r\n");
        // Twelve characters are "HTTP/1.1 " and the three digits of the status; an empty reply
        // just compares unequal.
        EXPECT_EQ(reply.substr(0, 12), "HTTP/1.1 " + request.status) << request.why;
        EXPECT_NE(reply.find("Connection: close"), std::string::npos) << request.why << "\n" << reply;
    }
}

TEST_F(TlsLimitsTest, AnIdleConnectionIsClosedAfterItsHandshake) {
    startTlsServer({"--idle-timeout", "1"});
    auto client = connected();
    EXPECT_EQ(client->readUntil("HTTP/1.1"), "") << "closed with nothing said";
}

TEST_F(TlsLimitsTest, ConnectionsBeyondTheCapAreClosedBeforeAHandshake) {
    startTlsServer({"--max-connections", "2"});
    std::vector<std::unique_ptr<TlsClient>> held;
    for (int i = 0; i < 2; ++i) held.push_back(connected());
    TlsClient refused(server_.port(), TlsClientOptions{.caFile = pair_.certificate});
    EXPECT_FALSE(refused.handshake());
    // Destroying the client closes its socket, but the server notices that in its own time, hence
    // the retries below.
    held.pop_back();
    bool served = false;
    for (int attempt = 0; attempt < 100 && !served; ++attempt) {
        // A refused attempt is destroyed at the end of its round, so it never holds a place
        // itself.
        TlsClient next(server_.port(), TlsClientOptions{.caFile = pair_.certificate});
        served = next.handshake();
        if (!served) std::this_thread::sleep_for(milliseconds(50));
    }
    EXPECT_TRUE(served) << "a place is free again";
}

}  // namespace
