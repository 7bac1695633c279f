// A client may send its requests one after the other without waiting for the replies
// (pipelining): each is answered, in the order sent, whether the server knows the reply
// at once or must write first, on every store.
#include "tests/server/RankingServerFixture.h"
#include "tests/server/http/RawConnection.h"
#include "tests/server/http/ReplyStream.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using std::chrono::milliseconds;

// Each case's requests are joined into one string and sent at once on a fresh RawConnection;
// repliesIn then cuts the bytes that come back into statuses and bodies, compared by position. All
// cases run in order against one server and one store, in which only kim1 with 64 exists at first,
// so a case that changes the store affects those after it.
const std::string kListPath = "/Ranking/Quarvo_loadRanking.php";
const std::string kNameCheckPath = "/Ranking/Quarvo_NameCheck.php";
const std::string kUploadPath = "/Ranking/Quarvo_insertRanking.php";

struct Sent {
    std::string method;
    std::string path;
    std::string body;
};

// Content-Length is taken from the body, 0 for an empty one, because it alone tells the server
// where the next request in the stream begins.
std::string requestText(const Sent& sent, bool last) {
    return sent.method + " " + sent.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + (last ? "Connection: close\r\n" : "") +
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(sent.body.size()) +
           "\r\n\r\n" + sent.body;
}

Sent listOf(const std::string& name) { return {"POST", kListPath, "UserName=" + name + "&UserScore=0"}; }
Sent nameCheckOf(const std::string& name) { return {"POST", kNameCheckPath, "UserName=" + name + "&UserScore=0"}; }
Sent uploadOf(const std::string& name, int score) {
    return {"POST", kUploadPath, "UserName=" + name + "&UserScore=" + std::to_string(score)};
}

struct PipelineCase {
    const char* name;
    std::vector<Sent> sent;          // all in one go; the last one asks to close
    std::vector<Answered> expected;  // in order; then the server closes
    std::string broken = {};         // bytes sent after the requests, never a request
};

// WritesBetweenReads has to stay last: it registers lee1 and uploads 100, which puts lee1 above
// kim1 in every later list. The upload of 3 for kim1 in the first case is answered "ok" but leaves
// the list at 64.
std::vector<PipelineCase> pipelineCases() {
    std::vector<Sent> manyLists(40, listOf("kim1"));
    std::vector<Answered> manyAnswers(40, {200, "kim1 64\n1"});
    return {
        {"ReadsFromMemory",
         {listOf("kim1"), nameCheckOf("kim1"), uploadOf("kim1", 3), uploadOf("nobody1", 3), listOf("lee1")},
         {{200, "kim1 64\n1"}, {200, "fail"}, {200, "ok"}, {200, "unknown name"}, {200, "kim1 64\n0"}}},
        {"RefusalsInLine",
         {{"GET", kListPath, ""}, {"POST", "/Ranking/nothing.php", ""}, nameCheckOf("no"), listOf("kim1")},
         {{405, "method not allowed"}, {404, "not found"}, {200, "fail"}, {200, "kim1 64\n1"}}},
        {"MoreThanOneWriteOfReplies", manyLists, manyAnswers},
        {"ABrokenRequestEndsTheLine",
         {listOf("kim1"), listOf("kim1")},
         {{200, "kim1 64\n1"}, {200, "kim1 64\n1"}, {400, "refused"}},
         "NOT A REQUEST\r\n\r\n"},
        {"WritesBetweenReads",
         {listOf("lee1"), nameCheckOf("lee1"), uploadOf("lee1", 100), listOf("lee1")},
         {{200, "kim1 64\n0"}, {200, "success"}, {200, "ok"}, {200, "lee1 100\nkim1 64\n1"}}},
    };
}

TEST_P(RankingServerTest, PipelinedRequestsAreAnsweredInOrder) {
    startServer();
    addPlayer("kim1", 64);
    for (const PipelineCase& pipeline : pipelineCases()) {
        SCOPED_TRACE(pipeline.name);
        RawConnection connection(server_.port());
        ASSERT_TRUE(connection.connected());
        std::string all;
        for (std::size_t i = 0; i < pipeline.sent.size(); ++i) {
            // Only the last request asks to close, and none does when broken bytes follow: there
            // the close has to come from the server's refusal of those bytes.
            all += requestText(pipeline.sent[i], pipeline.broken.empty() && i + 1 == pipeline.sent.size());
        }
        ASSERT_TRUE(connection.send(all + pipeline.broken));
        bool closed = false;
        std::vector<Answered> replies = repliesIn(connection.readUntilClosed(milliseconds(10000), &closed));
        EXPECT_TRUE(closed);
        // The sizes must match before the loop below indexes both vectors; a reply that is missing
        // or does not parse shows up here as a shorter list.
        ASSERT_EQ(replies.size(), pipeline.expected.size());
        for (std::size_t i = 0; i < replies.size(); ++i) {
            EXPECT_EQ(replies[i].status, pipeline.expected[i].status) << "reply " << i;
            EXPECT_EQ(replies[i].body, pipeline.expected[i].body) << "reply " << i;
        }
    }
}

}  // namespace
