// Requests the game never sends are refused and change nothing, and no input brings the
// server down. A POST to a script is still answered 200 with a body the game reads;
// other methods, unknown paths and oversize bodies get a 4xx status.
#include "tests/server/RankingServerFixture.h"

namespace {

const std::string kNameCheck = "/Ranking/Quarvo_NameCheck.php";
const std::string kUpload = "/Ranking/Quarvo_insertRanking.php";
const std::string kList = "/Ranking/Quarvo_loadRanking.php";

struct Refused {
    const char* why;
    std::string method;
    std::string path;
    std::string body;
    int status;
};

// Every row would register "newb" or raise "base1" above 100 if it were accepted.
std::vector<Refused> refusedRequests() {
    const std::string padding(2000, 'a');
    return {
        {"empty body", "POST", kNameCheck, "", 200},
        {"pair without equals", "POST", kNameCheck, "UserNamenewb&UserScore=0", 200},
        {"empty pair", "POST", kNameCheck, "UserName=newb&&UserScore=0", 200},
        {"trailing ampersand", "POST", kNameCheck, "UserName=newb&UserScore=0&", 200},
        {"broken escape", "POST", kNameCheck, "UserName=new%G1&UserScore=0", 200},
        {"cut escape", "POST", kNameCheck, "UserName=newb&UserScore=0%2", 200},
        {"name given twice", "POST", kNameCheck, "UserName=newb&UserName=newc&UserScore=0", 200},
        {"unknown field", "POST", kNameCheck, "UserName=newb&UserScore=0&Admin=1", 200},
        {"oversize body", "POST", kNameCheck, "UserName=newb&UserScore=0&Pad=" + padding, 413},
        {"upload without score", "POST", kUpload, "UserName=base1", 200},
        {"upload without name", "POST", kUpload, "UserScore=500", 200},
        {"negative score", "POST", kUpload, "UserName=base1&UserScore=-500", 200},
        {"signed score", "POST", kUpload, "UserName=base1&UserScore=%2B500", 200},
        {"score with blank", "POST", kUpload, "UserName=base1&UserScore=500+", 200},
        {"fractional score", "POST", kUpload, "UserName=base1&UserScore=500.5", 200},
        {"impossible score", "POST", kUpload, "UserName=base1&UserScore=1000000001", 200},
        {"overflowing score", "POST", kUpload, "UserName=base1&UserScore=99999999999999999999", 200},
        {"oversize upload", "POST", kUpload, "UserName=base1&UserScore=500&Pad=" + padding, 413},
        {"GET name check", "GET", kNameCheck, "", 405},
        {"PUT name check", "PUT", kNameCheck, "UserName=newb&UserScore=0", 405},
        {"DELETE upload", "DELETE", kUpload, "UserName=base1&UserScore=500", 405},
        {"GET list", "GET", kList, "", 405},
        {"other script", "POST", "/Ranking/Quarvo_deleteRanking.php", "UserName=newb&UserScore=0", 404},
        {"path in other case", "POST", "/Ranking/quarvo_namecheck.php", "UserName=newb&UserScore=0", 404},
        {"path with extra slash", "POST", kNameCheck + "/", "UserName=newb&UserScore=0", 404},
        {"root", "POST", "/", "UserName=newb&UserScore=0", 404},
        {"climbing path", "POST", "/Ranking/../Ranking/Quarvo_NameCheck.php", "UserName=newb&UserScore=0", 404},
    };
}

TEST_P(RankingServerTest, RefusedRequestsChangeNothing) {
    startServer();
    addPlayer("base1", 100);
    for (const auto& request : refusedRequests()) {
        ServerReply reply = send(request.method, request.path, request.body);
        EXPECT_EQ(reply.status, request.status) << request.why;
        EXPECT_EQ(standings("newb").rows, std::vector<std::string>{"base1 100"}) << request.why;
    }
    EXPECT_TRUE(server_.alive());
    EXPECT_EQ(nameCheck("newb").body, "success") << "the name must still be free";
}

TEST_P(RankingServerTest, RefusalsStillReadSensiblyInTheGame) {
    startServer();
    // With status 200, as the game takes any other status for a failed exchange: a
    // refused name check reads "fail" (the game says the name is not available), a
    // refused upload "refused" (the game goes on to the list), a refused list an empty
    // board with rank 0.
    const std::vector<std::pair<std::string, std::string>> refusals = {
        {kNameCheck, "UserName=ab&UserScore=0"},
        {kList, "UserScore=0"},
        {kList, "UserName=abcd&Admin=1"},
        {kUpload, "UserName=abcd&UserScore=-1"},
    };
    for (const auto& [path, body] : refusals) {
        ServerReply reply = post(path, body);
        EXPECT_EQ(reply.status, 200) << path << " " << body;
        EXPECT_EQ(reply.body, path == kNameCheck ? "fail" : path == kUpload ? "refused" : "0") << body;
    }
    // An oversize body is refused before it is read, still with a body the game reads.
    ServerReply oversize = post(kNameCheck, "UserName=abcd&UserScore=0&Pad=" + std::string(2000, 'a'));
    EXPECT_EQ(oversize.status, 413);
    EXPECT_EQ(oversize.body, "fail");
}

TEST_P(RankingServerTest, GarbageBytesDoNotBringTheServerDown) {
    startServer();
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
    const std::vector<std::string> bodies = {bytes, "%", "=", "&", "==&==", "UserName=%00%00%00%00&UserScore=%00",
                                             "UserName=" + std::string(1000, '%')};
    for (const auto& body : bodies) {
        for (const std::string& path : {kNameCheck, kUpload, kList}) {
            ServerReply reply = post(path, body);
            EXPECT_EQ(reply.status, 200) << path;
            EXPECT_EQ(reply.body, path == kNameCheck ? "fail" : path == kUpload ? "refused" : "0") << path;
        }
    }
    EXPECT_TRUE(server_.alive());
    EXPECT_EQ(list("kim1").body, "0");
}

TEST_P(RankingServerTest, EachKindBeyondItsLimitWaitsAndChangesNothing) {
    startServer({"--registration-limit", "2", "--upload-limit", "2", "--list-limit", "2"});
    struct Step {
        const char* what;
        std::string path;
        std::string body;
        int status;
        std::string reply;  // the body; for a 429 only its start
    };
    const std::vector<Step> steps = {
        {"a first name check", kNameCheck, gameBody("kim1", 0), 200, "success"},
        {"a second one", kNameCheck, gameBody("lee1", 0), 200, "success"},
        {"a third one", kNameCheck, gameBody("park1", 0), 429, "Too many requests."},
        {"a first upload", kUpload, gameBody("kim1", 300), 200, "ok"},
        {"a second upload", kUpload, gameBody("lee1", 200), 200, "ok"},
        {"a third upload", kUpload, gameBody("kim1", 900), 429, "Too many requests."},
        {"a first list", kList, gameBody("kim1", 0), 200, "kim1 300\nlee1 200\n1"},
        {"a second list", kList, gameBody("nobody", 0), 200, "kim1 300\nlee1 200\n0"},
        {"a third list", kList, gameBody("kim1", 0), 429, "Too many requests."},
        {"a list for what is not a name", kList, gameBody("ab", 0), 429, "Too many requests."},
        {"a list with a broken form", kList, "UserName=kim1&Admin=1", 429, "Too many requests."},
    };
    for (const auto& step : steps) {
        ServerReply reply = post(step.path, step.body);
        EXPECT_EQ(reply.status, step.status) << step.what;
        EXPECT_EQ(reply.body.substr(0, step.status == 429 ? step.reply.size() : std::string::npos), step.reply)
            << step.what;
    }
    // What was refused changed nothing: a server without limits on the same store shows it.
    server_.stop(SIGTERM);
    startServer();
    EXPECT_EQ(list("park1").body, "kim1 300\nlee1 200\n0");
    EXPECT_EQ(nameCheck("park1").body, "success");
}

}  // namespace
