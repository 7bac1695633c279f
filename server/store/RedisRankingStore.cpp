#include "server/store/RedisRankingStore.h"

#include <hiredis/hiredis.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <utility>

#include <boost/asio/post.hpp>

#include "server/EventLoopThread.h"

namespace ranking {

namespace {

const std::vector<std::string> kKeys = {"{quarvo}:players", "{quarvo}:board", "{quarvo}:reach"};
// Beside the board's keys, with the same hash tag, so one cluster slot holds them all.
constexpr const char* kBannedKey = "{quarvo}:banned";
constexpr std::size_t kReachDigits = 15;  // width of the inverted reach order in a member

// The key of a used ticket and of a flood-limit bucket: in the board's slot too.
std::string ticketKey(const std::string& id) { return "{quarvo}:ticket:" + id; }
std::string bucketKey(const std::string& bucket) { return "{quarvo}:limit:" + bucket; }

// A name's key hash is the players hash's field ":key:NAME" (no name holds a colon):
// in a key that always exists, so a registration works while the slot moves.
//
// KEYS: players, board, reach. ARGV: name, claim token, key hash (may be empty), again. 1: registered (also when this very claim registered it on an earlier try, or
// when the name already holds this key hash), 0: the name is taken.
//
// `again` is "1" when the call is a retry: then even an outcome that changes nothing
// writes its entry once more, so that the WAIT after it covers the earlier try's write
// (WAIT waits for the connection's own last write, and a retry may be on another one).
// The same player registering again rewrites its key for the same reason.
constexpr const char* kRegisterScript = R"lua(
local entry = redis.call('HGET', KEYS[1], ARGV[1])
if entry then
  if string.sub(entry, 1, 16) ~= ARGV[2] then
    if ARGV[3] ~= '' and redis.call('HGET', KEYS[1], ':key:' .. ARGV[1]) == ARGV[3] then
      redis.call('HSET', KEYS[1], ':key:' .. ARGV[1], ARGV[3])
      return 1
    end
    return 0
  end
  if ARGV[4] == '1' then redis.call('HSET', KEYS[1], ARGV[1], entry) end
  return 1
end
local reach = redis.call('INCR', KEYS[3])
local member = string.format('%015d', 999999999999999 - reach) .. ARGV[1]
redis.call('HSET', KEYS[1], ARGV[1], ARGV[2] .. member)
redis.call('ZADD', KEYS[2], 0, member)
if ARGV[3] ~= '' then
  redis.call('HSET', KEYS[1], ':key:' .. ARGV[1], ARGV[3])
else
  redis.call('HDEL', KEYS[1], ':key:' .. ARGV[1])
end
return 1
)lua";

// KEYS: players, board, reach, the used ticket. ARGV: name, score, key hash (may
// be empty), claim token, milliseconds the ticket id is kept, again.
// 1: raised, 0: kept, -1: unknown name, -2: another key, -3: the ticket was used.
// The used ticket remembers the claim token and the outcome, so a retry of this very
// upload (its reply lost) gets its own outcome instead of "used".
constexpr const char* kProvenScript = R"lua(
local entry = redis.call('HGET', KEYS[1], ARGV[1])
if not entry then return -1 end
local used = redis.call('GET', KEYS[4])
if used then
  if string.sub(used, 1, 16) ~= ARGV[4] then return -3 end
  if ARGV[6] == '1' then redis.call('SET', KEYS[4], used, 'PX', ARGV[5]) end
  return tonumber(string.sub(used, 17, 17))
end
local stored = redis.call('HGET', KEYS[1], ':key:' .. ARGV[1])
if stored and stored ~= ARGV[3] then return -2 end
if (not stored) and ARGV[3] ~= '' then redis.call('HSET', KEYS[1], ':key:' .. ARGV[1], ARGV[3]) end
local member = string.sub(entry, 17)
local score = tonumber(ARGV[2])
local outcome = 0
if score > tonumber(redis.call('ZSCORE', KEYS[2], member)) then
  local reach = redis.call('INCR', KEYS[3])
  local raised = string.format('%015d', 999999999999999 - reach) .. ARGV[1]
  redis.call('ZREM', KEYS[2], member)
  redis.call('ZADD', KEYS[2], score, raised)
  redis.call('HSET', KEYS[1], ARGV[1], string.sub(entry, 1, 16) .. raised)
  outcome = 1
end
redis.call('SET', KEYS[4], ARGV[4] .. outcome .. ARGV[1], 'PX', ARGV[5])
return outcome
)lua";

// KEYS: the bucket. ARGV: requests a minute. 0: go ahead, else milliseconds to wait.
// The time is Redis's own, so every ranking server on it counts with one clock.
constexpr const char* kBucketScript = R"lua(
local now = redis.call('TIME')
local ms = tonumber(now[1]) * 1000 + math.floor(tonumber(now[2]) / 1000)
local capacity = tonumber(ARGV[1])
local perMs = capacity / 60000
local saved = redis.call('HMGET', KEYS[1], 't', 's')
local tokens = tonumber(saved[1]) or capacity
local stamp = tonumber(saved[2]) or ms
if ms > stamp then tokens = math.min(capacity, tokens + (ms - stamp) * perMs) else ms = stamp end
if tokens < 1 then return math.max(1, math.ceil((1 - tokens) / perMs)) end
tokens = tokens - 1
redis.call('HSET', KEYS[1], 't', tostring(tokens), 's', tostring(ms))
redis.call('PEXPIRE', KEYS[1], math.ceil((capacity - tokens) / perMs) + 1000)
return 0
)lua";

