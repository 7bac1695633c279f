// The ranking's storage, behind a small interface so another backend (a database
// server, a sorted-set cache) can replace the SQLite file without touching the
// request handling. Names reaching a store are already checked (ranking/PlayerName.h).
//
// Order of the ranking: higher score first; on equal scores, whoever reached the
// score first. Every implementation must be safe to call from many threads at once
// and must only return from a write once the write is durable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ranking {

struct RankedPlayer {
    std::string name;
    std::int64_t score = 0;
};

enum class RegisterResult { Registered, NameTaken, StoreError };
enum class SubmitResult { Raised, Kept, UnknownName, StoreError };

class RankingStore {
public:
    virtual ~RankingStore() = default;

    // Claims a free name for a new player, with a best score of 0.
    virtual RegisterResult registerName(const std::string& name) = 0;
    // Keeps the higher of the stored best and `score`; a raise records when it happened.
    virtual SubmitResult submitScore(const std::string& name, std::int64_t score) = 0;
    // The first `limit` players in ranking order; nothing when the store failed.
    virtual std::optional<std::vector<RankedPlayer>> topScores(int limit) = 0;
    // The 1-based place of the name in ranking order, 0 for a name nobody holds;
    // nothing when the store failed.
    virtual std::optional<int> rankOf(const std::string& name) = 0;

    // True when topScores and rankOf never wait (they read memory, not a disk or a
    // network): the HTTP front then answers the list on its socket threads.
    virtual bool readsFromMemory() const { return false; }
};

}  // namespace ranking
