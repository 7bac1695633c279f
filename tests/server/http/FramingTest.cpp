// A request whose body could be read in two ways is refused and its connection closed,
// so what it carries is never answered as a request of its own.
#include "tests/server/RankingServerFixture.h"
#include "tests/server/http/RawConnection.h"

namespace {

using std::chrono::milliseconds;

// Proves with raw sockets which bytes the server takes for a request's body. Each test puts a name
// check where only one reading of the framing would reach it, then repeats that check through the
// fixture. Since a name check registers the name, "success" on the repeat means the first one was
// never carried out, and "fail" means it was. The refusal test wants "success" along with a single
// error reply and a close. The chunked test wants "fail" for both the chunked body and the request
// sent behind it.
const std::string kNameCheckPath = "/Ranking/Quarvo_NameCheck.php";

// `extraHeaders` is spliced in between two header lines, so it must be empty or whole lines that
// each end in CRLF.
std::string nameCheckRequest(const std::string& name, const std::string& extraHeaders = "") {
    std::string body = "UserName=" + name + "&UserScore=0";
    return "POST " + kNameCheckPath + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "Content-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A body that ends at once if it is chunked, followed by a whole name check: a server
// that reads no body, or only the chunks, would register `name`.
std::string bodyHiding(const std::string& name) { return "0\r\n\r\n" + nameCheckRequest(name); }

struct Ambiguous {
    const char* why;
    std::string version;  // of the outer request
    std::string framing;  // its header lines about the body
    int status;
};

// `hiddenBytes` is the true size of the body that follows. In the cases with a length, a server
// that trusts it skips the hidden request, while one that trusts the chunks stops at the leading
// "0" chunk and finds that request next.
std::vector<Ambiguous> ambiguousRequests(std::size_t hiddenBytes) {
    std::string length = "Content-Length: " + std::to_string(hiddenBytes) + "\r\n";
    return {
        {"chunked then identity", "HTTP/1.1", "Transfer-Encoding: chunked, identity\r\n", 501},
        {"a longer word", "HTTP/1.1", "Transfer-Encoding: xchunked\r\n", 501},
        {"identity alone", "HTTP/1.1", "Transfer-Encoding: identity\r\n", 501},
        {"compressed then chunked", "HTTP/1.1", "Transfer-Encoding: gzip, chunked\r\n", 501},
        {"chunked in two fields", "HTTP/1.1", "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", 400},
        {"identity field then chunked field", "HTTP/1.1",
         "Transfer-Encoding: identity\r\nTransfer-Encoding: chunked\r\n", 501},
        {"chunked beside a length", "HTTP/1.1", "Transfer-Encoding: chunked\r\n" + length, 400},
        {"a length beside another coding", "HTTP/1.1", length + "Transfer-Encoding: identity\r\n", 400},
        {"chunked in HTTP/1.0", "HTTP/1.0", "Transfer-Encoding: chunked\r\n", 400},
    };
}

TEST_F(RankingServerTest, AmbiguousBodiesAreRefusedAndTheConnectionClosed) {
    startServer();
    int hidden = 0;
    // One measurement serves all nine cases: the names run from smug10 to smug18, so each is six
    // characters long and hides the same number of bytes.
    for (const auto& request : ambiguousRequests(bodyHiding("smug10").size())) {
        std::string name = "smug" + std::to_string(10 + hidden++);
        RawConnection connection(server_.port());
        ASSERT_TRUE(connection.connected());
        // The result of the send is not checked, because a server that refuses on the head may
        // close before it has taken the body.
        connection.send("POST " + kNameCheckPath + " " + request.version + "\r\nHost: 127.0.0.1\r\n" +
                        request.framing + "\r\n" + bodyHiding(name));
        bool closed = false;
        std::string reply = connection.readUntilClosed(milliseconds(10000), &closed);
        // Twelve characters cover the version, a space and the status, as in "HTTP/1.1 501". The
        // reply is expected in the version of the request, so the 1.0 case wants "HTTP/1.0 400".
        EXPECT_EQ(reply.substr(0, 12), request.version + " " + std::to_string(request.status)) << request.why;
        EXPECT_EQ(reply.find("HTTP/", 1), std::string::npos) << request.why << ": a second reply came\n" << reply;
        EXPECT_TRUE(closed) << request.why;
        // This check registers the name itself, so it comes after the reply has been read, and
        // each case needs a name of its own.
        EXPECT_EQ(nameCheck(name).body, "success") << request.why << ": the hidden request was answered";
    }
}

TEST_F(RankingServerTest, ALoneChunkedCodingIsReadAsTheBody) {
    startServer();
    int round = 0;
    // The coding's name counts in any letter case and with blanks around it.
    for (const char* coding : {"chunked", "Chunked", " chunked "}) {
        std::string chunkedName = "chunk" + std::to_string(++round);
        std::string nextName = "next" + std::to_string(round) + "a";
        std::string body = "UserName=" + chunkedName + "&UserScore=0";
        std::string chunks;
        // For "chunk1" the body has 27 bytes and goes out as three chunks of 9: "UserName=",
        // "chunk1&Us" and "erScore=0". The name only comes out right if the pieces are joined.
        for (std::size_t at = 0; at < body.size(); at += 9) {  // below 10, hex and decimal agree
            std::string piece = body.substr(at, 9);
            chunks += std::to_string(piece.size()) + "\r\n" + piece + "\r\n";
        }
        // The empty chunk ends the body; without it the request behind would be read as the next
        // chunk's size.
        chunks += "0\r\n\r\n";
        RawConnection connection(server_.port());
        connection.send("POST " + kNameCheckPath + " HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: " + coding +
                        "\r\n\r\n" + chunks + nameCheckRequest(nextName, "Connection: close\r\n"));
        std::string replies = connection.readUntilClosed(milliseconds(10000));
        EXPECT_EQ(nameCheck(chunkedName).body, "fail") << coding << ": the chunked body was not read";
        EXPECT_EQ(nameCheck(nextName).body, "fail") << coding << ": the request behind it was not answered";
        EXPECT_EQ(replies.substr(0, 12), "HTTP/1.1 200") << coding;
    }
}

}  // namespace
