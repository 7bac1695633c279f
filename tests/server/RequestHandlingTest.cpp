// The request handling without sockets: form decoding, and what reaches the store.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "server/FormBody.h"
#include "server/admin/Maintenance.h"
#include "server/RankingService.h"
#include "verify/StandInRules.h"

namespace {

using ranking::FormFields;
using ranking::parseFormBody;

// Drives the request handling directly, with no socket and no database. After a table for the form
// decoder, the tests hand a RankingService a store that writes each call down as text, pass it
// requests, and compare the status, the reply body and the recorded calls. Where calls are
// compared row by row, each row gets a new store, since the record only grows. The verified tests
// add a ticket signer, a proof checker, a fixed clock and a log, and run twice, once for each way
// the store may answer its writes.
TEST(FormBody, DecodesTheGameBodyAndFormEscapes) {
    struct Case {
        std::string body;
        // nullopt stands for a malformed body. It differs from an empty FormFields, which is what
        // the empty body gives: well formed, with no fields in it.
        std::optional<FormFields> expected;
    };
    // The body is split before it is decoded: "%26" and "%3d" end up as "&" and "=" inside the
    // value "++&=" and separate nothing. Keys are decoded too, and are compared for duplicates
    // only after that. An escape needs two hex digits, so "%", "%4" and "%4G" each refuse the
    // whole body.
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
    // One line of text for each call, in the order they came. The overrides add their line before
    // they look at broken, so a call that fails is recorded as well.
    std::vector<std::string> calls;
    // Makes the overrides below report failure, as StoreError or as nullopt, whatever provenResult
    // and waitMs say.
    bool broken = false;
    // Says its calls need no waiting thread, from any thread: the service then goes on
    // from a proof's replay to the write on the replay's own thread (the start calls'
    // defaults still run the calls below).
    bool writesLater = false;
    StartCalls startCallsHere() const override { return writesLater ? StartCalls::AnyThread : StartCalls::Wait; }

    using ranking::RankingStore::registerName;
    // Overriding one registerName would hide any other overloads of the base class; the using line
    // above keeps them callable.
    ranking::RegisterResult registerName(const std::string& name, const std::string& keyHash) override {
        // Only the first eight characters of the hash are kept, so a row can spell out "register
        // kim1 key 3eb1bd43". Without a key the line ends after the name, which lets a test tell
        // the two kinds of registration apart.
        calls.push_back("register " + name + (keyHash.empty() ? "" : " key " + keyHash.substr(0, 8)));
        return broken ? ranking::RegisterResult::StoreError : ranking::RegisterResult::Registered;
    }
    // The answer comes from provenResult, so a test can play through each outcome of a proven
    // upload without setting up the data that would cause it.
    ranking::ProvenResult submitProvenScore(const ranking::ProvenScore& proven) override {
        // The ticket id is cut to eight characters like the key hash: "0123456789abcdef..." is
        // recorded as "ticket 01234567". substr(0, 8) also accepts an id shorter than that, and
        // then takes all of it.
        calls.push_back("proven " + proven.name + " " + std::to_string(proven.score) + " ticket " +
                        proven.ticketId.substr(0, 8) + (proven.keyHash.empty() ? "" : " key " + proven.keyHash.substr(0, 8)));
        return broken ? ranking::ProvenResult::StoreError : provenResult;
    }
    // Answers with the wait in milliseconds: 0 lets the request go on, more than 0 turns it away
    // for that long, and nullopt is a store failure. The limit is recorded with the bucket, so a
    // test sees both the client that is counted and the number it is held to.
    std::optional<std::int64_t> takeRequestToken(const std::string& bucket, int perMinute) override {
        calls.push_back("limit " + bucket + " " + std::to_string(perMinute));
        if (broken) return std::nullopt;
        return waitMs;
    }
    ranking::ProvenResult provenResult = ranking::ProvenResult::Raised;
    std::int64_t waitMs = 0;
    // Answers Raised whatever the score, so an "ok" in these tests says that the upload got here,
    // not that it beat an earlier one. The score is recorded as a number: "007" in the form shows
    // up as 7.
    ranking::SubmitResult submitScore(const std::string& name, std::int64_t score) override {
        calls.push_back("submit " + name + " " + std::to_string(score));
        return broken ? ranking::SubmitResult::StoreError : ranking::SubmitResult::Raised;
    }
    // Returns the same two players for any limit; the limit asked for can be seen only in calls.
    std::optional<std::vector<ranking::RankedPlayer>> topScores(int limit) override {
        calls.push_back("top " + std::to_string(limit));
        if (broken) return std::nullopt;
        return std::vector<ranking::RankedPlayer>{{"kim1", 2048}, {"lee1", 1024}};
    }
    // Every name has rank 7 here. A list that ends in "7" therefore used this answer, and one that
    // ends in "0" did not get a rank.
    std::optional<int> rankOf(const std::string& name) override {
        calls.push_back("rank " + name);
        if (broken) return std::nullopt;
        return 7;
    }
};

// One request with all that is expected of it. An empty storeCalls is a claim of its own: the
// request must be settled without a single call to the store.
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
    // An upload may carry 1000000000 but not 1000000001, while the name check takes the name
    // whatever the score field holds, or without one. Names are judged after decoding, so "%27"
    // and "%3B" are refused like the plain characters. The list is more lenient: an invalid name
    // still gets the rows, with rank 0 and no rank call, but a missing or doubled name gets a bare
    // "0" and the store is not asked.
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
        // The record and the service start empty for each row, so the calls compared below belong
        // to this request alone.
        RecordingStore store;
        ranking::RankingService service(store, {});
        ranking::Reply reply = service.handleRequest({"POST", exchange.path, exchange.body});
        EXPECT_EQ(reply.status, exchange.status) << exchange.body;
        EXPECT_EQ(reply.body, exchange.reply) << exchange.body;
        EXPECT_EQ(store.calls, exchange.storeCalls) << exchange.body;
    }
}

