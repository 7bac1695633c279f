/*
 * Each call borrows a connection to the board's current master, runs the caller's work on it and,
 * judging by the reply, returns, follows a redirect, or pauses and tries again. The loop in run
 * drives this: take supplies a pooled or new connection, Lease gives it back or drops it, and
 * refreshSlotMap and setMaster decide which address the next attempt uses. mapMutex_ guards the
 * addresses and poolMutex_ the idle connections; refreshMutex_ is taken before mapMutex_, never
 * while holding it. In a cluster the master stays unknown until a slot map or a redirect names
 * one.
 */
#include "server/store/RedisRouter.h"

#include <hiredis/hiredis.h>

#include <algorithm>
#include <thread>

namespace ranking {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kClusterSlots = 16384;
constexpr std::size_t kMaxIdlePerNode = 64;
constexpr int kMaxRedirectsInARow = 16;
// The pauses of one call double from the first to the longest: 20, 40, 80, 160, 320, then 400 ms
// each time.
constexpr milliseconds kFirstPause{20};
constexpr milliseconds kLongestPause{400};
constexpr milliseconds kRefreshInterval{100};
// Probes for the slot map use these limits instead of the caller's timeouts, so a dead node holds
// up the search for its successor only briefly.
constexpr milliseconds kProbeConnect{300};
constexpr milliseconds kProbeCommand{1000};

// CRC16-CCITT (XMODEM), as Redis Cluster hashes keys into slots.
std::uint16_t crc16(const std::string& bytes) {
    std::uint16_t crc = 0;
    for (unsigned char byte : bytes) {
        // The byte enters at the top of the register, and the polynomial is applied whenever a 1
        // is shifted out. The casts cut the int results back to 16 bits. A check value when
        // changing this: "123456789" gives 0x31C3, which is slot 12739.
        crc = static_cast<std::uint16_t>(crc ^ (byte << 8));
        for (int bit = 0; bit < 8; ++bit) {
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
        }
    }
    return crc;
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }


// "MOVED 3999 127.0.0.1:6381" / "ASK 3999 127.0.0.1:6381" -> "127.0.0.1:6381".
std::string redirectTarget(const std::string& error) {
    auto lastBlank = error.rfind(' ');
    return lastBlank == std::string::npos ? std::string() : error.substr(lastBlank + 1);
}

// Splits at the last colon, so the colons inside an IPv6 host survive: "[::1]:6379" gives host
// "::1" and port 6379. A port that is missing or not a number becomes 0 and is refused by the
// range check.
bool splitAddress(const std::string& address, std::string& host, int& port) {
    auto colon = address.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    host = address.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    port = std::atoi(address.c_str() + colon + 1);
    return port > 0 && port <= 65535;
}

// The inverse of splitAddress. The brackets return around an IPv6 host, so the same node has the
// same text wherever addresses are compared or used as pool keys.
std::string joinAddress(const std::string& host, long long port) {
    bool ipv6 = host.find(':') != std::string::npos;
    return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

}  // namespace

bool isPassingRedisError(const std::string& error) {
    // Matched as prefixes because Redis puts explanatory text after the code.
    for (const char* code : {"TRYAGAIN", "CLUSTERDOWN", "LOADING", "MASTERDOWN", "READONLY", "NOREPLICAS", "BUSY"}) {
        if (startsWith(error, code)) return true;
    }
    return false;
}

int redisClusterSlot(const std::string& key) {
    auto open = key.find('{');
    if (open != std::string::npos) {
        auto close = key.find('}', open + 1);
        // Only the first "{" and the first "}" after it count, and there must be something between
        // them. "{quarvo}:board" hashes just "quarvo", while "a{}{b}" hashes the whole key because
        // its first pair is empty.
        if (close != std::string::npos && close > open + 1) {
            return crc16(key.substr(open + 1, close - open - 1)) % kClusterSlots;
        }
    }
    return crc16(key) % kClusterSlots;
}

// A pooled connection for one call; it goes back to the pool unless it broke.
class RedisRouter::Lease {
public:
    Lease(RedisRouter& router, std::unique_ptr<RedisConnection> connection)
        : router_(router), connection_(std::move(connection)) {}
    ~Lease() {
        if (!connection_) return;
        if (connection_->broken()) {
            // The broken connection itself is not pooled; it closes when this lease's member is
            // destroyed.
            router_.forget(connection_->address());  // its pool mates are likely dead too
        } else {
            router_.giveBack(std::move(connection_));
        }
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    RedisConnection& operator*() { return *connection_; }

private:
    RedisRouter& router_;
    std::unique_ptr<RedisConnection> connection_;
};

RedisRouter::RedisRouter(RedisAddress address, const std::string& slotKey, RedisTimeouts timeouts, StoreLog log)
    : address_(std::move(address)), slot_(redisClusterSlot(slotKey)), timeouts_(timeouts), log_(std::move(log)) {
    for (const auto& node : address_.nodes) knownNodes_.push_back(joinAddress(node.host, node.port));
    // A single server needs no discovery, so its address is fixed here. A cluster's master is left
    // empty, which makes run and refreshSlotMap look it up.
    if (!address_.cluster && !knownNodes_.empty()) master_ = knownNodes_.front();
}

std::string RedisRouter::masterAddress() {
    std::lock_guard<std::mutex> lock(mapMutex_);
    return master_;
}

// Takes mapMutex_ itself, so the caller must not hold it. The address also joins the known nodes,
// so one learned from a redirect can be asked for the slot map later.
void RedisRouter::setMaster(const std::string& address) {
    std::string before;
    {
        std::lock_guard<std::mutex> lock(mapMutex_);
        before = master_;
        master_ = address;
        if (std::find(knownNodes_.begin(), knownNodes_.end(), address) == knownNodes_.end()) {
            knownNodes_.push_back(address);
        }
    }
    // Logged after the lock is released, so a slow log callback does not hold up threads asking
    // for the master. Learning the first master is not a change and is not logged.
    if (before != address && !before.empty() && log_) {
        log_("redis: the ranking board is now served by " + address + " (was " + before + ")");
    }
}

// Returns null with the reason in `error` when no connection can be had. The pool lock covers only
// the lookup; connecting happens outside it, so one slow node does not block calls that could use
// a pooled connection.
std::unique_ptr<RedisConnection> RedisRouter::take(const std::string& address, std::string& error) {
    {
        std::lock_guard<std::mutex> lock(poolMutex_);
        auto& idle = idle_[address];
        if (!idle.empty()) {
            // The most recently returned connection is reused first. It needs no SELECT, having
            // had one before it could enter the pool.
            auto connection = std::move(idle.back());
            idle.pop_back();
            return connection;
        }
    }
    std::string host;
    int port = 0;
    if (!splitAddress(address, host, port)) {
        error = "not a Redis address: " + address;
        return nullptr;
    }
    auto connection = RedisConnection::open(host, port, timeouts_.connect, timeouts_.command, error);
    if (connection && address_.database != 0) {
        RedisResult selected = connection->command({"SELECT", std::to_string(address_.database)});
        if (!selected.reply || selected.isError()) {
            error = address + ": SELECT " + std::to_string(address_.database) + " failed: " + selected.failure();
            return nullptr;
        }
    }
    return connection;
}

void RedisRouter::giveBack(std::unique_ptr<RedisConnection> connection) {
    std::lock_guard<std::mutex> lock(poolMutex_);
    auto& idle = idle_[connection->address()];
    // Above the limit the connection is not stored and closes with the parameter, so a burst of
    // calls does not leave its connections open for good.
    if (idle.size() < kMaxIdlePerNode) idle.push_back(std::move(connection));
}

void RedisRouter::forget(const std::string& address) {
    // Declared before the lock, so it is destroyed after it: the dropped connections close once
    // the pool is free again.
    std::vector<std::unique_ptr<RedisConnection>> dropped;
    std::lock_guard<std::mutex> lock(poolMutex_);
    dropped.swap(idle_[address]);
}

bool RedisRouter::refreshSlotMap(std::string& error) {
    std::lock_guard<std::mutex> refreshing(refreshMutex_);
    // Threads that queued on refreshMutex_ during a failover find the map just read and reuse it
    // instead of each probing the nodes again. Only a successful refresh sets lastRefresh_, so
    // failures are not held back by this.
    if (Clock::now() - lastRefresh_ < kRefreshInterval && !masterAddress().empty()) return true;
    std::vector<std::string> candidates;
    std::string current;
    {
        std::lock_guard<std::mutex> lock(mapMutex_);
        candidates = knownNodes_;
        current = master_;
    }
    // Ask the current master last: it is the one most likely to be down.
    std::stable_partition(candidates.begin(), candidates.end(), [&](const std::string& node) { return node != current; });
    error = "no Redis Cluster node answered";
    // A node's word about itself is taken last: a master that was failed over and has
    // just restarted still believes it owns its slots until the others tell it.
    std::string selfClaim;
    for (const auto& node : candidates) {
        std::string host;
        int port = 0;
        if (!splitAddress(node, host, port)) continue;
        auto connection = RedisConnection::open(host, port, kProbeConnect, kProbeCommand, error);
        if (!connection) continue;
        RedisResult slots = connection->command({"CLUSTER", "SLOTS"});
        if (!slots.reply || slots.reply->type != REDIS_REPLY_ARRAY) {
            error = node + ": CLUSTER SLOTS failed: " + slots.failure();
            continue;
        }
        std::string found;
        std::vector<std::string> seen;
        for (std::size_t i = 0; i < slots.reply->elements; ++i) {
            const redisReply* range = slots.reply->element[i];
            // A range is first slot, last slot, then its nodes with the master first. Fewer than
            // three elements means it names no node.
            if (range->type != REDIS_REPLY_ARRAY || range->elements < 3) continue;
            for (std::size_t n = 2; n < range->elements; ++n) {
                const redisReply* endpoint = range->element[n];
                if (endpoint->type != REDIS_REPLY_ARRAY || endpoint->elements < 2) continue;
                std::string nodeHost(endpoint->element[0]->str ? endpoint->element[0]->str : "");
                if (nodeHost.empty() || nodeHost == "?") nodeHost = host;  // "the address you reached me at"
                std::string address = joinAddress(nodeHost, endpoint->element[1]->integer);
                seen.push_back(address);
                // Both ends of a range belong to it, so slot 5460 is found in 0..5460. Only the
                // entry at index 2 can be the master; the later ones are replicas.
                if (n == 2 && range->element[0]->integer <= slot_ && slot_ <= range->element[1]->integer) {
                    found = address;
                }
            }
        }
        {
            // Replicas are remembered as well, since one of them may be the node to ask after a
            // failover.
            std::lock_guard<std::mutex> lock(mapMutex_);
            for (const auto& address : seen) {
                if (std::find(knownNodes_.begin(), knownNodes_.end(), address) == knownNodes_.end()) {
                    knownNodes_.push_back(address);
                }
            }
        }
        if (found.empty()) {
            error = node + ": no master holds the ranking's slot " + std::to_string(slot_);
            continue;
        }
        // With A as current master and B and C known, B is asked first. If B names itself, that is
        // only kept; if C then names B too, B is accepted at once. The kept claim is used when no
        // node names another.
        if (found == node) {
            if (selfClaim.empty()) selfClaim = found;
            continue;
        }
        setMaster(found);
        lastRefresh_ = Clock::now();
        return true;
    }
    if (selfClaim.empty()) return false;
    setMaster(selfClaim);
    lastRefresh_ = Clock::now();
    return true;
}

bool RedisRouter::connect(std::string& error) {
    if (address_.cluster && !refreshSlotMap(error)) return false;
    // Going through run gives this check the same retries and deadline as any other call. PING
    // touches no key, so the asking flag does not matter.
    RedisResult pong = run([](RedisConnection& connection, bool) { return connection.command({"PING"}); });
    if (!pong.reply || pong.isError()) {
        error = pong.failure();
        return false;
    }
    return true;
}

// The work may run several times, also after an attempt whose reply was lost, so it must be
// repeatable without harm.
RedisResult RedisRouter::run(const Work& work) {
    const auto deadline = Clock::now() + timeouts_.call;
    milliseconds pause = kFirstPause;
    int redirects = 0;
    std::string askTarget;
    RedisResult last;
    while (true) {
        bool asking = !askTarget.empty();
        std::string target = asking ? askTarget : masterAddress();
        // An ASK target serves one attempt only; the attempt after it goes to the master again
        // unless another ASK arrives.
        askTarget.clear();
        std::string error = "the ranking's Redis master is not known yet";
        std::unique_ptr<RedisConnection> connection = target.empty() ? nullptr : take(target, error);
        if (!connection) {
            last = RedisResult{nullptr, error};
        } else {
            // The lease ends with this block, so the connection is back in the pool or dropped
            // before any refresh or pause.
            Lease lease(*this, std::move(connection));
            last = work(*lease, asking);
        }
        if (last.reply && !last.isError()) return last;
        if (last.isError()) {
            std::string text = last.text();
            bool moved = startsWith(text, "MOVED ");
            bool ask = startsWith(text, "ASK ");
            // Redirects are counted over the whole call and followed without a pause. From the
            // 17th on they take the slower path below, so two nodes pointing at each other cannot
            // spin.
            if ((moved || ask) && ++redirects <= kMaxRedirectsInARow) {
                if (moved) setMaster(redirectTarget(text));
                else askTarget = redirectTarget(text);
                continue;
            }
            if (!moved && !ask && !isPassingRedisError(text)) return last;  // a lasting error: retrying cannot help
        }
        if (address_.cluster) refreshSlotMap(error);
        // The coming pause is counted too: no sleep starts that would end at or past the deadline.
        // The check stands between attempts and does not interrupt a running one.
        if (Clock::now() + pause >= deadline) return last;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, kLongestPause);
    }
}

}  // namespace ranking
