// The ranking server's metrics, each named here once; the parts that count call these.
#pragma once

#include <cstddef>
#include <string_view>

namespace ranking {

// Why the server refused a client before its request reached the ranking.
enum class Refusal { HeadCap, BodyCap, Deadline, ConnectionCap, RateLimit, Malformed };

// A request the ranking answered: `script` is "name_check", "insert_ranking",
// "load_ranking", "site" or "other" (never a path a client chose).
void countRequest(std::string_view script, int status, double milliseconds);
void countRefusal(Refusal kind);
// One commit of the store: how many writes it held and how long its sync took.
void countCommit(std::size_t writes, double syncMilliseconds);
// A score proof checked by the verified ranking.
void countProof(bool verified);

}  // namespace ranking
