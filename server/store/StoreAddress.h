// Where the ranking is kept, as given with --store: the SQLite file (the default), one
// Redis server, or a Redis Cluster.
//
//   redis://HOST:PORT[/DB][?replicas=N&wait-ms=M]
//   redis-cluster://HOST:PORT,HOST:PORT,...[?replicas=N&wait-ms=M]
//
// `replicas`: how many replicas must hold a write before it is answered (WAIT); 0 on
// one server and 1 on a cluster unless set. `wait-ms`: how long a write waits for them
// (default 1000) before it counts as failed.
#pragma once

#include <string>
#include <vector>

namespace ranking {

struct RedisNodeAddress {
    std::string host;
    int port = 6379;
};

struct RedisAddress {
    bool cluster = false;
    std::vector<RedisNodeAddress> nodes;  // one for a single server; the seeds of a cluster
    int database = 0;                     // single server only
    int replicas = 0;                     // replicas that must hold a write (WAIT)
    int waitMs = 1000;
};

struct ParsedStoreAddress {
    RedisAddress address;
    std::string error;  // empty when the text was a valid address
};

// Reads a redis:// or redis-cluster:// address; anything else is an error.
ParsedStoreAddress parseRedisAddress(const std::string& text);

}  // namespace ranking