// Each script keeps a body of its own kind beside the status 500: "fail" for the name check,
// "error" for the upload and "0" for the list. One broken store serves all three requests, which
// is fine because its calls are not compared.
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

// A server with verified scores over the same recording store: a game is dealt with a
// ticket, and only a proven upload reaches the store, once its ticket, its key and its
// replay have passed. The same whether the store's writes wait on a thread or answer
// later (then the upload waits for its replay holding no thread).
class VerifiedHandling : public ::testing::TestWithParam<bool> {
protected:
    // The time in milliseconds at which every verified request is handled. With a fixed clock the
    // age of a ticket is exact and no result depends on when the tests run.
    static constexpr std::int64_t kNow = 1'766'000'000'000;
    static constexpr std::int64_t kMinuteMs = 60'000;

    // The tickets are signed with a 32-byte secret and live 30 days, which is 2,592,000,000 ms,
    // more than a 32-bit int can hold.
    VerifiedHandling()
        : tickets_(std::string(32, 'k'), 30LL * 24 * 60 * kMinuteMs), proofs_(tickets_, stand_in::rules(), 2) {
        // This holds pointers to two members and a callback that captures this, so it is usable
        // only as long as the fixture lives. The services made in send() are gone well before
        // that.
        verified_ = {&tickets_, &proofs_, [] { return kNow; }, [this](const std::string& line) { log_.push_back(line); }};
    }

    // A ticket dealt ten minutes ago for the seed the stand-in rules know.
    std::string ticket() const {
        // The third value is the ticket's id, and its first eight characters are the "ticket
        // 01234567" in the recorded calls. Ten minutes are 600 seconds: the upload table refuses a
        // proof made with 601 for this ticket, where one made with 120 passes.
        return tickets_.sign({stand_in::kSeedTheyKnow, kNow - 10 * kMinuteMs, "0123456789abcdef0123456789abcdef"});
    }