// ARGV: name, score, again. 1: raised, 0: kept (not higher than the best), -1: unknown name.
// A raise gets a new reach order, so it ranks after everyone already at that score.
constexpr const char* kSubmitScript = R"lua(
local entry = redis.call('HGET', KEYS[1], ARGV[1])
if not entry then return -1 end
local member = string.sub(entry, 17)
local score = tonumber(ARGV[2])
if score <= tonumber(redis.call('ZSCORE', KEYS[2], member)) then
  if ARGV[3] == '1' then redis.call('HSET', KEYS[1], ARGV[1], entry) end
  return 0
end
local reach = redis.call('INCR', KEYS[3])
local raised = string.format('%015d', 999999999999999 - reach) .. ARGV[1]
redis.call('ZREM', KEYS[2], member)
redis.call('ZADD', KEYS[2], score, raised)
redis.call('HSET', KEYS[1], ARGV[1], string.sub(entry, 1, 16) .. raised)
return 1
)lua";

// ARGV: name. The 1-based place on the board, 0 for a name nobody holds.
constexpr const char* kRankScript = R"lua(
local entry = redis.call('HGET', KEYS[1], ARGV[1])
if not entry then return 0 end
local place = redis.call('ZREVRANK', KEYS[2], string.sub(entry, 17))
if not place then return 0 end
return place + 1
)lua";

// ARGV: name, list length. The first players of the board (member, score, member,
// score, ...) and then the name's 1-based place (0 for a name nobody holds): the whole
// list in one round trip, and both read at one moment.
constexpr const char* kStandingsScript = R"lua(
local seen = {}
if tonumber(ARGV[2]) > 0 then seen = redis.call('ZREVRANGE', KEYS[2], 0, tonumber(ARGV[2]) - 1, 'WITHSCORES') end
local place = 0
local entry = redis.call('HGET', KEYS[1], ARGV[1])
if entry then
  local rank = redis.call('ZREVRANK', KEYS[2], string.sub(entry, 17))
  if rank then place = rank + 1 end
end
seen[#seen + 1] = place
return seen
)lua";

// KEYS: players, board. ARGV: names. Each name's 1-based place, 0 for a name nobody
// holds: the places of the lists that one socket thread's connections asked for at one
// moment, read in one transaction with the top of the board (see sendLists).
constexpr const char* kPlacesScript = R"lua(
local places = {}
for i = 1, #ARGV do
  local place = 0
  local entry = redis.call('HGET', KEYS[1], ARGV[i])
  if entry then
    local rank = redis.call('ZREVRANK', KEYS[2], string.sub(entry, 17))
    if rank then place = rank + 1 end
  end
  places[i] = place
end
return places
)lua";

// ARGV: name, score, name, score, ..., again. The uploads one socket thread's connections
// sent at one moment, one after the other as the upload script does each: an outcome
// for each (1 raised, 0 kept, -1 unknown name).
constexpr const char* kSubmitBatchScript = R"lua(
local again = ARGV[#ARGV]
local outcomes = {}
for i = 1, #ARGV - 1, 2 do
  local name = ARGV[i]
  local outcome = -1
  local entry = redis.call('HGET', KEYS[1], name)
  if entry then
    local member = string.sub(entry, 17)
    local score = tonumber(ARGV[i + 1])
    if score <= tonumber(redis.call('ZSCORE', KEYS[2], member)) then
      if again == '1' then redis.call('HSET', KEYS[1], name, entry) end
      outcome = 0
    else
      local reach = redis.call('INCR', KEYS[3])
      local raised = string.format('%015d', 999999999999999 - reach) .. name
      redis.call('ZREM', KEYS[2], member)
      redis.call('ZADD', KEYS[2], score, raised)
      redis.call('HSET', KEYS[1], name, string.sub(entry, 1, 16) .. raised)
      outcome = 1
    end
  end
  outcomes[#outcomes + 1] = outcome
end
return outcomes
)lua";

// ARGV: name. The best score as text, -1 for a name nobody holds.
constexpr const char* kBestScript = R"lua(
local entry = redis.call('HGET', KEYS[1], ARGV[1])
if not entry then return '-1' end
return redis.call('ZSCORE', KEYS[2], string.sub(entry, 17)) or '-1'
)lua";

// ARGV: name. 1 when the name was taken off the board and freed, 0 for a name nobody holds.
// Its key goes with it: the next player to register the name brings their own.
constexpr const char* kRemoveScript = R"lua(
local entry = redis.call('HGET', KEYS[1], ARGV[1])
if not entry then return 0 end
redis.call('ZREM', KEYS[2], string.sub(entry, 17))
redis.call('HDEL', KEYS[1], ARGV[1], ':key:' .. ARGV[1])
return 1
)lua";

