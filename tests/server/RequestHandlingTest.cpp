// The request handling without sockets: form decoding, and what reaches the store.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "server/FormBody.h"
#include "server/admin/Maintenance.h"
#include "server/RankingService.h"

namespace {

using ranking::FormFields;
using ranking::parseFormBody;

TEST(FormBody, DecodesTheGameBodyAndFormEscapes) {
    struct Case {
        std::string body;
        std::optional<FormFields> expected;
    };
    const std::vector<Case> cases = {
        {"UserName=kim1&UserScore=2048", FormFields{{"UserName", "kim1"}, {"UserScore", "2048"}}},
        {"UserName=!@#$^*~-[]&UserScore=0", FormFields{{"UserName", "!@#$^*~-[]"}, {"UserScore", "0"}}},
        {"UserName=a+b%20c", FormFields{{"UserName", "a b c"}}},
        {"UserName=%2b%2B%26%3d", FormFields{{"UserName", "++&="}}},
        {"UserName=", FormFields{{"UserName", ""}}},
        {"UserName=a=b", FormFields{{"UserName", "a=b"}}},  // only the first "=" splits
        {"", FormFields{}},
        {"UserName", std::nullopt},
        {"=kim1", std::nullopt},
        {"&", std::nullopt},
        {"UserName=kim1&", std::nullopt},
        {"UserName=%", std::nullopt},
        {"UserName=%4", std::nullopt},
        {"UserName=%4G", std::nullopt},
        {"UserName=a&UserName=b", std::nullopt},
        {"User%4Eame=a&UserName=b", std::nullopt},  // the same key once decoded
    };
    for (const auto& c : cases) EXPECT_EQ(parseFormBody(c.body), c.expected) << c.body;
}

// A store that records what reaches it and answers as told.
class RecordingStore : public ranking::RankingStore {
public:
    std::vector<std::string> calls;
    bool broken = false;

    ranking::RegisterResult registerName(const std::string& name) override {
        calls.push_back("register " + name);
        return broken ? ranking::RegisterResult::StoreError : ranking::RegisterResult::Registered;
    }
    ranking::SubmitResult submitScore(const std::string& name, std::int64_t score) override {
        calls.push_back("submit " + name + " " + std::to_string(score));
        return broken ? ranking::SubmitResult::StoreError : ranking::SubmitResult::Raised;
    }
    std::optional<std::vector<ranking::RankedPlayer>> topScores(int limit) override {
        calls.push_back("top " + std::to_string(limit));
        if (broken) return std::nullopt;
        return std::vector<ranking::RankedPlayer>{{"kim1", 2048}, {"lee1", 1024}};
    }
    std::optional<int> rankOf(const std::string& name) override {
        calls.push_back("rank " + name);
        if (broken) return std::nullopt;
        return 7;
    }
};

struct Exchange {
    std::string path;
    std::string body;
    int status;
    std::string reply;
    std::vector<std::string> storeCalls;
};

// Every POST to a script is answered 200 with a body the game reads; only what passes
// the checks reaches the store.
TEST(RequestHandling, OnlyCheckedRequestsReachTheStore) {
    const std::vector<Exchange> exchanges = {
        {ranking::kNameCheckPath, "UserName=kim1&UserScore=0", 200, "success", {"register kim1"}},
        {ranking::kNameCheckPath, "UserName=kim1", 200, "success", {"register kim1"}},
        // A best score the game could not have made does not keep a free name from it.
        {ranking::kNameCheckPath, "UserName=kim1&UserScore=1000000001", 200, "success", {"register kim1"}},
        {ranking::kNameCheckPath, "UserName=kim1&UserScore=-5", 200, "success", {"register kim1"}},
        {ranking::kNameCheckPath, "UserName=kim1&UserScore=x", 200, "success", {"register kim1"}},
        {ranking::kNameCheckPath, "UserName=kim 1&UserScore=0", 200, "fail", {}},
        {ranking::kNameCheckPath, "UserName=kim1%27--&UserScore=0", 200, "fail", {}},
        {ranking::kNameCheckPath, "UserName=kim1&Admin=1", 200, "fail", {}},
        {ranking::kInsertRankingPath, "UserName=kim1&UserScore=1000000000", 200, "ok", {"submit kim1 1000000000"}},
        {ranking::kInsertRankingPath, "UserName=kim1&UserScore=007", 200, "ok", {"submit kim1 7"}},
        {ranking::kInsertRankingPath, "UserName=kim1&UserScore=1000000001", 200, "refused", {}},
        {ranking::kInsertRankingPath, "UserName=kim1%3B&UserScore=1", 200, "refused", {}},
        {ranking::kInsertRankingPath, "UserName=kim1", 200, "refused", {}},
        {ranking::kLoadRankingPath, "UserName=kim1&UserScore=5", 200, "kim1 2048\nlee1 1024\n7",
         {"top 20", "rank kim1"}},
        {ranking::kLoadRankingPath, "UserName=kim1", 200, "kim1 2048\nlee1 1024\n7", {"top 20", "rank kim1"}},
        {ranking::kLoadRankingPath, "UserName=k'1&UserScore=5", 200, "kim1 2048\nlee1 1024\n0", {"top 20"}},
        {ranking::kLoadRankingPath, "UserName=kim1&UserScore=x", 200, "kim1 2048\nlee1 1024\n7",
         {"top 20", "rank kim1"}},
        {ranking::kLoadRankingPath, "UserScore=5", 200, "0", {}},
        {ranking::kLoadRankingPath, "UserName=kim1&UserName=lee1", 200, "0", {}},
    };
    for (const auto& exchange : exchanges) {
        RecordingStore store;
        ranking::RankingService service(store, {});
        ranking::Reply reply = service.handleRequest({"POST", exchange.path, exchange.body});
        EXPECT_EQ(reply.status, exchange.status) << exchange.body;
        EXPECT_EQ(reply.body, exchange.reply) << exchange.body;
        EXPECT_EQ(store.calls, exchange.storeCalls) << exchange.body;
    }
}

TEST(RequestHandling, StoreFailureIsAServerErrorTheGameSurvives) {
    RecordingStore store;
    store.broken = true;
    ranking::RankingService service(store, {});
    const std::vector<std::pair<std::string, std::string>> expected = {
        {ranking::kNameCheckPath, "fail"}, {ranking::kInsertRankingPath, "error"}, {ranking::kLoadRankingPath, "0"}};
    for (const auto& [path, body] : expected) {
        ranking::Reply reply = service.handleRequest({"POST", path, "UserName=kim1&UserScore=1"});
        EXPECT_EQ(reply.status, 500) << path;
        EXPECT_EQ(reply.body, body) << path;
    }
}

TEST(MaintenanceMessage, IsOneLineTheGameCanShow) {
    const std::string korean = "\xEC\x84\x9C\xEB\xB2\x84";  // two 3-byte characters
    struct Case {
        std::string text;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"Back soon", "Back soon"},
        {"  Back\r\nsoon\n", "Back  soon"},
        {"\t\n", ""},
        {std::string(300, 'x'), std::string(255, 'x')},
        // A cut through a character drops the whole character.
        {std::string(254, 'x') + korean, std::string(254, 'x')},
        {std::string(252, 'x') + korean, std::string(252, 'x') + korean.substr(0, 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(ranking::oneLineMessage(c.text), c.shown) << c.text;
}

}  // namespace