    // Builds a new service for each request, so nothing a service remembers passes from one row to
    // the next. The store belongs to the caller, who reads its calls afterwards. No rate limits
    // are set, so no "limit" line appears among them.
    ranking::Reply send(RecordingStore& store, const std::string& path, const std::string& body) {
        store.writesLater = GetParam();
        ranking::RankingService service(store, {});
        service.setVerifiedScores(&verified_);
        return service.handleRequest({"POST", path, body});
    }

    // Declared before proofs_, whose constructor takes it: members are built in the order they are
    // declared and destroyed in reverse.
    ranking::TicketSigner tickets_;
    ranking::ScoreProofChecker proofs_;
    ranking::VerifiedScores verified_;
    std::vector<std::string> log_;
};

TEST_P(VerifiedHandling, OnlyProvenUploadsReachTheStore) {
    // The same text as the ticket's id, but the two can't be confused in the record: the id
    // appears as it is, "01234567", and the key only by its hash, "3eb1bd43".
    const std::string key = "0123456789abcdef0123456789abcdef";
    const std::string keyHash = "3eb1bd43";  // its SHA-256, as far as the store calls show it
    // One proof serves many rows. That a ticket was used before is for the store to say, and each
    // row has a new store that answers Raised.
    const std::string good = stand_in::proof(ticket(), 2048, 120);
    // Names the seed the rules know, but is signed with a secret of 32 "x" where the server's
    // signer uses 32 "k".
    const std::string forged =
        ranking::TicketSigner(std::string(32, 'x'), kMinuteMs).sign({stand_in::kSeedTheyKnow, kNow, std::string(32, '0')});
    // The key is optional for an upload, the proof is not. The score sent must be the one proven,
    // so 2049 with a proof of 2048 is refused. A malformed key refuses the request even beside a
    // good proof, and a key one character short fails the name check. Name check and list accept a
    // Proof field without making a "proven" call for it.
    const std::vector<Exchange> exchanges = {
        {ranking::kInsertRankingPath, "UserName=kim1&UserScore=2048&Proof=" + good + "&UserKey=" + key, 200, "ok",
         {"proven kim1 2048 ticket 01234567 key " + keyHash}},
        {ranking::kInsertRankingPath, "UserName=kim1&UserScore=2048&Proof=" + good, 200, "ok",
         {"proven kim1 2048 ticket 01234567"}},
        {ranking::kInsertRankingPath, "UserName=kim1&UserScore=2048", 200, "refused", {}},
        {ranking::kInsertRankingPath, "UserName=kim1&UserScore=2049&Proof=" + good, 200, "refused", {}},
        {ranking::kInsertRankingPath, "UserName=kim1&UserScore=2048&Proof=" + stand_in::proof(ticket(), 2048, 601), 200,
         "refused", {}},
        {ranking::kInsertRankingPath, "UserName=kim1&UserScore=2048&Proof=" + stand_in::proof(forged, 2048, 1), 200,
         "refused", {}},
        {ranking::kInsertRankingPath, "UserName=kim1&UserScore=2048&Proof=" + ticket() + "|lift 4", 200, "refused", {}},
        {ranking::kInsertRankingPath, "UserName=kim1&UserScore=2048&Proof=" + good + "&UserKey=ABC", 200, "refused", {}},
        {ranking::kInsertRankingPath, "UserName=kim1&UserScore=2048&Proof=" + good + "&Pad=1", 200, "refused", {}},
        {ranking::kNameCheckPath, "UserName=kim1&UserScore=0&UserKey=" + key, 200, "success",
         {"register kim1 key " + keyHash}},
        {ranking::kNameCheckPath, "UserName=kim1&UserScore=2048&Proof=" + good + "&UserKey=" + key, 200, "success",
         {"register kim1 key " + keyHash}},
        {ranking::kNameCheckPath, "UserName=kim1&UserScore=0", 200, "success", {"register kim1"}},
        {ranking::kNameCheckPath, "UserName=kim1&UserScore=0&UserKey=" + key.substr(1), 200, "fail", {}},
        {ranking::kLoadRankingPath, "UserName=kim1&UserScore=2048&Proof=" + good + "&UserKey=" + key, 200,
         "kim1 2048\nlee1 1024\n7", {"top 20", "rank kim1"}},
        {ranking::kNewGamePath, "", 200, "", {}},
        {ranking::kNewGamePath, "UserName=kim1", 200, "", {}},
        {ranking::kNewGamePath, "UserName", 200, "refused", {}},
    };
    for (const auto& exchange : exchanges) {
        RecordingStore store;
        ranking::Reply reply = send(store, exchange.path, exchange.body);
        EXPECT_EQ(reply.status, exchange.status) << exchange.body;
        // The ticket and seed of a new game can't be written into the table, so these rows leave
        // reply empty and the answer is taken apart instead. The malformed new game request has a
        // fixed answer and goes through the plain comparison.
        if (exchange.path == ranking::kNewGamePath && reply.body != "refused") {
            // "<seed> <ticket>", a ticket this server reads back, for the seed it names.
            auto blank = reply.body.find(' ');
            // An ASSERT, because the parts cut out below make no sense without the blank; a
            // failure ends the test here.
            ASSERT_NE(blank, std::string::npos) << reply.body;
            // Read with the fixture's own signer and at the service's own time, so Good means that
            // the service signed with this secret and that the ticket is valid from the moment it
            // is dealt.
            ranking::ReadTicket read = tickets_.read(reply.body.substr(blank + 1), kNow);
            EXPECT_EQ(read.check, ranking::TicketCheck::Good) << reply.body;
            EXPECT_EQ(std::to_string(read.facts.seed), reply.body.substr(0, blank));
        } else {
            EXPECT_EQ(reply.body, exchange.reply) << exchange.body;
        }
        // For a new game this list is empty: dealing a ticket leaves no trace in the store.
        EXPECT_EQ(store.calls, exchange.storeCalls) << exchange.body;
    }
}