// ARGV: name, new name. 1 renamed (same score, same reach order, same key), 0 for a name
// nobody holds, 2 when the new name is taken. A key that a removed holder of the new
// name left behind goes; the renamed player's key moves to the new name.
constexpr const char* kRenameScript = R"lua(
local entry = redis.call('HGET', KEYS[1], ARGV[1])
if not entry then return 0 end
if redis.call('HEXISTS', KEYS[1], ARGV[2]) == 1 then return 2 end
local member = string.sub(entry, 17)
local score = redis.call('ZSCORE', KEYS[2], member)
local renamed = string.sub(member, 1, 15) .. ARGV[2]
local key = redis.call('HGET', KEYS[1], ':key:' .. ARGV[1])
redis.call('ZREM', KEYS[2], member)
redis.call('ZADD', KEYS[2], score, renamed)
redis.call('HDEL', KEYS[1], ARGV[1], ':key:' .. ARGV[1], ':key:' .. ARGV[2])
redis.call('HSET', KEYS[1], ARGV[2], string.sub(entry, 1, 16) .. renamed)
if key then redis.call('HSET', KEYS[1], ':key:' .. ARGV[2], key) end
return 1
)lua";

std::vector<std::string> scriptCall(const char* verb, const std::string& script, const std::vector<std::string>& keys,
                                    const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {verb, script, std::to_string(keys.size())};
    command.insert(command.end(), keys.begin(), keys.end());
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

// Sends `command`, after ASKING when the slot is being moved to this node.
RedisResult send(RedisConnection& connection, bool asking, const std::vector<std::string>& command) {
    if (!asking) return connection.command(command);
    auto results = connection.pipeline({{"ASKING"}, command});
    return std::move(results.back());
}

// Sends `command` and then, when `wait` is given, that WAIT for replicas, in one round
// trip (WAIT covers every write the connection sent before it): the command's reply
// and, with a wait, WAIT's.
std::pair<RedisResult, RedisResult> sendAndWait(RedisConnection& connection, bool asking,
                                                const std::vector<std::string>& command,
                                                const std::vector<std::string>& wait) {
    std::vector<std::vector<std::string>> commands;
    if (asking) commands.push_back({"ASKING"});
    commands.push_back(command);
    if (!wait.empty()) commands.push_back(wait);
    auto results = connection.pipeline(commands);
    std::size_t at = asking ? 1 : 0;
    RedisResult waited = wait.empty() ? RedisResult{} : std::move(results.back());
    return {std::move(results[at]), std::move(waited)};
}

std::vector<std::string> topCommand(int limit) {
    return {"ZREVRANGE", kKeys[1], "0", std::to_string(limit - 1), "WITHSCORES"};
}

std::int64_t scoreFrom(const std::string& text) { return static_cast<std::int64_t>(std::strtod(text.c_str(), nullptr)); }

// Players from `pairs` elements of a reply (member, score, member, score, ...).
std::vector<RankedPlayer> playersFrom(const redisReply& reply, std::size_t pairs) {
    std::vector<RankedPlayer> players;
    for (std::size_t i = 0; i + 1 < pairs; i += 2) {
        const redisReply* member = reply.element[i];
        const redisReply* score = reply.element[i + 1];
        if (!member->str || !score->str || member->len <= kReachDigits) continue;
        players.push_back({std::string(member->str + kReachDigits, member->len - kReachDigits), scoreFrom(score->str)});
    }
    return players;
}

std::string configValue(RedisConnection& connection, const std::string& name, std::string& error) {
    RedisResult reply = connection.command({"CONFIG", "GET", name});
    if (!reply.reply || reply.reply->type != REDIS_REPLY_ARRAY || reply.reply->elements < 2) {
        error = reply.failure();
        return {};
    }
    const redisReply* value = reply.reply->element[1];
    return value->str ? std::string(value->str, value->len) : std::string();
}

// "connected_slaves:1" out of INFO replication.
int connectedReplicas(RedisConnection& connection) {
    RedisResult info = connection.command({"INFO", "replication"});
    std::string text = info.text();
    auto at = text.find("connected_slaves:");
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 17);
}

// A write's reply beside WAIT's: the reply when enough replicas hold the write, else a
// failure (the call runs again, safely: see the scripts, or fails).
RedisResult heldByReplicas(RedisResult result, const RedisResult& waited, int replicas, const std::string& address) {
    if (!result.reply || result.isError()) return result;
    if (waited.reply && !waited.isError() && waited.integer() >= replicas) return result;
    std::string why = waited.reply ? (waited.isError() ? waited.text()
                                                       : std::to_string(waited.integer()) + " of " +
                                                             std::to_string(replicas) + " replicas")
                                   : waited.transport;
    return RedisResult{nullptr, address + ": the write reached only " + why};
}

bool isNoScript(const RedisResult& result) { return result.isError() && result.text().rfind("NOSCRIPT", 0) == 0; }

bool isInteger(const RedisResult& result) {
    return result.reply && !result.isError() && result.reply->type == REDIS_REPLY_INTEGER;
}

// What each call makes of its reply, the same with and without waiting.
RegisterResult registeredFrom(const RedisResult& result, const StoreLog& log) {
    if (!isInteger(result)) {
        if (log) log("redis: registering a name failed: " + result.failure());
        return RegisterResult::StoreError;
    }
    return result.integer() == 1 ? RegisterResult::Registered : RegisterResult::NameTaken;
}

