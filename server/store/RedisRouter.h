// Sends the board's commands to the Redis server that holds the board, over a pool of
// connections shared by the request threads.
//
// On one server that is simply the server. On a Redis Cluster the board's keys share
// one hash slot; the router learns the slot's master with CLUSTER SLOTS from the nodes
// it was given (and every node it has seen since), follows MOVED (and re-reads the
// map) and ASK (ASKING on the target for one command), and after a lost connection or
// a failover in progress ("CLUSTERDOWN", "TRYAGAIN", a refused connection) waits a
// little and tries again, until the call's deadline. A call that cannot finish in time
// fails; it never reports an outcome it did not see.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/store/RedisConnection.h"
#include "server/store/StoreAddress.h"

namespace ranking {

using StoreLog = std::function<void(const std::string& line)>;

// True for error replies that mean "not now": the cluster is failing over or
// resharding, or the server is still loading its data. A call tries again.
bool isPassingRedisError(const std::string& error);

// The hash slot of a key (the part inside {braces}, when there is one).
int redisClusterSlot(const std::string& key);

struct RedisTimeouts {
    std::chrono::milliseconds connect{1000};
    std::chrono::milliseconds command{3000};   // a reply (WAIT included) must come within this
    std::chrono::milliseconds call{8000};      // a whole call, retries included
};

class RedisRouter {
public:
    // `slotKey` is any key of the board (they all share its slot).
    RedisRouter(RedisAddress address, const std::string& slotKey, RedisTimeouts timeouts, StoreLog log);

    // What to do on a connection to the board's master. With `asking` set the command
    // must be preceded by ASKING (pipelined with it). A reply with `transport` set and no
    // reply is retried like a lost connection.
    using Work = std::function<RedisResult(RedisConnection& connection, bool asking)>;

    // Runs `work` until it gets a final reply (a value or a lasting error) or the
    // deadline passes (then the last transport error or error reply is returned).
    RedisResult run(const Work& work);

    // Finds the board's master (cluster) and checks that it answers; false with the reason.
    bool connect(std::string& error);
    std::string masterAddress();

private:
    class Lease;

    std::unique_ptr<RedisConnection> take(const std::string& address, std::string& error);
    void giveBack(std::unique_ptr<RedisConnection> connection);
    void forget(const std::string& address);
    // Reads the slot map from any node it knows; false when none answered with the slot.
    bool refreshSlotMap(std::string& error);
    void setMaster(const std::string& address);

    RedisAddress address_;
    int slot_;
    RedisTimeouts timeouts_;
    StoreLog log_;

    std::mutex mapMutex_;            // master_ and knownNodes_
    std::string master_;             // "host:port"; empty until known
    std::vector<std::string> knownNodes_;
    std::mutex refreshMutex_;        // one map refresh at a time
    std::chrono::steady_clock::time_point lastRefresh_{};

    std::mutex poolMutex_;
    std::map<std::string, std::vector<std::unique_ptr<RedisConnection>>> idle_;
};

}  // namespace ranking
