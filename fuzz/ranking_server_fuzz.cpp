// The ranking server's request handling, without sockets, over a real store: any
// method, path and body gets a known status and a body the game understands, and
// whatever was registered or uploaded, the list only ever shows names the game could
// have sent, at most 20 of them, best first.
//
// Input: byte 0 picks the path and the method, the rest is the body.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "FuzzCheck.h"
#include "FuzzStore.h"
#include "ranking/PlayerName.h"
#include "ranking/ReplyParsing.h"
#include "server/RankingService.h"
#include "server/Score.h"

namespace {

ranking::RankingService& service() {
    static ranking::RankingService handler(fuzzstore::runStore("quarvo-ranking-fuzz"), ranking::MaintenanceSettings{});
    return handler;
}

const char* const kPaths[] = {ranking::kNameCheckPath, ranking::kInsertRankingPath, ranking::kLoadRankingPath,
                              "/Ranking/other.php", ""};

void checkList(const std::string& body) {
    const rankreply::RankingList list = rankreply::parseRankingList(body);
    long long previous = -1;
    bool ended = false;
    for (int k = 1; k <= rankreply::kMaxRecords; ++k) {
        if (list.names[k].empty() && list.scores[k].empty()) {
            ended = true;
            continue;
        }
        FUZZ_CHECK(!ended);
        FUZZ_CHECK(k <= ranking::kListLength);
        FUZZ_CHECK(ranking::isValidPlayerName(list.names[k]));
        const auto score = ranking::parseScore(list.scores[k]);
        FUZZ_CHECK(score.has_value());
        if (previous >= 0) FUZZ_CHECK(*score <= previous);
        previous = *score;
    }
    FUZZ_CHECK(!list.rankText.empty());
    FUZZ_CHECK(list.rankText.find_first_not_of("0123456789") == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    ranking::Request request;
    request.path = kPaths[data[0] % std::size(kPaths)];
    request.method = (data[0] & 0x80) ? "GET" : "POST";
    request.body.assign(reinterpret_cast<const char*>(data + 1), size - 1);

    const ranking::Reply reply = service().handleRequest(request);
    static const std::set<int> kKnownStatus = {200, 404, 405, 413, 500};
    FUZZ_CHECK(kKnownStatus.count(reply.status) == 1);
    // A POST to a script is answered 200 unless its body is over the limit or the store failed.
    const bool script = request.path == ranking::kNameCheckPath || request.path == ranking::kInsertRankingPath ||
                        request.path == ranking::kLoadRankingPath;
    if (script && request.method == "POST" && request.body.size() <= ranking::kMaxBodyBytes)
        FUZZ_CHECK(reply.status == 200 || reply.status == 500);
    FUZZ_CHECK(!reply.body.empty());

    const std::string path = request.path;
    if (path == ranking::kNameCheckPath && request.method == "POST") {
        FUZZ_CHECK(reply.body == "success" || reply.body == "fail");
        if (reply.body == "success") {
            // A name the server just gave away is taken from now on.
            const ranking::Reply again = service().handleRequest(request);
            FUZZ_CHECK(again.body == "fail");
        }
    } else if (path == ranking::kLoadRankingPath && request.method == "POST") {
        checkList(reply.body);
    } else if (path == ranking::kInsertRankingPath && request.method == "POST") {
        FUZZ_CHECK(reply.status != 200 || reply.body == "ok" || reply.body == "refused" ||
                   reply.body == "unknown name");
    }

    // After any request, the list a player would load is sound.
    const ranking::Reply list = service().handleRequest({"POST", ranking::kLoadRankingPath, "UserName=kim1"});
    FUZZ_CHECK(list.status == 200);
    checkList(list.body);
    return 0;
}