SubmitResult submittedFrom(const RedisResult& result, const StoreLog& log) {
    if (!isInteger(result)) {
        if (log) log("redis: a score upload failed: " + result.failure());
        return SubmitResult::StoreError;
    }
    switch (result.integer()) {
        case 1: return SubmitResult::Raised;
        case 0: return SubmitResult::Kept;
        default: return SubmitResult::UnknownName;
    }
}

std::optional<std::int64_t> tokenFrom(const RedisResult& result, const StoreLog& log) {
    if (!isInteger(result)) {
        if (log) log("redis: a flood-limit count failed: " + result.failure());
        return std::nullopt;
    }
    return result.integer();
}

std::optional<std::vector<RankedPlayer>> topFrom(const RedisResult& result, const StoreLog& log) {
    if (!result.reply || result.reply->type != REDIS_REPLY_ARRAY) {
        if (log) log("redis: reading the list failed: " + result.failure());
        return std::nullopt;
    }
    return playersFrom(*result.reply, result.reply->elements);
}

std::optional<Standings> standingsFrom(const RedisResult& result, const StoreLog& log) {
    const redisReply* reply = result.reply.get();
    if (!reply || reply->type != REDIS_REPLY_ARRAY || reply->elements == 0 ||
        reply->element[reply->elements - 1]->type != REDIS_REPLY_INTEGER) {
        if (log) log("redis: reading the list failed: " + result.failure());
        return std::nullopt;
    }
    return Standings{playersFrom(*reply, reply->elements - 1),
                     static_cast<int>(reply->element[reply->elements - 1]->integer)};
}

std::optional<std::vector<std::string>> bansFrom(const RedisResult& result, const StoreLog& log) {
    if (!result.reply || result.reply->type != REDIS_REPLY_ARRAY) {
        if (log) log("redis: reading the bans failed: " + result.failure());
        return std::nullopt;
    }
    std::vector<std::string> patterns;
    for (std::size_t i = 0; i < result.reply->elements; ++i) {
        const redisReply* pattern = result.reply->element[i];
        if (pattern->str) patterns.emplace_back(pattern->str, pattern->len);
    }
    return patterns;
}

}  // namespace

RedisRankingStore::RedisRankingStore(const RedisAddress& address, StoreLog log, RedisTimeouts timeouts)
    : address_(address),
      log_(std::move(log)),
      router_(address, kKeys.front(), timeouts, log_),
      register_{kRegisterScript, {}},
      submit_{kSubmitScript, {}},
      rank_{kRankScript, {}},
      best_{kBestScript, {}},
      remove_{kRemoveScript, {}},
      rename_{kRenameScript, {}},
      proven_{kProvenScript, {}},
      bucket_{kBucketScript, {}},
      standings_{kStandingsScript, {}},
      places_{kPlacesScript, {}},
      submitBatch_{kSubmitBatchScript, {}},
      tokens_(std::random_device{}()),
      timeouts_(timeouts),
      threadKey_(EventLoopThread::newOwnerId()) {}

std::unique_ptr<RedisRankingStore> RedisRankingStore::open(const RedisAddress& address, StoreLog log,
                                                           std::string& error, RedisTimeouts timeouts) {
    // A reply must have time to come after WAIT gave up on the replicas.
    timeouts.command = std::max(timeouts.command, std::chrono::milliseconds(address.waitMs + 1000));
    auto store = std::make_unique<RedisRankingStore>(address, std::move(log), timeouts);
    if (!store->router_.connect(error) || !store->loadScripts(error)) return nullptr;
    store->warnAboutDurability();
    return store;
}

bool RedisRankingStore::loadScripts(std::string& error) {
    for (Script* script : {&register_, &submit_, &rank_, &best_, &remove_, &rename_, &proven_, &bucket_, &standings_,
                            &places_, &submitBatch_}) {
        RedisResult loaded = router_.run([&](RedisConnection& connection, bool asking) {
            return send(connection, asking, {"SCRIPT", "LOAD", script->source});
        });
        if (!loaded.reply || loaded.isError()) {
            error = "cannot load the ranking scripts: " + loaded.failure();
            return false;
        }
        script->sha = loaded.text();
    }
    return true;
}

// Redis answers a write once it is in memory; only the settings below make it last.
void RedisRankingStore::warnAboutDurability() {
    if (!log_) return;
    std::string master = router_.masterAddress();
    router_.run([&](RedisConnection& connection, bool) {
        std::string error;
        std::string appendonly = configValue(connection, "appendonly", error);
        std::string appendfsync = configValue(connection, "appendfsync", error);
        if (!error.empty()) {
            log_("warning: cannot read the persistence settings of Redis at " + master + " (" + error +
                 "); it needs appendonly yes and appendfsync always, or answered writes can be lost");
        } else if (appendonly != "yes") {
            std::string save = configValue(connection, "save", error);
            log_("warning: Redis at " + master + " has appendonly " + appendonly +
                 (save.empty() ? " and no snapshots" : " (snapshots only: \"" + save + "\")") +
                 ": answered writes can be lost when it stops; set appendonly yes and appendfsync always");
        } else if (appendfsync != "always") {
            log_("warning: Redis at " + master + " has appendfsync " + appendfsync +
                 ": the last second of answered writes can be lost; set appendfsync always");
        }
        int replicas = connectedReplicas(connection);
        if (address_.replicas > 0 && replicas >= 0 && replicas < address_.replicas) {
            log_("warning: Redis at " + master + " has " + std::to_string(replicas) + " replica(s) connected; writes wait for " +
                 std::to_string(address_.replicas) + " and fail until enough are back");
        }
        return connection.command({"PING"});  // any reply ends the call: checked once
    });
}

