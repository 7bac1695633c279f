// The ranking on Redis (one server or a Redis Cluster), shared by any number of
// ranking servers.
//
// Keys, all with the hash tag {quarvo} so they share one cluster slot:
//   {quarvo}:board    sorted set: one member per player, scored with the best score
//   {quarvo}:players  hash: name -> claim token (16 hex digits) + the player's board member,
//                     and ":key:NAME" -> the SHA-256 of the name's key (hex)
//   {quarvo}:reach    counter: the order in which scores were reached
//   {quarvo}:ticket:ID  string: a used ticket (claim token, outcome, name), kept
//                       until the ticket has expired (while the board's slot moves
//                       to another master, a proven upload waits like any write, and
//                       fails when the move takes longer than a call may)
//   {quarvo}:limit:KIND:CLIENT  hash: a flood-limit bucket, gone once it is full again
//
// Tie order: a board member is the 15-digit number (999999999999999 - reach order)
// followed by the name. Redis orders equal scores by member bytes, and the fixed-width
// inverted number makes that exactly "who reached the score first ranks higher"; the
// name after it never decides anything because the reach orders are unique. The score
// itself stays an exact integer (up to 1,000,000,000, far inside a double's 2^53).
//
// Every write is one Lua script, so it is atomic. A write is answered only after Redis
// replied (with appendfsync always, after its AOF was synced) and, when replicas are
// required, after WAIT saw them hold it. A write that fails half-way is retried as a
// whole: a raise is idempotent, and a registration recognises its own claim token.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>

#include "server/store/RankingStore.h"
#include "server/store/RedisAsyncRouter.h"
#include "server/store/RedisRouter.h"
#include "server/store/StoreAddress.h"

namespace ranking {

class RedisRankingStore final : public RankingStore {
public:
    // Connects, loads the scripts and checks the persistence settings (warnings go to
    // `log`); nothing when Redis cannot be reached, with the reason in `error`.
    static std::unique_ptr<RedisRankingStore> open(const RedisAddress& address, StoreLog log, std::string& error,
                                                   RedisTimeouts timeouts = {});

    using RankingStore::registerName;
    RegisterResult registerName(const std::string& name, const std::string& keyHash) override;
    SubmitResult submitScore(const std::string& name, std::int64_t score) override;
    ProvenResult submitProvenScore(const ProvenScore& proven) override;
    std::optional<std::int64_t> takeRequestToken(const std::string& bucket, int perMinute) override;
    std::optional<std::vector<RankedPlayer>> topScores(int limit) override;
    std::optional<int> rankOf(const std::string& name) override;
    // One script: the list and the rank in one round trip.
    std::optional<Standings> standings(int limit, const std::string& name) override;
    // Every server sharing this Redis sees these at once: none keeps the board itself.
    ModerationResult removeName(const std::string& name) override;
    ModerationResult renameName(const std::string& name, const std::string& newName) override;
    std::optional<std::int64_t> playerCount() override;
    ModerationResult banPattern(const std::string& pattern) override;
    std::optional<std::vector<std::string>> bannedPatterns() override;

    // On a socket thread (EventLoopThread.h), the calls the requests make are sent on
    // that thread's own connection without waiting; one Redis server only (a cluster's
    // calls keep the blocking router, which follows the board between masters). On any
    // other thread, and for a proven score, they are the blocking calls.
    StartCalls startCallsHere() const override;
    void startStandings(int limit, const std::string& name, Then<std::optional<Standings>> then) override;
    void startTopScores(int limit, Then<std::optional<std::vector<RankedPlayer>>> then) override;
    void startRequestToken(const std::string& bucket, int perMinute, Then<std::optional<std::int64_t>> then) override;
    void startBannedPatterns(Then<std::optional<std::vector<std::string>>> then) override;
    void startRegistration(const std::string& name, const std::string& keyHash, Registered then) override;
    void startSubmission(const std::string& name, std::int64_t score, Submitted then) override;

    // The stored best score of a name, -1 for a name nobody holds; nothing when the
    // store failed. (The game never asks for it; operators and tests do.)
    std::optional<std::int64_t> bestScore(const std::string& name);

    // Use open().
    RedisRankingStore(const RedisAddress& address, StoreLog log, RedisTimeouts timeouts);
    ~RedisRankingStore() override;

private:
    struct Script {
        const char* source;
        std::string sha;
    };

    bool loadScripts(std::string& error);
    void warnAboutDurability();
    // Runs a script on the board's keys; for a write, waits for the replicas too.
    RedisResult runScript(const Script& script, const std::vector<std::string>& arguments, bool write);
    RedisResult runScript(const Script& script, const std::vector<std::string>& keys,
                          const std::vector<std::string>& arguments, bool write);
    // The WAIT that follows a write when replicas must hold it; empty otherwise.
    std::vector<std::string> waitFor(bool write) const;
    // True on a thread whose event loop carries this store's calls.
    bool onOwnLoop() const;
    // What the calling socket thread keeps for this store, made the first time it asks.
    struct ThreadSide;
    ThreadSide& threadSide();
    RedisAsyncRouter& threadRouter(bool write = false);
    // The lists and uploads of one turn of the thread's loop, sent together at its end.
    void queueList(int length, const std::string& name, Then<std::optional<Standings>> then);
    void sendLists(ThreadSide& side);
    void queueUpload(const std::string& name, std::int64_t score, Then<SubmitResult> then);
    void sendUploads(ThreadSide& side);
    void sendWaiting(ThreadSide& side);
    void sendWithoutWaiting(std::vector<std::string> command, RedisAsyncConnection::Callback done);
    void runScriptWithoutWaiting(const Script& script, std::vector<std::string> keys,
                                 std::vector<std::string> arguments, bool write, RedisAsyncConnection::Callback done);
    std::string claimToken();
    ModerationResult moderate(const Script& script, const std::vector<std::string>& arguments);

    RedisAddress address_;
    StoreLog log_;
    RedisRouter router_;
    Script register_;
    Script submit_;
    Script rank_;
    Script best_;
    Script remove_;
    Script rename_;
    Script proven_;
    Script bucket_;
    Script standings_;
    Script places_;
    Script submitBatch_;
    std::mutex tokenMutex_;
    std::mt19937_64 tokens_;
    RedisTimeouts timeouts_;
    std::uint64_t threadKey_;  // what this store keeps on each socket thread
};

}  // namespace ranking
