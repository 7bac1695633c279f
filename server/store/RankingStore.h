// The ranking's storage, behind a small interface so another backend (a database
// server, a sorted-set cache) can replace the SQLite file without touching the
// request handling. Names reaching a store are already checked (ranking/PlayerName.h).
//
// Order of the ranking: higher score first; on equal scores, whoever reached the
// score first. Every implementation must be safe to call from many threads at once
// and must only return from a write once the write is durable.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ranking {

class AsyncRankingStore;

struct RankedPlayer {
    std::string name;
    std::int64_t score = 0;
};

// What the list shows: the top of the board and one player's place on it.
struct Standings {
    std::vector<RankedPlayer> top;
    int rank = 0;  // 1-based; 0 for a name nobody holds
};

enum class RegisterResult { Registered, NameTaken, StoreError };
enum class SubmitResult { Raised, Kept, UnknownName, StoreError };
enum class ModerationResult { Done, UnknownName, NameTaken, StoreError };

// A score whose game the server replayed. It is kept only together with the ticket it
// used (an id is never used twice, whoever brings it) and under the name's key, all in
// one write, so no crash can leave a ticket used without its score or the other way
// round.
struct ProvenScore {
    std::string name;
    std::int64_t score = 0;
    std::string keyHash;                 // the hash of the sent name key; empty: none sent
    std::string ticketId;
    std::int64_t ticketExpiresAtMs = 0;  // the used id may be forgotten after this
};
enum class ProvenResult { Raised, Kept, UnknownName, WrongKey, TicketUsed, StoreError };

class RankingStore {
public:
    virtual ~RankingStore() = default;

    // Claims a free name for a new player, with a best score of 0, and keeps the hash
    // of its name key when one came. A name already registered with that same key hash
    // counts as registered again (the same player asking twice).
    virtual RegisterResult registerName(const std::string& name, const std::string& keyHash) = 0;
    RegisterResult registerName(const std::string& name) { return registerName(name, {}); }
    // Keeps the higher of the stored best and `score`; a raise records when it happened.
    virtual SubmitResult submitScore(const std::string& name, std::int64_t score) = 0;
    // As submitScore, for a proven score: nothing changes when the name is unknown, holds
    // another key (or one and none was sent), or the ticket was used before. A name that
    // has no key yet takes the one sent.
    virtual ProvenResult submitProvenScore(const ProvenScore& proven) = 0;
    // The first `limit` players in ranking order; nothing when the store failed.
    virtual std::optional<std::vector<RankedPlayer>> topScores(int limit) = 0;
    // The 1-based place of the name in ranking order, 0 for a name nobody holds;
    // nothing when the store failed.
    virtual std::optional<int> rankOf(const std::string& name) = 0;
    // The first `limit` players and the place of `name`, in one look where the store
    // can (one round trip to a store across the network); nothing when the store failed.
    virtual std::optional<Standings> standings(int limit, const std::string& name) {
        std::optional<std::vector<RankedPlayer>> top = topScores(limit);
        std::optional<int> rank = top ? rankOf(name) : std::nullopt;
        if (!rank) return std::nullopt;
        return Standings{std::move(*top), *rank};
    }

    // Takes one request from the flood-limit bucket `bucket` (kind and client), which
    // holds `perMinute` and refills that many a minute: 0 when the request may go
    // ahead, else the milliseconds until it may; nothing when the store failed.
    virtual std::optional<std::int64_t> takeRequestToken(const std::string& bucket, int perMinute) = 0;

    // True when topScores, rankOf, takeRequestToken and the two calls below never wait
    // (they read memory, not a disk or a network): the HTTP front then answers what they
    // decide on its socket threads.
    virtual bool readsFromMemory() const { return false; }
    // The same store asked without waiting (AsyncRankingStore.h), where the calling
    // thread can: a store across the network, on a thread that runs an event loop (a
    // socket thread). Null: ask the calls above, on a thread that may wait.
    virtual AsyncRankingStore* withoutWaiting() { return nullptr; }
    // What registerName would answer, when memory alone can tell (a name held without a
    // key to compare); nothing when only the write itself can.
    virtual std::optional<RegisterResult> registrationKnownAtOnce(const std::string&, const std::string&) {
        return std::nullopt;
    }
    // What submitScore would answer, when memory alone can tell (an unknown name, a score
    // not above the best); nothing when the score raises the best and must be written.
    virtual std::optional<SubmitResult> submissionKnownAtOnce(const std::string&, std::int64_t) {
        return std::nullopt;
    }

    // The two writes of the game, answered through a callback instead of returned, for a
    // caller that must not wait (the HTTP front's socket thread). A store that can wait
    // without a thread (a group commit) answers later, on another thread, once the write
    // is durable, and says so with writesWithoutWaiting(); by default the blocking call
    // runs here and answers at once.
    using Registered = std::function<void(RegisterResult)>;
    using Submitted = std::function<void(SubmitResult)>;
    virtual void startRegistration(const std::string& name, const std::string& keyHash, Registered answer) {
        answer(registerName(name, keyHash));
    }
    virtual void startSubmission(const std::string& name, std::int64_t score, Submitted answer) {
        answer(submitScore(name, score));
    }
    // The proven score's write, answered the same way.
    using ProvenSubmitted = std::function<void(ProvenResult)>;
    virtual void startProvenSubmission(const ProvenScore& proven, ProvenSubmitted answer) {
        answer(submitProvenScore(proven));
    }
    virtual bool writesWithoutWaiting() const { return false; }

    // The operator's desk. Takes the name off the board and frees it.
    virtual ModerationResult removeName(const std::string&) { return ModerationResult::StoreError; }
    // Gives a player a new name, keeping the best score and the place among equal scores.
    virtual ModerationResult renameName(const std::string&, const std::string&) { return ModerationResult::StoreError; }
    // True when the store answers a read from where it keeps the ranking (the file, the
    // Redis server): the health check.
    virtual bool answersRead() { return topScores(1).has_value(); }
    // Players on the board; nothing when the store failed.
    virtual std::optional<std::int64_t> playerCount() { return std::nullopt; }
    // Name patterns refused at registration (NamePatterns.h), kept with the ranking so
    // every server sharing the store refuses them.
    virtual ModerationResult banPattern(const std::string&) { return ModerationResult::StoreError; }
    virtual std::optional<std::vector<std::string>> bannedPatterns() { return std::vector<std::string>{}; }
    // A consistent copy to the new file `file` while serving; nothing on success, else why not.
    virtual std::optional<std::string> backupTo(const std::string&) {
        return std::string("this store is not backed up through the server; back up Redis itself");
    }
};

}  // namespace ranking
