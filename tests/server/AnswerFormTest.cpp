// Where a request is answered: what the store tells at once is a reply ready on the
// socket thread, what it tells later completes the answer then (from any thread), and
// a store whose calls wait has the whole request run on the handler threads.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/RankingService.h"
#include "verify/StandInRules.h"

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
    void startProvenSubmission(const ranking::ProvenScore& proven, ProvenSubmitted then) override {
        if (calls != StartCalls::AnyThread) return RankingStore::startProvenSubmission(proven, std::move(then));
        hold([then] { then(ranking::ProvenResult::Raised); });
    }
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
        hold([then] { then(ranking::RegisterResult::Registered); });
    }
    void startSubmission(const std::string& name, std::int64_t score, Submitted then) override {
        if (calls == StartCalls::Wait) return RankingStore::startSubmission(name, score, std::move(then));
        if (score == 1) return then(ranking::SubmitResult::Kept);
        hold([then] { then(ranking::SubmitResult::Raised); });
    }
    // Completes the held writes on another thread, as the commit's thread does.
    void completeHeld() {
        std::vector<std::function<void()>> writes;
        {
            std::lock_guard<std::mutex> lock(heldMutex);
            writes.swap(held);
        }
        std::thread commit([&writes] {
            for (auto& write : writes) write();
        });
        commit.join();
    }
    // Held from any thread (a proven write, from the replay's).
    void hold(std::function<void()> write) {
        std::lock_guard<std::mutex> lock(heldMutex);
        held.push_back(std::move(write));
    }
    std::mutex heldMutex;
    std::vector<std::function<void()>> held;
};

enum class Form { Ready, CompletesLater, OnAHandlerThread };

Form formOf(const ranking::Answer& answer) {
    return answer.ready() ? Form::Ready : answer.completesLater() ? Form::CompletesLater : Form::OnAHandlerThread;
}

// The reply of a started answer; a write held by the store is let go first.
std::optional<ranking::Reply> replyOf(ranking::Answer answer, HeldWritesStore& store) {
    std::optional<ranking::Reply> reply;
    std::mutex mutex;
    std::condition_variable came;
    std::move(answer).start([&](ranking::Reply done) {
        std::lock_guard<std::mutex> lock(mutex);
        reply = std::move(done);
        came.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex);
    // A replay comes back on its own thread, and then the write waits to be let go.
    for (int tries = 0; !reply && tries < 600; ++tries) {
        lock.unlock();
        store.completeHeld();
        lock.lock();
        came.wait_for(lock, std::chrono::milliseconds(50), [&] { return reply.has_value(); });
    }
    return reply;
}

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
        EXPECT_EQ(formOf(answer), c.form);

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

// A proven upload waits for its replay holding no thread only where the store's write
// can follow from the replay's own thread; else the replay and the write wait on a
// handler thread, even where the store's other calls go without waiting.
TEST(AnswerForm, AProvenUploadHoldsNoThreadOnlyWhereItsWriteCanFollowTheReplay) {
    constexpr std::int64_t kNow = 1'766'000'000'000;
    constexpr std::int64_t kMinuteMs = 60'000;
    ranking::TicketSigner tickets(std::string(32, 'k'), 30LL * 24 * 60 * kMinuteMs);
    ranking::ScoreProofChecker proofs(tickets, stand_in::rules(), 2);
    ranking::VerifiedScores verified{&tickets, &proofs, [] { return kNow; }, {}};
    const std::string ticket =
        tickets.sign({stand_in::kSeedTheyKnow, kNow - 10 * kMinuteMs, "0123456789abcdef0123456789abcdef"});
    const std::string upload = "UserName=kim1&UserScore=2048&Proof=" + stand_in::proof(ticket, 2048, 120);
    struct Case {
        const char* what;
        RankingStore::StartCalls calls;
        std::string body;
        Form form;
        std::string reply;
    };
    using Calls = RankingStore::StartCalls;
    const std::vector<Case> cases = {
        {"a group commit", Calls::AnyThread, upload, Form::CompletesLater, "ok"},
        {"a store whose calls go on this thread's loop", Calls::ThisLoop, upload, Form::OnAHandlerThread, "ok"},
        {"a store whose calls wait", Calls::Wait, upload, Form::OnAHandlerThread, "ok"},
        {"no proof, with a group commit", Calls::AnyThread, "UserName=kim1&UserScore=2048", Form::Ready, "refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HeldWritesStore store;
        store.calls = c.calls;
        ranking::RankingService service(store, {});
        service.setVerifiedScores(&verified);
        ranking::Answer answer = service.answer({"POST", ranking::kInsertRankingPath, c.body});
        EXPECT_EQ(formOf(answer), c.form);
        std::optional<ranking::Reply> reply = replyOf(std::move(answer), store);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->body, c.reply);
    }
}

}  // namespace
