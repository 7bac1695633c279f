// Where a request is answered: what the store tells at once is a reply ready on the
// socket thread, what it tells later completes the answer then (from any thread), and
// a store whose calls wait has the whole request run on the handler threads.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "server/RankingService.h"

namespace {

using ranking::RankingStore;

// A store that reads from memory and holds every write until the test lets it complete,
// as a group commit does (unless told its calls wait); a name "taken1" is known taken at once, and a score of 1 raises
// nothing, without a write.
class HeldWritesStore : public RankingStore {
public:
    StartCalls startCallsHere() const override { return calls; }
    StartCalls calls = StartCalls::AnyThread;

    using RankingStore::registerName;
    ranking::RegisterResult registerName(const std::string&, const std::string&) override {
        return ranking::RegisterResult::Registered;
    }
    ranking::SubmitResult submitScore(const std::string&, std::int64_t) override { return ranking::SubmitResult::Raised; }
    ranking::ProvenResult submitProvenScore(const ranking::ProvenScore&) override { return ranking::ProvenResult::Raised; }
    std::optional<std::vector<ranking::RankedPlayer>> topScores(int) override {
        return std::vector<ranking::RankedPlayer>{{"kim1", 2048}};
    }
    std::optional<int> rankOf(const std::string& name) override { return name == "kim1" ? 1 : 0; }
    std::optional<std::int64_t> takeRequestToken(const std::string&, int) override { return waitMs; }
    std::int64_t waitMs = 0;

    // Where its calls wait, they are the blocking ones.
    void startRegistration(const std::string& name, const std::string& keyHash, Registered then) override {
        if (calls == StartCalls::Wait) return RankingStore::startRegistration(name, keyHash, std::move(then));
        if (name == "taken1") return then(ranking::RegisterResult::NameTaken);
        held.push_back([then] { then(ranking::RegisterResult::Registered); });
    }
    void startSubmission(const std::string& name, std::int64_t score, Submitted then) override {
        if (calls == StartCalls::Wait) return RankingStore::startSubmission(name, score, std::move(then));
        if (score == 1) return then(ranking::SubmitResult::Kept);
        held.push_back([then] { then(ranking::SubmitResult::Raised); });
    }
    // Completes the held writes on another thread, as the commit's thread does.
    void completeHeld() {
        std::vector<std::function<void()>> writes = std::move(held);
        std::thread commit([&writes] {
            for (auto& write : writes) write();
        });
        commit.join();
    }
    std::vector<std::function<void()>> held;
};

enum class Form { Ready, CompletesLater, OnAHandlerThread };

TEST(AnswerForm, WhatTheStoreTellsAtOnceIsReadyAndAWriteCompletesWhenDurable) {
    struct Case {
        const char* what;
        RankingStore::StartCalls calls;
        std::string path;
        std::string body;
        std::int64_t waitMs;
        Form form;
        int status;
        std::string reply;
    };
    using Calls = RankingStore::StartCalls;
    const std::vector<Case> cases = {
        {"the list", Calls::AnyThread, ranking::kLoadRankingPath, "UserName=kim1", 0, Form::Ready, 200, "kim1 2048\n1"},
        {"the list for no name", Calls::AnyThread, ranking::kLoadRankingPath, "UserName=k'1", 0, Form::Ready, 200,
         "kim1 2048\n0"},
        {"a taken name", Calls::AnyThread, ranking::kNameCheckPath, "UserName=taken1", 0, Form::Ready, 200, "fail"},
        {"an upload that raises nothing", Calls::AnyThread, ranking::kInsertRankingPath, "UserName=kim1&UserScore=1", 0,
         Form::Ready, 200, "ok"},
        {"a refused form", Calls::AnyThread, ranking::kInsertRankingPath, "UserName=kim1", 0, Form::Ready, 200,
         "refused"},
        {"a client beyond its limit", Calls::AnyThread, ranking::kNameCheckPath, "UserName=lee1", 3000, Form::Ready, 429,
         "Too many requests. Please try again in 3 seconds."},
        {"a list beyond its limit", Calls::AnyThread, ranking::kLoadRankingPath, "UserName=kim1", 1000, Form::Ready, 429,
         "Too many requests. Please try again in 1 second."},
        {"a free name", Calls::AnyThread, ranking::kNameCheckPath, "UserName=lee1", 0, Form::CompletesLater, 200,
         "success"},
        {"a raise", Calls::AnyThread, ranking::kInsertRankingPath, "UserName=kim1&UserScore=50", 0,
         Form::CompletesLater, 200, "ok"},
        {"the list from a store whose calls wait", Calls::Wait, ranking::kLoadRankingPath, "UserName=kim1", 0,
         Form::OnAHandlerThread, 200, "kim1 2048\n1"},
        {"a raise to a store whose calls wait", Calls::Wait, ranking::kInsertRankingPath, "UserName=kim1&UserScore=50",
         0, Form::OnAHandlerThread, 200, "ok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HeldWritesStore store;
        store.calls = c.calls;
        store.waitMs = c.waitMs;
        ranking::RankingService service(store, {});
        service.setRateLimits({});
        ranking::Request request{"POST", c.path, c.body};
        request.clientAddress = "203.0.113.7";
        ranking::Answer answer = service.answer(request);
        Form form = answer.ready() ? Form::Ready : answer.completesLater() ? Form::CompletesLater : Form::OnAHandlerThread;
        EXPECT_EQ(form, c.form);

        std::optional<ranking::Reply> reply;
        std::move(answer).start([&reply](ranking::Reply done) { reply = std::move(done); });
        if (c.form == Form::CompletesLater) {
            EXPECT_FALSE(reply) << "answered before the write was durable";
            store.completeHeld();
        }
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status);
        EXPECT_EQ(reply->body, c.reply);
        EXPECT_TRUE(store.held.empty());
    }
}

}  // namespace
