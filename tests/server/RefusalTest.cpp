// Requests the game never sends are refused with a 4xx status and change nothing, and
// no input brings the server down.
#include "RankingServerFixture.h"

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
        {"empty body", "POST", kNameCheck, "", 400},
        {"pair without equals", "POST", kNameCheck, "UserNamenewb&UserScore=0", 400},
        {"empty pair", "POST", kNameCheck, "UserName=newb&&UserScore=0", 400},
        {"trailing ampersand", "POST", kNameCheck, "UserName=newb&UserScore=0&", 400},
        {"broken escape", "POST", kNameCheck, "UserName=new%G1&UserScore=0", 400},
        {"cut escape", "POST", kNameCheck, "UserName=newb&UserScore=0%2", 400},
        {"name given twice", "POST", kNameCheck, "UserName=newb&UserName=newc&UserScore=0", 400},
        {"unknown field", "POST", kNameCheck, "UserName=newb&UserScore=0&Admin=1", 400},
        {"score not a number", "POST", kNameCheck, "UserName=newb&UserScore=abc", 400},
        {"oversize body", "POST", kNameCheck, "UserName=newb&UserScore=0&Pad=" + padding, 413},
        {"upload without score", "POST", kUpload, "UserName=base1", 400},
        {"upload without name", "POST", kUpload, "UserScore=500", 400},
        {"negative score", "POST", kUpload, "UserName=base1&UserScore=-500", 400},
        {"signed score", "POST", kUpload, "UserName=base1&UserScore=%2B500", 400},
        {"score with blank", "POST", kUpload, "UserName=base1&UserScore=500+", 400},
        {"fractional score", "POST", kUpload, "UserName=base1&UserScore=500.5", 400},
        {"impossible score", "POST", kUpload, "UserName=base1&UserScore=1000000001", 400},
        {"overflowing score", "POST", kUpload, "UserName=base1&UserScore=99999999999999999999", 400},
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

TEST_P(RankingServerTest, RefusedRequestsGet4xxAndChangeNothing) {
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
    // A refused name check reads "fail" (the game says the name is not available); a
    // refused list reads as an empty board with rank 0.
    EXPECT_EQ(post(kNameCheck, "UserName=ab&UserScore=0").body, "fail");
    EXPECT_EQ(post(kNameCheck, "UserName=abcd&UserScore=0&Pad=" + std::string(2000, 'a')).body, "fail");
    EXPECT_EQ(post(kList, "UserScore=0").body, "0");
    EXPECT_EQ(post(kList, "UserName=abcd&UserScore=-1").body, "0");
    ServerReply upload = post(kUpload, "UserName=abcd&UserScore=-1");
    EXPECT_EQ(upload.status, 400);
    EXPECT_EQ(upload.body.find("SeverChecking"), std::string::npos);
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
            EXPECT_GE(reply.status, 400) << path;
            EXPECT_LT(reply.status, 500) << path;
        }
    }
    EXPECT_TRUE(server_.alive());
    EXPECT_EQ(list("kim1").body, "0");
}

}  // namespace