// The same valid proof is sent each time, and only the store's answer changes. What differs
// between the rows is therefore how the service translates that answer for the game and for the
// log.
TEST_P(VerifiedHandling, WhatTheStoreRefusesIsRefusedAndLogged) {
    struct Case {
        ranking::ProvenResult result;
        int status;
        const char* reply;
        // An empty text means that no line at all may be logged, not that an empty one is.
        const char* logged;
    };
    // Raised and Kept look alike to the game. WrongKey and TicketUsed also share one reply,
    // "refused", and only the log tells them apart. An unknown name and a store error have replies
    // of their own and log nothing.
    const std::vector<Case> cases = {
        {ranking::ProvenResult::Raised, 200, "ok", ""},
        {ranking::ProvenResult::Kept, 200, "ok", ""},
        {ranking::ProvenResult::UnknownName, 200, "unknown name", ""},
        {ranking::ProvenResult::WrongKey, 200, "refused", "upload refused for kim1: the name belongs to another key"},
        {ranking::ProvenResult::TicketUsed, 200, "refused", "upload refused for kim1: the ticket was used before"},
        {ranking::ProvenResult::StoreError, 500, "error", ""},
    };
    for (const auto& c : cases) {
        RecordingStore store;
        store.provenResult = c.result;
        // The log belongs to the fixture and outlives the row, unlike the store. Without this, the
        // TicketUsed row would still find the WrongKey line.
        log_.clear();
        ranking::Reply reply =
            send(store, ranking::kInsertRankingPath, "UserName=kim1&UserScore=64&Proof=" + stand_in::proof(ticket(), 64, 9));
        EXPECT_EQ(reply.status, c.status) << c.reply;
        EXPECT_EQ(reply.body, c.reply);
        EXPECT_EQ(log_, std::string(c.logged).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.logged});
    }
}

// Bool() yields false and true, so each TEST_P above runs once with either value of writesLater.
// The names become part of the test names and must be unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(Stores, VerifiedHandling, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "WritesAnsweredLater" : "WritesOnAThread";
                         });

