// How many requests of each kind one client address may make a minute before it is
// answered "429 Too Many Requests" with Retry-After. The defaults are far above what a
// person playing ever sends (a ranking visit is one upload and one list; a game is one
// new deal), so only scripts meet them. 0 switches a limit off.
#pragma once

namespace ranking {

struct RateLimits {
    int registrationsPerMinute = 10;
    int uploadsPerMinute = 60;
    int newGamesPerMinute = 120;
    int listsPerMinute = 120;

    static RateLimits off() { return {0, 0, 0, 0}; }
};

}  // namespace ranking
