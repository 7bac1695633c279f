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

    // The calls the requests make, answered through a callback instead of returned, for
    // a caller that must not wait (the HTTP front's socket thread). Each tells its
    // outcome once, exactly as its blocking call above would: at once when memory can
    // tell (a read from memory, a taken name, a score that raises nothing), else later
    // from whatever thread completes it (a group commit once the write is durable, the
    // socket thread's event loop once a store across the network replied). By default
    // the blocking call runs here and tells at once: such a store is asked from a thread
    // that may wait (startCallsHere).
    template <class Outcome>
    using Then = std::function<void(Outcome)>;
    using Registered = Then<RegisterResult>;
    using Submitted = Then<SubmitResult>;
    using ProvenSubmitted = Then<ProvenResult>;
    virtual void startStandings(int limit, const std::string& name, Then<std::optional<Standings>> then) {
        then(standings(limit, name));
    }
    virtual void startTopScores(int limit, Then<std::optional<std::vector<RankedPlayer>>> then) {
        then(topScores(limit));
    }
    virtual void startRequestToken(const std::string& bucket, int perMinute, Then<std::optional<std::int64_t>> then) {
        then(takeRequestToken(bucket, perMinute));
    }
    virtual void startBannedPatterns(Then<std::optional<std::vector<std::string>>> then) { then(bannedPatterns()); }
    virtual void startRegistration(const std::string& name, const std::string& keyHash, Registered then) {
        then(registerName(name, keyHash));
    }
    virtual void startSubmission(const std::string& name, std::int64_t score, Submitted then) {
        then(submitScore(name, score));
    }
    virtual void startProvenSubmission(const ProvenScore& proven, ProvenSubmitted then) {
        then(submitProvenScore(proven));
    }

    // How the start calls behave on the calling thread:
    //  - Wait: they run the blocking calls (the defaults above), so the HTTP front asks
    //    them on its handler threads;
    //  - AnyThread: none waits, from any thread (memory and a group commit), so a
    //    proof's replay may go on to the write from the replay's own thread;
    //  - ThisLoop: none waits, but only from this thread, whose event loop carries them
    //    (a store across the network); from any other thread they wait.
    enum class StartCalls { Wait, AnyThread, ThisLoop };
    virtual StartCalls startCallsHere() const { return StartCalls::Wait; }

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