std::string RedisRankingStore::claimToken() {
    std::lock_guard<std::mutex> lock(tokenMutex_);
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(tokens_()));
    return text;
}

RedisResult RedisRankingStore::runScript(const Script& script, const std::vector<std::string>& arguments,
                                         bool write) {
    return runScript(script, kKeys, arguments, write);
}

RedisResult RedisRankingStore::runScript(const Script& script, const std::vector<std::string>& keys,
                                         const std::vector<std::string>& arguments, bool write) {
    std::vector<std::string> wait = waitFor(write);
    int attempts = 0;
    return router_.run([&](RedisConnection& connection, bool asking) {
        std::vector<std::string> sent = arguments;
        if (write) sent.push_back(++attempts > 1 ? "1" : "0");
        auto [result, waited] = sendAndWait(connection, asking, scriptCall("EVALSHA", script.sha, keys, sent), wait);
        if (isNoScript(result)) {
            // A server that never saw the script (a new master after a failover, a restart).
            std::tie(result, waited) = sendAndWait(connection, asking, scriptCall("EVAL", script.source, keys, sent), wait);
        }
        if (wait.empty()) return std::move(result);
        return heldByReplicas(std::move(result), waited, address_.replicas, connection.address());
    });
}

std::vector<std::string> RedisRankingStore::waitFor(bool write) const {
    if (!write || address_.replicas <= 0) return {};
    return {"WAIT", std::to_string(address_.replicas), std::to_string(address_.waitMs)};
}

RegisterResult RedisRankingStore::registerName(const std::string& name, const std::string& keyHash) {
    return registeredFrom(runScript(register_, {name, claimToken(), keyHash}, true), log_);
}

SubmitResult RedisRankingStore::submitScore(const std::string& name, std::int64_t score) {
    return submittedFrom(runScript(submit_, {name, std::to_string(score)}, true), log_);
}

ProvenResult RedisRankingStore::submitProvenScore(const ProvenScore& proven) {
    auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch()).count();
    // Kept as long as the ticket could still be brought, and a minute more for clocks
    // that disagree.
    std::int64_t keepMs = std::max<std::int64_t>(60'000, proven.ticketExpiresAtMs - now + 60'000);
    std::vector<std::string> keys = kKeys;
    keys.push_back(ticketKey(proven.ticketId));
    RedisResult result = runScript(
        proven_, keys, {proven.name, std::to_string(proven.score), proven.keyHash, claimToken(), std::to_string(keepMs)},
        true);
    if (!result.reply || result.isError() || result.reply->type != REDIS_REPLY_INTEGER) {
        if (log_) log_("redis: a proven score upload failed: " + result.failure());
        return ProvenResult::StoreError;
    }
    switch (result.integer()) {
        case 1: return ProvenResult::Raised;
        case 0: return ProvenResult::Kept;
        case -1: return ProvenResult::UnknownName;
        case -2: return ProvenResult::WrongKey;
        default: return ProvenResult::TicketUsed;
    }
}

// A bucket is worth no WAIT for replicas: after a failover a client at most gets a
// fresh allowance.
std::optional<std::int64_t> RedisRankingStore::takeRequestToken(const std::string& bucket, int perMinute) {
    return tokenFrom(runScript(bucket_, {bucketKey(bucket)}, {std::to_string(perMinute)}, false), log_);
}

std::optional<std::vector<RankedPlayer>> RedisRankingStore::topScores(int limit) {
    if (limit <= 0) return std::vector<RankedPlayer>{};
    RedisResult result = router_.run([&](RedisConnection& connection, bool asking) {
        return send(connection, asking, topCommand(limit));
    });
    return topFrom(result, log_);
}

std::optional<Standings> RedisRankingStore::standings(int limit, const std::string& name) {
    return standingsFrom(runScript(standings_, {name, std::to_string(std::max(limit, 0))}, false), log_);
}

std::optional<int> RedisRankingStore::rankOf(const std::string& name) {
    RedisResult result = runScript(rank_, {name}, false);
    if (!result.reply || result.reply->type != REDIS_REPLY_INTEGER) {
        if (log_) log_("redis: reading a rank failed: " + result.failure());
        return std::nullopt;
    }
    return static_cast<int>(result.integer());
}

std::optional<std::int64_t> RedisRankingStore::bestScore(const std::string& name) {
    RedisResult result = runScript(best_, {name}, false);
    if (!result.reply || result.isError() || !result.reply->str) return std::nullopt;
    return scoreFrom(result.text());
}

