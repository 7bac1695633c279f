// Clients the game never is (slow, idle, flooding, too many) cost the server little and
// never keep it from answering the players.
#include "tests/server/RankingServerFixture.h"
#include "tests/server/http/RawConnection.h"

#include <memory>
#include <thread>

#include "server/http/OpenFileLimit.h"

namespace {

using std::chrono::milliseconds;

// Puts the server under clients that stall, flood or crowd it, and checks both how each is cut off
// and that a player's list is still answered. Raw connections play the bad clients, while the
// fixture's list() plays the player on the side. Most limits are set low by a start argument, so
// that a timeout or a full house comes within seconds. The replies are read to the close where the
// server must hang up, because the close is part of what is tested.
const std::string kListPath = "/Ranking/Quarvo_loadRanking.php";

// With `keepAlive` the server has no cue to close, so a caller must read up to text it expects;
// without it, reading until closed ends soon after the reply.
std::string listRequest(const std::string& name, bool keepAlive = true) {
    std::string body = "UserName=" + name + "&UserScore=0";
    return "POST " + kListPath + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
           (keepAlive ? "" : "Connection: close\r\n") +
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// The start of a request whose head never ends.
const std::string kOpenHead = "POST " + kListPath + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";

TEST_F(RankingServerTest, SlowAndIdleClientsDoNotHoldUpPlayers) {
    long openFiles = ranking::raiseOpenFileLimit();
    startServer({"--threads", "2"});  // far fewer socket threads than slow clients
    addPlayer("kim1", 64);
    // Half the limit at most, as this process holds the client end of every connection and needs
    // descriptors for the slow clients too: a limit of 1024 gives 512 idle ones. A result of zero
    // or less sets no bound, and 1000 are opened.
    int idleCount = openFiles > 0 ? static_cast<int>(std::min(1000L, openFiles / 2)) : 1000;
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < idleCount; ++i) idle.push_back(std::make_unique<RawConnection>(server_.port()));
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 64; ++i) slow.push_back(std::make_unique<RawConnection>(server_.port()));

    for (std::size_t byte = 0; byte < 3; ++byte) {
        // The rounds send "P", "O" and "S", so each slow client has a request begun and none has
        // one the server could answer.
        for (auto& client : slow) client->send(kOpenHead.substr(byte, 1));
        EXPECT_EQ(list("kim1").body, "kim1 64\n1") << "with " << idleCount << " idle and 64 slow clients open";
    }
    EXPECT_TRUE(server_.alive());
}

struct Flood {
    const char* why;
    std::string head;
    std::string chunk;  // sent again and again after the head
    int status;
};

std::vector<Flood> floods() {
    // 1024 bytes is 400 in hex, the size the chunked case writes before each copy.
    std::string chunk(1024, 'a');
    return {
        {"endless header lines", kOpenHead, "X-Pad: " + std::string(100, 'a') + "\r\n", 431},
        {"endless request line", "POST /", chunk, 431},
        {"body longer than the cap", kOpenHead + "Content-Length: 100000000\r\n\r\n", chunk, 413},
        {"endless chunked body", kOpenHead + "Transfer-Encoding: chunked\r\n\r\n", "400\r\n" + chunk + "\r\n", 413},
    };
}

TEST_F(RankingServerTest, FloodsAreCutAtTheCaps) {
    startServer();
    addPlayer("kim1", 64);
    // Bounds the test itself: a server that never refused would otherwise be fed for ever.
    constexpr std::size_t kFloodBytes = 4 * 1024 * 1024;
    for (const auto& flood : floods()) {
        RawConnection connection(server_.port());
        ASSERT_TRUE(connection.connected());
        std::string reply;
        bool more = connection.send(flood.head);
        for (std::size_t sent = 0; more && sent < kFloodBytes; sent += flood.chunk.size()) {
            more = connection.send(flood.chunk);
            // A look for the reply can cost a millisecond, so it happens only when the bytes sent
            // are a multiple of 64 KiB, the first time at zero. With chunks of 1024 bytes that is
            // one look in 64.
            if (sent % (64 * 1024) == 0 && !(reply = connection.readUntil("\r\n", milliseconds(1))).empty()) break;
        }
        bool closed = false;
        // Appended, since the look above may already have taken the start of the reply, and the
        // status is compared from there.
        reply += connection.readUntilClosed(milliseconds(10000), &closed);
        EXPECT_EQ(reply.substr(0, 12), "HTTP/1.1 " + std::to_string(flood.status)) << flood.why;
        EXPECT_TRUE(closed) << flood.why << ": the server must close the connection";
        EXPECT_EQ(list("kim1").body, "kim1 64\n1") << flood.why;
    }
}

TEST_F(RankingServerTest, IdleConnectionsAreClosed) {
    startServer({"--idle-timeout", "1"});
    addPlayer("kim1", 64);
    RawConnection silent(server_.port());
    RawConnection keptAlive(server_.port());
    ASSERT_TRUE(keptAlive.send(listRequest("kim1")));
    // The reply is read first, so that what follows on this connection is only the wait for the
    // idle close.
    EXPECT_NE(keptAlive.readUntil("kim1 64\n1", milliseconds(10000)).find("kim1 64\n1"), std::string::npos);
    for (RawConnection* connection : {&silent, &keptAlive}) {
        bool closed = false;
        connection->readUntilClosed(milliseconds(20000), &closed);
        EXPECT_TRUE(closed);
    }
}

