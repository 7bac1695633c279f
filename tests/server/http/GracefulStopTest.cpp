// SIGTERM stops the server the way a deploy wants: no new connections, idle ones closed,
// the requests in flight answered and kept, then exit 0; a second SIGTERM, or the end
// of --drain-seconds, stops it without waiting further.
#include "tests/server/RankingServerFixture.h"
#include "tests/server/http/RawConnection.h"

#include <fstream>
#include <sstream>
#include <thread>

namespace {

using std::chrono::milliseconds;

// Stops a running server with SIGTERM while a request is only partly sent, and watches what
// becomes of its connections and its exit code. Uploads are cut short on raw connections, and a
// list request answered afterwards shows that the server has taken the cut one before the signal
// goes out. One test then sends the missing bytes and expects the reply, exit 0 and the score
// after a restart. The other never sends them and expects the drain limit or a second signal to
// end the wait.
std::string uploadRequest(const std::string& name, long long score) {
    std::string body = "UserName=" + name + "&UserScore=" + std::to_string(score);
    return "POST /Ranking/Quarvo_insertRanking.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

class GracefulStopTest : public RankingServerTest {
protected:
    // Waits (bounded) until the server's log holds `text`.
    bool logShows(const std::string& text) {
        // 500 looks, 20 ms apart, allow about ten seconds before giving up.
        for (int attempt = 0; attempt < 500; ++attempt) {
            std::ifstream in(dir() / "server.log");
            // A new stream for each look: inserting an empty or missing file sets the stream's
            // fail bit, and a reused one would then take in nothing more.
            std::stringstream log;
            log << in.rdbuf();
            if (log.str().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(milliseconds(20));
        }
        return false;
    }
};

TEST_F(GracefulStopTest, SigtermAnswersTheRequestsInFlightThenExits) {
    startServer();
    addPlayer("kim1", 64);
    int port = server_.port();
    RawConnection idle(port);
    ASSERT_TRUE(idle.send(uploadRequest("kim1", 70)));
    // Reading as far as the "ok" body matters: only after its whole reply is this connection idle
    // and not in flight.
    ASSERT_NE(idle.readUntil("\r\n\r\nok", milliseconds(10000)).find("ok"), std::string::npos);
    std::string inFlight = uploadRequest("kim1", 100);
    RawConnection halfSent(port);
    // The three bytes held back are the score itself, "100", which Content-Length has already
    // promised.
    ASSERT_TRUE(halfSent.send(inFlight.substr(0, inFlight.size() - 3)));
    // Connections are taken in the order they came: once a later one is answered, the
    // half-sent request is in the server's hands.
    ASSERT_EQ(list("kim1").body, "kim1 70\n1");

    server_.signal(SIGTERM);
    bool closed = false;
    idle.readUntilClosed(milliseconds(10000), &closed);
    EXPECT_TRUE(closed) << "a connection waiting for a request is closed at once";
    // Checked after the idle connection was closed, which is the sign that the server has acted on
    // the signal; any earlier, a connect could still get in.
    EXPECT_FALSE(RawConnection(port).connected()) << "no new connections once stopping";

    ASSERT_TRUE(halfSent.send(inFlight.substr(inFlight.size() - 3)));
    std::string reply = halfSent.readUntilClosed(milliseconds(10000), &closed);
    EXPECT_EQ(reply.substr(0, 12), "HTTP/1.1 200") << reply;
    EXPECT_NE(reply.find("Connection: close"), std::string::npos) << reply;
    EXPECT_EQ(reply.substr(reply.size() - 2), "ok");
    EXPECT_TRUE(closed);
    EXPECT_EQ(server_.waitForExit(milliseconds(20000)), 0);

    startServer();
    EXPECT_EQ(list("kim1").body, "kim1 100\n1") << "the write answered while stopping is kept";
}

struct Stop {
    const char* why;
    std::vector<std::string> arguments;
    int terms;  // SIGTERMs sent
};

// Each case leaves the other limits at 600 seconds, far beyond the 20 the test waits, so only the
// limit or signal it names can explain the exit.
std::vector<Stop> stopsThatDoNotWait() {
    return {
        {"the drain time runs out", {"--drain-seconds", "1", "--request-timeout", "600"}, 1},
        {"a second SIGTERM", {"--drain-seconds", "600", "--request-timeout", "600"}, 2},
    };
}

TEST_F(GracefulStopTest, AStuckRequestDoesNotKeepTheServerFromStopping) {
    for (const auto& stop : stopsThatDoNotWait()) {
        // A "stopping" left in the log by the round before could satisfy logShows too early.
        std::filesystem::remove(dir() / "server.log");
        startServer(stop.arguments);
        std::string name = "kim" + std::to_string(stop.terms);
        addPlayer(name, 64);
        RawConnection stuck(server_.port());
        // Forty bytes end just after the "H" of "HTTP/1.1", so not even the request line is
        // complete.
        ASSERT_TRUE(stuck.send(uploadRequest("kim1", 100).substr(0, 40)));
        ASSERT_EQ(list(name).status, 200) << "the stuck request is in the server's hands";
        server_.signal(SIGTERM);
        // The log line also keeps the signals apart: a second SIGTERM sent while the first is
        // still pending would merge with it and count as one.
        ASSERT_TRUE(logShows("stopping")) << stop.why;
        if (stop.terms == 2) {
            // Shows that the first signal alone leaves the server waiting, so the exit below is
            // owed to the second.
            EXPECT_FALSE(server_.waitForExit(milliseconds(300))) << stop.why << ": still waiting for the request";
            server_.signal(SIGTERM);
        }
        EXPECT_EQ(server_.waitForExit(milliseconds(20000)), 0) << stop.why;
    }
}

}  // namespace