ModerationResult RedisRankingStore::moderate(const Script& script, const std::vector<std::string>& arguments) {
    RedisResult result = runScript(script, arguments, true);
    if (!result.reply || result.isError() || result.reply->type != REDIS_REPLY_INTEGER) {
        if (log_) log_("redis: a moderation failed: " + result.failure());
        return ModerationResult::StoreError;
    }
    switch (result.integer()) {
        case 1: return ModerationResult::Done;
        case 2: return ModerationResult::NameTaken;
        default: return ModerationResult::UnknownName;
    }
}

ModerationResult RedisRankingStore::removeName(const std::string& name) { return moderate(remove_, {name}); }

ModerationResult RedisRankingStore::renameName(const std::string& name, const std::string& newName) {
    return moderate(rename_, {name, newName});
}

ModerationResult RedisRankingStore::banPattern(const std::string& pattern) {
    RedisResult result = router_.run([&](RedisConnection& connection, bool asking) {
        return send(connection, asking, {"SADD", kBannedKey, pattern});
    });
    if (!result.reply || result.reply->type != REDIS_REPLY_INTEGER) {
        if (log_) log_("redis: a ban failed: " + result.failure());
        return ModerationResult::StoreError;
    }
    return ModerationResult::Done;
}

std::optional<std::vector<std::string>> RedisRankingStore::bannedPatterns() {
    RedisResult result = router_.run([&](RedisConnection& connection, bool asking) {
        return send(connection, asking, {"SMEMBERS", kBannedKey});
    });
    return bansFrom(result, log_);
}

std::optional<std::int64_t> RedisRankingStore::playerCount() {
    RedisResult result = router_.run([&](RedisConnection& connection, bool asking) {
        return send(connection, asking, {"ZCARD", kKeys[1]});
    });
    if (!result.reply || result.reply->type != REDIS_REPLY_INTEGER) return std::nullopt;
    return result.integer();
}

}  // namespace ranking

// ---- Without waiting: the same scripts from the calling socket thread's own connection.

namespace ranking {

namespace {

using Callback = RedisAsyncConnection::Callback;

// Sends `command` and then, when `wait` is given, that WAIT for replicas, together:
// `done` gets the command's reply and, with a wait, WAIT's.
void sendAndWaitWithoutWaiting(const std::shared_ptr<RedisAsyncConnection>& connection,
                               std::vector<std::string> command, const std::vector<std::string>& wait,
                               std::function<void(RedisResult, RedisResult)> done) {
    std::vector<std::vector<std::string>> commands;
    commands.push_back(std::move(command));
    if (!wait.empty()) commands.push_back(wait);
    connection->pipeline(std::move(commands), [done = std::move(done)](std::vector<RedisResult> results) {
        RedisResult waited = results.size() > 1 ? std::move(results[1]) : RedisResult{};
        done(std::move(results[0]), std::move(waited));
    });
}

}  // namespace

// At most this many lists or uploads share one script call, so that none holds Redis long.
constexpr std::size_t kMostInOneCall = 64;

namespace {

// One more call for this turn of the loop: the first of a turn sends them all at its end,
// and a full call goes at once.
template <typename Entry, typename Send>
void addToTurn(boost::asio::io_context& loop, std::vector<Entry>& waiting, Entry entry, Send send) {
    waiting.push_back(std::move(entry));
    if (waiting.size() >= kMostInOneCall) return send();
    if (waiting.size() == 1) boost::asio::post(loop, send);
}

// The calls that waited, taken out for their replies.
template <typename Entry>
std::shared_ptr<std::vector<Entry>> takeWaiting(std::vector<Entry>& waiting) {
    auto taken = std::make_shared<std::vector<Entry>>(std::move(waiting));
    waiting.clear();
    return taken;
}

// A reply of one integer for each of `count` calls.
bool integersFor(const redisReply* reply, std::size_t count) {
    if (!reply || reply->type != REDIS_REPLY_ARRAY || reply->elements != count) return false;
    for (std::size_t i = 0; i < count; ++i) {
        if (reply->element[i]->type != REDIS_REPLY_INTEGER) return false;
    }
    return true;
}

}  // namespace

// What one socket thread keeps for this store: its router, and the lists and uploads
// its connections asked for in the current turn of its event loop. Those go to Redis
// together at the end of the turn, as one script call each, so a crowd of requests
// costs Redis one script's start and one read of the top of the board, not one each.
struct RedisRankingStore::ThreadSide {
    ThreadSide(boost::asio::io_context& loop, const RedisAsyncConnection::Settings& settings, RedisTimeouts timeouts,
               bool writesWait)
        : loop(loop), router(loop, settings, timeouts) {
        if (writesWait) writes = std::make_unique<RedisAsyncRouter>(loop, settings, timeouts);
    }

    struct List {
        std::string name;
        Then<std::optional<Standings>> then;
    };
    struct Upload {
        std::string name;
        std::int64_t score;
        Then<SubmitResult> then;
    };