TEST_F(RankingServerTest, ARequestMustArriveWholeInTime) {
    startServer({"--request-timeout", "1"});
    RawConnection trickle(server_.port());
    const std::string head = kOpenHead + "X-Slow: " + std::string(400, 'a');
    // A byte every 50 ms keeps every single read short; the whole head still runs out.
    std::string reply;
    // The head has over 400 bytes, which at 50 ms each would take more than 20 seconds against a
    // limit of one. readUntil sets the pace and also notices an early reply.
    for (std::size_t i = 0; i < head.size() && reply.empty(); ++i) {
        // A failed send means the server has already hung up; its reply may still be there to read
        // below.
        if (!trickle.send(head.substr(i, 1))) break;
        reply = trickle.readUntil("\r\n", milliseconds(50));
    }
    bool closed = false;
    reply += trickle.readUntilClosed(milliseconds(10000), &closed);
    EXPECT_EQ(reply.substr(0, 12), "HTTP/1.1 408");
    EXPECT_TRUE(closed);
}

TEST_F(RankingServerTest, ConnectionsBeyondTheCapAreRefusedCleanly) {
    startServer({"--max-connections", "4"});
    addPlayer("kim1", 64);
    // The connections of addPlayer may still count for a moment after the client
    // closed them: a held place is one that got its answer.
    std::vector<std::unique_ptr<RawConnection>> held;
    // A connection that got no list is dropped at the end of its round and tried again, so the
    // four kept are known to hold places at the same time.
    for (int attempt = 0; attempt < 200 && held.size() < 4; ++attempt) {
        auto connection = std::make_unique<RawConnection>(server_.port());
        connection->send(listRequest("kim1"));
        if (connection->readUntil("kim1 64\n1", milliseconds(10000)).find("kim1 64\n1") != std::string::npos) {
            held.push_back(std::move(connection));
        } else {
            std::this_thread::sleep_for(milliseconds(20));
        }
    }
    ASSERT_EQ(held.size(), 4u);
    RawConnection refused(server_.port());
    bool closed = false;
    std::string reply = refused.readUntilClosed(milliseconds(10000), &closed);
    EXPECT_TRUE(closed);
    // A bare close counts as a refusal as well as a 503; any other reply fails.
    EXPECT_TRUE(reply.empty() || reply.rfind("HTTP/1.1 503", 0) == 0) << reply;

    held.pop_back();
    ServerReply answered;
    // The server may notice the freed place a little late, so the list is asked for again for up
    // to about five seconds.
    for (int attempt = 0; attempt < 100 && answered.status != 200; ++attempt) {
        answered = list("kim1");
        if (answered.status != 200) std::this_thread::sleep_for(milliseconds(50));
    }
    EXPECT_EQ(answered.body, "kim1 64\n1") << "a place is free again";
}

TEST_F(RankingServerTest, HeadGetsTheHeadersWithoutTheBody) {
    startServer();
    addPlayer("kim1", 64);
    RawConnection connection(server_.port());
    // Two requests in one go: the second reply must follow the first reply's head at once.
    ASSERT_TRUE(connection.send("HEAD " + kListPath + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" + listRequest("kim1", false)));
    bool closed = false;
    std::string replies = connection.readUntilClosed(milliseconds(10000), &closed);
    auto headEnd = replies.find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string::npos) << replies;
    EXPECT_EQ(replies.substr(0, 12), "HTTP/1.1 405");
    EXPECT_NE(replies.substr(0, headEnd).find("Content-Length: 1"), std::string::npos) << replies;
    // The 4 skips the blank line. A body sent after the HEAD reply would stand here in place of
    // the next status line.
    EXPECT_EQ(replies.substr(headEnd + 4, 12), "HTTP/1.1 200") << replies;
    EXPECT_EQ(replies.substr(replies.size() - 9), "kim1 64\n1");
}

}  // namespace

namespace {

// The head cap counts the whole head, also when it arrives in pieces.
TEST_F(RankingServerTest, AHeadOverTheCapInPiecesIsRefused) {
    startServer();
    // Each line has 109 bytes, so the loop stops at 77 lines, 8393 bytes, and the request line and
    // Host come on top.
    std::string padding;
    while (padding.size() < 8300) padding += "X-Pad: " + std::string(100, 'a') + "\r\n";
    const std::string head = kOpenHead + padding + "\r\n";
    RawConnection connection(server_.port());
    // No piece is larger than 1000 bytes, so the refusal can only come from adding them up. Sends
    // are not checked, as the server may close before the last one.
    for (std::size_t at = 0; at < head.size(); at += 1000) {
        connection.send(head.substr(at, 1000));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // one read each, most likely
    }
    bool closed = false;
    std::string reply = connection.readUntilClosed(milliseconds(10000), &closed);
    EXPECT_EQ(reply.substr(0, 12), "HTTP/1.1 431") << reply.substr(0, 200);
    EXPECT_TRUE(closed);
}

}  // namespace
