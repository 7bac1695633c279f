// The ranking over HTTPS: a verifying client is served, the handshake follows the
// server's rules (versions, ALPN, no renegotiation), clients that open TLS and never
// finish are cut like any slow client, and SIGHUP swaps the certificate without
// dropping a connection, or keeps the old one when the new pair cannot be used.
#include "tests/server/RankingServerFixture.h"
#include "tests/server/http/RawConnection.h"
#include "tests/server/http/TestCertificates.h"
#include "tests/server/http/TlsClient.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

namespace {

using std::chrono::milliseconds;

// The tests start a server on the pair "first", made in SetUp, and reach it with three kinds of
// client: httplib for whole verified requests, TlsClient to steer the handshake, and RawConnection
// for bytes that never become a proper handshake. The list "kim1 64\n1" serves as the sign that
// players are still served, so tests that look for it first store that player. The certificate
// tests at the end change or mix the files and check both the served certificate and the server's
// log.
const std::string kListPath = "/Ranking/Quarvo_loadRanking.php";

// There is no Connection header, so under HTTP/1.1 the connection stays open after the reply. For
// kim1 the body is 25 bytes long.
std::string listRequest(const std::string& name) {
    std::string body = "UserName=" + name + "&UserScore=0";
    return "POST " + kListPath + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

class TlsServerTest : public RankingServerTest {
protected:
    void SetUp() override {
        RankingServerTest::SetUp();
        pair_ = test_tls::makeCertificate(dir(), "first");
    }

    void startTlsServer(std::vector<std::string> extra = {}) {
        extra.insert(extra.end(), {"--tls-cert", pair_.certificate, "--tls-key", pair_.key});
        startServer(extra);
    }

    // A client that trusts exactly the certificate this test made first.
    httplib::Client verifyingClient() const {
        httplib::Client client("https://127.0.0.1:" + std::to_string(server_.port()));
        // The certificate is self-signed, so it acts as its own authority. A client made after a
        // test has overwritten this file would trust the new content instead.
        client.set_ca_cert_path(pair_.certificate.c_str());
        client.enable_server_certificate_verification(true);
        client.set_connection_timeout(5, 0);
        client.set_read_timeout(10, 0);
        return client;
    }

    ServerReply tlsPost(httplib::Client& client, const std::string& path, const std::string& body) {
        auto result = client.Post(path, body, "application/x-www-form-urlencoded");
        // A request without a response becomes a default ServerReply, so callers can compare its
        // body without reading an empty result.
        return result ? ServerReply{result->status, result->body} : ServerReply{};
    }

    // The list for `name` on a fresh TLS connection that verifies the server.
    std::string listOverTls(const std::string& name) {
        // A new client for each call forces a new handshake, so a good answer also shows that the
        // server still accepts connections.
        auto client = verifyingClient();
        return tlsPost(client, kListPath, gameBody(name, 0)).body;
    }

    // The name check registers the name and must come before the upload, which is refused for an
    // unknown name. It succeeds once per store: a second call on the same database would fail at
    // the first assertion.
    void addPlayerOverTls() {
        auto client = verifyingClient();
        ASSERT_EQ(tlsPost(client, "/Ranking/Quarvo_NameCheck.php", gameBody("kim1", 0)).body, "success");
        ASSERT_EQ(tlsPost(client, "/Ranking/Quarvo_insertRanking.php", gameBody("kim1", 64)).body, "ok");
    }

    // Waits (bounded) until the server's log holds `text`.
    bool logShows(const std::string& text) {
        // Up to 500 looks with 20 ms between them give the server about ten seconds.
        for (int attempt = 0; attempt < 500; ++attempt) {
            if (serverLog().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(milliseconds(20));
        }
        return false;
    }

    std::string serverLog() const {
        // A log that does not exist yet reads as empty text, which lets logShows start looking
        // before the server has written anything.
        std::ifstream in(dir() / "server.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    test_tls::CertificatePair pair_;
};

TEST_F(TlsServerTest, ServesTheRankingToAVerifyingClient) {
    startTlsServer();
    auto client = verifyingClient();
    EXPECT_EQ(tlsPost(client, "/Ranking/Quarvo_NameCheck.php", gameBody("kim1", 0)).body, "success");
    EXPECT_EQ(tlsPost(client, "/Ranking/Quarvo_insertRanking.php", gameBody("kim1", 64)).body, "ok");
    EXPECT_EQ(tlsPost(client, kListPath, gameBody("kim1", 64)).body, "kim1 64\n1");

    // The verification is real: a client that trusts another certificate refuses this one.
    auto other = test_tls::makeCertificate(dir(), "other");
    httplib::Client wary("https://127.0.0.1:" + std::to_string(server_.port()));
    wary.set_ca_cert_path(other.certificate.c_str());
    wary.enable_server_certificate_verification(true);
    wary.set_connection_timeout(5, 0);
    EXPECT_FALSE(wary.Post(kListPath, gameBody("kim1", 0), "application/x-www-form-urlencoded"));
    // And plain HTTP on the TLS port gets no ranking.
    EXPECT_EQ(list("kim1").status, 0);
}

struct Handshake {
    const char* why;
    TlsClientOptions options;
    bool accepted;
};

std::vector<Handshake> handshakes(const std::string& caFile) {
    auto with = [&caFile](int low, int high, std::string alpn) {
        // The values follow the field order of TlsClientOptions: lowest version, highest version,
        // ALPN, CA file. Equal versions pin the handshake to that one.
        return TlsClientOptions{low, high, std::move(alpn), caFile};
    };
    // Each ALPN name is preceded by a byte with its length: 8 and "http/1.1" make 9 bytes, 2 and
    // "h2" make 3. Joining two such strings gives a valid offer in order of preference.
    const std::string http11("\x08http/1.1", 9);
    const std::string h2Only("\x02h2", 3);
    const std::string h2AndHttp11 = h2Only + http11;
    return {
        {"TLS 1.3", with(TLS1_3_VERSION, TLS1_3_VERSION, http11), true},
        {"TLS 1.2", with(TLS1_2_VERSION, TLS1_2_VERSION, http11), true},
        {"no ALPN offer", with(TLS1_2_VERSION, TLS1_3_VERSION, ""), true},
        {"h2 before http/1.1", with(TLS1_2_VERSION, TLS1_3_VERSION, h2AndHttp11), true},
        {"TLS 1.1", with(TLS1_1_VERSION, TLS1_1_VERSION, http11), false},
        {"TLS 1.0", with(TLS1_VERSION, TLS1_VERSION, http11), false},
        {"only h2", with(TLS1_2_VERSION, TLS1_3_VERSION, h2Only), false},
    };
}

TEST_F(TlsServerTest, HandshakesFollowTheServersRules) {
    startTlsServer();
    addPlayerOverTls();
    for (const auto& handshake : handshakes(pair_.certificate)) {
        TlsClient client(server_.port(), handshake.options);
        bool done = client.handshake();
        EXPECT_EQ(done, handshake.accepted) << handshake.why;
        // A refused handshake leaves nothing to send on, and one accepted against the rules has
        // already been reported above.
        if (!done || !handshake.accepted) continue;
        // Without an offer no protocol is selected. With h2 offered first, the server has to pass
        // over it and pick http/1.1.
        if (!handshake.options.alpn.empty()) {
            EXPECT_EQ(client.selectedProtocol(), "http/1.1") << handshake.why;
        }
        ASSERT_TRUE(client.send(listRequest("kim1"))) << handshake.why;
        EXPECT_NE(client.readUntil("kim1 64\n1").find("kim1 64\n1"), std::string::npos) << handshake.why;
    }
}

struct HostileOpening {
    const char* why;
    std::string bytes;  // sent at once, then the client waits
};

std::vector<HostileOpening> hostileOpenings() {
    std::string hello = clientHelloBytes();
    return {
        {"nothing at all", ""},
        {"garbage", "\x16\x03\x01\xff\xff" + std::string(300, '\x5a')},
        {"a plain HTTP request", listRequest("kim1")},
        {"half a ClientHello", hello.substr(0, hello.size() / 2)},
        {"a whole ClientHello and then silence", hello},
    };
}

TEST_F(TlsServerTest, ClientsThatNeverFinishTheHandshakeAreCut) {
    // The one-second limit lies well below the ten seconds each read below waits, so a close seen
    // there is the server's cut.
    startTlsServer({"--request-timeout", "1"});
    addPlayerOverTls();
    for (const auto& opening : hostileOpenings()) {
        RawConnection connection(server_.port());
        ASSERT_TRUE(connection.connected()) << opening.why;
        // The result is not checked, since the server may close while garbage is still being sent.
        connection.send(opening.bytes);
        bool closed = false;
        std::string reply = connection.readUntilClosed(milliseconds(10000), &closed);
        EXPECT_TRUE(closed) << opening.why;
        // The server may answer a whole ClientHello with handshake bytes, so the reply need not be
        // empty; it must only hold no ranking.
        EXPECT_EQ(reply.find("kim1 64"), std::string::npos) << opening.why;
        EXPECT_EQ(listOverTls("kim1"), "kim1 64\n1") << "after " << opening.why;
    }
}

TEST_F(TlsServerTest, ManyStalledHandshakesDoNotHoldUpPlayers) {
    constexpr int kStalled = 300;
    // With two threads against 300 stalled clients, a server that tied up a thread for each
    // handshake could not answer the list request below in time.
    startTlsServer({"--request-timeout", "2", "--threads", "2"});
    addPlayerOverTls();
    std::string hello = clientHelloBytes();
    std::vector<std::unique_ptr<RawConnection>> stalled;
    for (int i = 0; i < kStalled; ++i) {
        stalled.push_back(std::make_unique<RawConnection>(server_.port()));
        // The remainder is always smaller than the hello, so no client sends all of it: client 0
        // sends nothing, client 5 its first five bytes. The hello must not be empty, or the
        // remainder would divide by zero.
        stalled.back()->send(hello.substr(0, static_cast<std::size_t>(i) % hello.size()));
    }
    // This has to come before the loop below, which waits until the stalled connections are gone.
    EXPECT_EQ(listOverTls("kim1"), "kim1 64\n1") << "with " << kStalled << " stalled handshakes open";
    int cut = 0;
    for (auto& connection : stalled) {
        bool closed = false;
        // The server's time limits for these connections run side by side, so waiting for one
        // after the other does not add up to 300 full waits.
        connection->readUntilClosed(milliseconds(10000), &closed);
        cut += closed ? 1 : 0;
    }
    EXPECT_EQ(cut, kStalled);
    EXPECT_TRUE(server_.alive());
}

TEST_F(TlsServerTest, RenegotiationIsRefusedAndTheServerGoesOn) {
    startTlsServer();
    addPlayerOverTls();
    // TLS 1.3 has no renegotiation, so OpenSSL would refuse it on the client's side; only a
    // connection pinned to 1.2 puts the question to the server.
    TlsClient client(server_.port(), {TLS1_2_VERSION, TLS1_2_VERSION, "", pair_.certificate});
    ASSERT_TRUE(client.handshake());
    ASSERT_TRUE(client.send(listRequest("kim1")));
    ASSERT_NE(client.readUntil("kim1 64\n1").find("kim1 64\n1"), std::string::npos);
    EXPECT_FALSE(client.renegotiate());
    EXPECT_EQ(listOverTls("kim1"), "kim1 64\n1");
    EXPECT_TRUE(server_.alive());
}

void copyFile(const std::string& from, const std::string& to) {
    // Without overwrite_existing the copy would throw, because the target is a file the server was
    // started with.
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

// The temporary stream is closed at the end of the statement, so the text is in the file before
// the caller goes on to send a signal.
void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::trunc) << text; }

struct Renewal {
    const char* why;
    // Changes the files the server was started with; `pair` is that pair.
    std::function<void(const std::filesystem::path& dir, const test_tls::CertificatePair& pair)> change;
    std::string servedAfter;  // the common name new connections see
    std::string logged;
};

std::vector<Renewal> renewals() {
    return {
        {"a renewed pair",
         [](const std::filesystem::path& dir, const test_tls::CertificatePair& pair) {
             auto renewed = test_tls::makeCertificate(dir, "second");
             // Both files are replaced before the test sends SIGHUP, so the server is not asked to
             // read a new key beside the old certificate.
             copyFile(renewed.key, pair.key);
             copyFile(renewed.certificate, pair.certificate);
         },
         "second", "TLS certificate read again from"},
        {"a key of another certificate",
         [](const std::filesystem::path& dir, const test_tls::CertificatePair& pair) {
             copyFile(test_tls::makeCertificate(dir, "stray").key, pair.key);
         },
         "first", "does not belong to the certificate"},
        {"an expired certificate",
         [](const std::filesystem::path& dir, const test_tls::CertificatePair& pair) {
             // The expired certificate is signed with the key already in use, so the pair matches
             // and only the date is left as a reason to refuse it.
             copyFile(test_tls::makeExpiredCertificate(dir, pair.key, "lapsed"), pair.certificate);
         },
         "first", "expired on"},
        {"a certificate file that is not PEM",
         [](const std::filesystem::path&, const test_tls::CertificatePair& pair) { writeFile(pair.certificate, "x"); },
         "first", "cannot read the TLS certificate"},
        {"a missing key file",
         [](const std::filesystem::path&, const test_tls::CertificatePair& pair) {
             std::filesystem::remove(pair.key);
         },
         "first", "cannot read the TLS key"},
    };
}

TEST_F(TlsServerTest, SighupReadsTheCertificateAgainOrKeepsTheOldOne) {
    for (const auto& renewal : renewals()) {
        // The previous round changed these files, so each round makes a new pair under the same
        // names.
        pair_ = test_tls::makeCertificate(dir(), "first");
        // Text left from an earlier round could otherwise satisfy logShows before the server has
        // handled this signal.
        std::filesystem::remove(dir() / "server.log");
        startTlsServer();
        addPlayerOverTls();
        // The CA file is loaded in the constructor, before the change below, so this client keeps
        // trusting the first certificate whatever happens to the file.
        TlsClient keptOpen(server_.port(), {TLS1_2_VERSION, TLS1_3_VERSION, "", pair_.certificate});
        ASSERT_TRUE(keptOpen.handshake()) << renewal.why;

        renewal.change(dir(), pair_);
        server_.signal(SIGHUP);
        // The log line marks the signal as handled; connecting sooner could still show the old
        // certificate after a renewal.
        EXPECT_TRUE(logShows(renewal.logged)) << renewal.why << "\n" << serverLog();

        // This client verifies nothing, because the file may now hold another certificate than the
        // one served, or no certificate at all. The common name tells which one the server shows.
        TlsClient fresh(server_.port(), {});
        ASSERT_TRUE(fresh.handshake()) << renewal.why;
        EXPECT_EQ(fresh.serverName(), renewal.servedAfter) << renewal.why;
        ASSERT_TRUE(keptOpen.send(listRequest("kim1"))) << renewal.why;
        EXPECT_NE(keptOpen.readUntil("kim1 64\n1").find("kim1 64\n1"), std::string::npos)
            << renewal.why << ": a connection open before the signal still works";
        server_.stop(SIGKILL);
        // The next round registers kim1 again, which succeeds only in a store that does not know
        // the name yet.
        std::filesystem::remove(databasePath());
    }
}

struct UnusablePair {
    const char* why;
    // Called once the test runs, since it creates its files in the test's folder and returns only
    // the TLS arguments.
    std::function<std::vector<std::string>(const std::filesystem::path& dir)> arguments;
    std::string said;
};

std::vector<UnusablePair> unusablePairs() {
    return {
        {"a key of another certificate",
         [](const std::filesystem::path& dir) {
             // Both pairs are valid by themselves; only combining the certificate of one with the
             // key of the other makes them unusable.
             auto pair = test_tls::makeCertificate(dir, "mine");
             auto stray = test_tls::makeCertificate(dir, "theirs");
             return std::vector<std::string>{"--tls-cert", pair.certificate, "--tls-key", stray.key};
         },
         "does not belong to the certificate"},
        {"an expired certificate",
         [](const std::filesystem::path& dir) {
             auto pair = test_tls::makeCertificate(dir, "mine");
             return std::vector<std::string>{"--tls-cert", test_tls::makeExpiredCertificate(dir, pair.key, "old"),
                                             "--tls-key", pair.key};
         },
         "expired on"},
        {"a missing certificate",
         [](const std::filesystem::path& dir) {
             // The key is a real one, so the missing certificate is the only thing wrong.
             auto pair = test_tls::makeCertificate(dir, "mine");
             return std::vector<std::string>{"--tls-cert", (dir / "none.crt").string(), "--tls-key", pair.key};
         },
         "cannot read the TLS certificate"},
        {"a certificate without its key", [](const std::filesystem::path& dir) {
             return std::vector<std::string>{"--tls-cert", test_tls::makeCertificate(dir, "mine").certificate};
         },
         "--tls-cert and --tls-key go together"},
    };
}

TEST_F(TlsServerTest, AnUnusablePairStopsTheStartWithTheReason) {
    for (const auto& pair : unusablePairs()) {
        std::filesystem::remove(dir() / "server.log");
        // The store arguments are complete without TLS, so a failed start comes from the pair
        // added below.
        auto arguments = storeArguments();
        auto tls = pair.arguments(dir());
        arguments.insert(arguments.end(), tls.begin(), tls.end());
        EXPECT_FALSE(server_.start(arguments, (dir() / "server.log").string())) << pair.why;
        // The exit alone could have another cause; the text in the log ties it to the pair under
        // test.
        EXPECT_NE(serverLog().find(pair.said), std::string::npos) << pair.why << "\n" << serverLog();
    }
}

}  // namespace