    boost::asio::io_context& loop;
    RedisAsyncRouter router;
    // When writes wait for replicas, a connection of their own: a WAIT holds up the
    // commands behind it on its connection, and a list need not wait for replicas.
    std::unique_ptr<RedisAsyncRouter> writes;
    std::vector<List> lists;
    int listLength = 0;
    std::vector<Upload> uploads;
};

RedisRankingStore::~RedisRankingStore() = default;

bool RedisRankingStore::onOwnLoop() const {
    // A cluster's board may move between masters: its calls keep the blocking router.
    return !address_.cluster && EventLoopThread::current();
}

RankingStore::StartCalls RedisRankingStore::startCallsHere() const {
    return onOwnLoop() ? StartCalls::ThisLoop : StartCalls::Wait;
}

void RedisRankingStore::startStandings(int limit, const std::string& name, Then<std::optional<Standings>> then) {
    if (!onOwnLoop()) return RankingStore::startStandings(limit, name, std::move(then));
    queueList(std::max(limit, 0), name, std::move(then));
}

void RedisRankingStore::startTopScores(int limit, Then<std::optional<std::vector<RankedPlayer>>> then) {
    if (!onOwnLoop()) return RankingStore::startTopScores(limit, std::move(then));
    if (limit <= 0) return then(std::vector<RankedPlayer>{});
    sendWithoutWaiting(topCommand(limit), [log = log_, then = std::move(then)](RedisResult result) {
        then(topFrom(result, log));
    });
}

void RedisRankingStore::startRegistration(const std::string& name, const std::string& keyHash, Registered then) {
    if (!onOwnLoop()) return RankingStore::startRegistration(name, keyHash, std::move(then));
    runScriptWithoutWaiting(register_, kKeys, {name, claimToken(), keyHash}, true,
                            [log = log_, then = std::move(then)](RedisResult result) {
                                then(registeredFrom(result, log));
                            });
}

void RedisRankingStore::startSubmission(const std::string& name, std::int64_t score, Submitted then) {
    if (!onOwnLoop()) return RankingStore::startSubmission(name, score, std::move(then));
    queueUpload(name, score, std::move(then));
}

void RedisRankingStore::startRequestToken(const std::string& bucket, int perMinute,
                                          Then<std::optional<std::int64_t>> then) {
    if (!onOwnLoop()) return RankingStore::startRequestToken(bucket, perMinute, std::move(then));
    runScriptWithoutWaiting(bucket_, {bucketKey(bucket)}, {std::to_string(perMinute)}, false,
                            [log = log_, then = std::move(then)](RedisResult result) {
                                then(tokenFrom(result, log));
                            });
}

void RedisRankingStore::startBannedPatterns(Then<std::optional<std::vector<std::string>>> then) {
    if (!onOwnLoop()) return RankingStore::startBannedPatterns(std::move(then));
    sendWithoutWaiting({"SMEMBERS", kBannedKey}, [log = log_, then = std::move(then)](RedisResult result) {
        then(bansFrom(result, log));
    });
}

RedisRankingStore::ThreadSide& RedisRankingStore::threadSide() {
    EventLoopThread* thread = EventLoopThread::current();
    return thread->keep<ThreadSide>(threadKey_, [this, thread] {
        const RedisNodeAddress& node = address_.nodes.front();
        RedisAsyncConnection::Settings settings;
        settings.host = node.host;
        settings.port = node.port;
        settings.database = address_.database;
        return std::make_unique<ThreadSide>(thread->loop(), settings, timeouts_, address_.replicas > 0);
    });
}

RedisAsyncRouter& RedisRankingStore::threadRouter(bool write) {
    ThreadSide& side = threadSide();
    return write && side.writes ? *side.writes : side.router;
}

// Calls reach Redis in the order they were made: a call of another kind first sends
// what waits to go together.
void RedisRankingStore::sendWaiting(ThreadSide& side) {
    sendLists(side);
    sendUploads(side);
}

void RedisRankingStore::queueList(int length, const std::string& name, Then<std::optional<Standings>> then) {
    ThreadSide& side = threadSide();
    sendUploads(side);
    if (!side.lists.empty() && side.listLength != length) sendLists(side);  // another length: a call of its own
    side.listLength = length;
    addToTurn(side.loop, side.lists, ThreadSide::List{name, std::move(then)}, [this, &side] { sendLists(side); });
}

// The top of the board natively (its rows cost Redis far less than through a script)
// and every name's place by one script, in one transaction: the ranks belong to the top
// they come with, as in the single list's script.
void RedisRankingStore::sendLists(ThreadSide& side) {
    if (side.lists.empty()) return;
    auto lists = takeWaiting(side.lists);
    std::vector<std::string> names;
    for (const auto& list : *lists) names.push_back(list.name);
    auto transaction = [length = side.listLength, names = std::move(names)](const char* verb, const std::string& script) {
        std::vector<std::vector<std::string>> commands = {{"MULTI"}};
        if (length > 0) {
            commands.push_back(topCommand(length));
        } else {
            commands.push_back({"ECHO", ""});  // a first reply of its own: no rows
        }
        commands.push_back(scriptCall(verb, script, {kKeys[0], kKeys[1]}, names));
        commands.push_back({"EXEC"});
        return commands;
    };
    auto attempt = [this, transaction](const std::shared_ptr<RedisAsyncConnection>& connection, Callback reply) {
        connection->pipeline(transaction("EVALSHA", places_.sha), [this, transaction, reply,
                                                                   weak = std::weak_ptr<RedisAsyncConnection>(connection)](
                                                                      std::vector<RedisResult> results) {
            RedisResult executed = std::move(results.back());
            const redisReply* both = executed.reply.get();
            bool forgotten = both && both->type == REDIS_REPLY_ARRAY && both->elements == 2 &&
                             both->element[1]->type == REDIS_REPLY_ERROR && both->element[1]->str &&
                             std::string(both->element[1]->str).rfind("NOSCRIPT", 0) == 0;
            auto again = weak.lock();
            if (!forgotten || !again) return reply(std::move(executed));
            // A server that never saw the script (a restart): the script itself, once.
            again->pipeline(transaction("EVAL", places_.source),
                            [reply](std::vector<RedisResult> retried) { reply(std::move(retried.back())); });
        });
    };
    threadRouter().run(std::move(attempt), [lists, log = log_](RedisResult result) {
        const redisReply* both = result.reply.get();
        std::size_t asked = lists->size();
        bool whole =
            both && both->type == REDIS_REPLY_ARRAY && both->elements == 2 && integersFor(both->element[1], asked);
        if (!whole) {
            std::string why = result.failure();
            if (both && both->type == REDIS_REPLY_ARRAY && both->elements == 2 && both->element[1]->str) {
                why = std::string(both->element[1]->str, both->element[1]->len);
            }
            if (log) log("redis: reading the list failed: " + (why.empty() ? std::string("an unexpected reply") : why));
            for (auto& list : *lists) list.then(std::nullopt);
            return;
        }
        const redisReply* rows = both->element[0];
        std::vector<RankedPlayer> top =
            rows->type == REDIS_REPLY_ARRAY ? playersFrom(*rows, rows->elements) : std::vector<RankedPlayer>{};
        for (std::size_t i = 0; i < asked; ++i) {
            (*lists)[i].then(Standings{top, static_cast<int>(both->element[1]->element[i]->integer)});
        }
    });
}

void RedisRankingStore::queueUpload(const std::string& name, std::int64_t score, Then<SubmitResult> then) {
    ThreadSide& side = threadSide();
    sendLists(side);
    addToTurn(side.loop, side.uploads, ThreadSide::Upload{name, score, std::move(then)},
              [this, &side] { sendUploads(side); });
}

// Written as one script call, answered only once Redis replied to it (and, with
// replicas, once WAIT saw them hold it): each upload gets its own outcome.
void RedisRankingStore::sendUploads(ThreadSide& side) {
    if (side.uploads.empty()) return;
    auto uploads = takeWaiting(side.uploads);
    std::vector<std::string> arguments;
    for (const auto& upload : *uploads) {
        arguments.push_back(upload.name);
        arguments.push_back(std::to_string(upload.score));
    }
    runScriptWithoutWaiting(submitBatch_, kKeys, std::move(arguments), true, [uploads, log = log_](RedisResult result) {
        const redisReply* reply = result.reply.get();
        if (!integersFor(reply, uploads->size())) {
            if (log) log("redis: a score upload failed: " + result.failure());
            for (auto& upload : *uploads) upload.then(SubmitResult::StoreError);
            return;
        }
        for (std::size_t i = 0; i < uploads->size(); ++i) {
            long long outcome = reply->element[i]->integer;
            (*uploads)[i].then(outcome == 1 ? SubmitResult::Raised : outcome == 0 ? SubmitResult::Kept : SubmitResult::UnknownName);
        }
    });
}

void RedisRankingStore::sendWithoutWaiting(std::vector<std::string> command, RedisAsyncConnection::Callback done) {
    sendWaiting(threadSide());
    threadRouter().run(
        [command = std::move(command)](const std::shared_ptr<RedisAsyncConnection>& connection, Callback reply) {
            connection->command(command, std::move(reply));
        },
        std::move(done));
}

void RedisRankingStore::runScriptWithoutWaiting(const Script& script, std::vector<std::string> keys,
                                                std::vector<std::string> arguments, bool write,
                                                RedisAsyncConnection::Callback done) {
    sendWaiting(threadSide());
    auto attempts = std::make_shared<int>(0);
    auto attempt = [&script, keys = std::move(keys), arguments = std::move(arguments), write, attempts,
                    wait = waitFor(write), replicas = address_.replicas](
                       const std::shared_ptr<RedisAsyncConnection>& connection, Callback reply) {
        std::vector<std::string> sent = arguments;
        if (write) sent.push_back(++*attempts > 1 ? "1" : "0");
        auto judged = [wait, replicas, address = connection->address(), reply](RedisResult result, RedisResult waited) {
            reply(wait.empty() ? std::move(result) : heldByReplicas(std::move(result), waited, replicas, address));
        };
        sendAndWaitWithoutWaiting(
            connection, scriptCall("EVALSHA", script.sha, keys, sent), wait,
            [&script, keys, sent, wait, judged, weak = std::weak_ptr<RedisAsyncConnection>(connection)](
                RedisResult result, RedisResult waited) {
                auto again = weak.lock();
                if (!isNoScript(result) || !again) return judged(std::move(result), std::move(waited));
                // A server that never saw the script (a restart): the script itself, once.
                sendAndWaitWithoutWaiting(again, scriptCall("EVAL", script.source, keys, sent), wait, judged);
            });
    };
    threadRouter(write).run(std::move(attempt), std::move(done));
}

}  // namespace ranking