// Without verified scores there is no fourth script, and the extra fields are what
// they always were: a form the game does not send.
TEST(RequestHandling, WithoutVerifiedScoresTheProtocolIsTheThreeScripts) {
    // Shared by all three requests, so the check for empty calls at the end covers them together.
    RecordingStore store;
    ranking::RankingService service(store, {});
    EXPECT_EQ(service.handleRequest({"POST", ranking::kNewGamePath, ""}).status, 404);
    EXPECT_EQ(service.handleRequest({"POST", ranking::kInsertRankingPath, "UserName=kim1&UserScore=5&Proof=x"}).body,
              "refused");
    // This is the key that the verified name check accepts; here the field alone makes the form a
    // wrong one.
    EXPECT_EQ(service.handleRequest({"POST", ranking::kNameCheckPath,
                                     "UserName=kim1&UserScore=5&UserKey=0123456789abcdef0123456789abcdef"})
                  .body,
              "fail");
    EXPECT_TRUE(store.calls.empty());
    EXPECT_EQ(service.maxBodyBytes(), ranking::kMaxBodyBytes);
}

TEST(RequestHandling, AClientBeyondItsLimitIsToldWhenToComeBack) {
    struct Case {
        std::string path;
        // Spelled as the store records it: "limit ", the bucket, a blank and the number a minute.
        const char* bucket;  // with the limit it counts against
        std::int64_t waitMs;
        int status;
        std::string retryAfter;
    };
    // The wait is rounded up to whole seconds, so a client that obeys it does not come back too
    // early: 5500 ms gives "6", 1 ms gives "1", and 60000 ms gives exactly "60". An IPv6 client is
    // counted by its /64, written out in full groups, so 2001:db8:0:1::77 shares its count with
    // its neighbours in that network.
    const std::vector<Case> cases = {
        {ranking::kNameCheckPath, "limit register:203.0.113.7 10", 0, 200, ""},
        {ranking::kNameCheckPath, "limit register:203.0.113.7 10", 5500, 429, "6"},
        {ranking::kInsertRankingPath, "limit upload:203.0.113.7 60", 1, 429, "1"},
        {ranking::kLoadRankingPath, "limit list:203.0.113.7 120", 60'000, 429, "60"},
        {ranking::kLoadRankingPath, "limit list:2001:0db8:0000:0001::/64 120", 0, 200, ""},
    };
    for (const auto& c : cases) {
        RecordingStore store;
        store.waitMs = c.waitMs;
        ranking::RankingService service(store, {});
        // Turns the counting on with the default limits, the 10, 60 and 120 of the table. The
        // tests above leave this out and so see no "limit" calls.
        service.setRateLimits({});
        ranking::Request request{"POST", c.path, "UserName=kim1&UserScore=5"};
        request.clientAddress = std::string(c.bucket).find("2001") != std::string::npos ? "2001:db8:0:1::77" : "203.0.113.7";
        ranking::Reply reply = service.handleRequest(request);
        EXPECT_EQ(reply.status, c.status) << c.bucket;
        // Ends the test when nothing was recorded, as front() on an empty vector is undefined.
        ASSERT_FALSE(store.calls.empty());
        // The limit has to be the first call, so that a client over it costs the store nothing
        // more.
        EXPECT_EQ(store.calls.front(), c.bucket);
        if (c.status == 429) {
            EXPECT_EQ(store.calls.size(), 1u) << "a refused request reaches nothing else";
            EXPECT_EQ(reply.headers, (std::vector<std::pair<std::string, std::string>>{{"Retry-After", c.retryAfter}}));
            // The text stops at "second", so it is found whether or not a plural "s" follows.
            EXPECT_NE(reply.body.find("try again in " + c.retryAfter + " second"), std::string::npos) << reply.body;
        }
    }
}

TEST(MaintenanceMessage, IsOneLineTheGameCanShow) {
    const std::string korean = "\xEC\x84\x9C\xEB\xB2\x84";  // two 3-byte characters
    struct Case {
        std::string text;
        std::string shown;
    };
    // The limit is 255 bytes, not characters. After 254 bytes only one byte of the first Korean
    // character would fit, so it goes; after 252 it fits exactly and the second one goes. Line
    // breaks turn into blanks one by one, hence two blanks for "\r\n", and blanks at either end
    // are dropped, so a text of nothing else becomes empty.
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
