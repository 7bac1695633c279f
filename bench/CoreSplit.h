// The servers under test and the load client on one machine, each on cores of its own.
// A load client that shares its cores with the server it measures steals time slices from
// the server's threads: a reply that waits one slice (a few milliseconds) is what then
// shows in the p99, not the server. Both servers of a comparison get the same cores, and
// the client the rest.
//
// QUARVO_BENCH_CLIENT_CORES=N gives the client N cores (default: a quarter of those this
// process may use, rounded up); 0 shares every core between all of them, as before.
#pragma once

#include <sched.h>

#include <algorithm>
#include <cstdlib>

namespace bench {

class CoreSplit {
public:
    CoreSplit() {
        CPU_ZERO(&servers_);
        CPU_ZERO(&client_);
        if (::sched_getaffinity(0, sizeof servers_, &servers_) != 0) return;
        client_ = servers_;
        int all = CPU_COUNT(&servers_);
        int forClient = clientCoresAsked(all);
        if (forClient <= 0 || forClient >= all) return;
        // The last cores of the set go to the client, the first to the servers.
        CPU_ZERO(&client_);
        for (int cpu = CPU_SETSIZE - 1; CPU_COUNT(&client_) < forClient; --cpu) {
            if (!CPU_ISSET(cpu, &servers_)) continue;
            CPU_CLR(cpu, &servers_);
            CPU_SET(cpu, &client_);
        }
    }

    // How many cores each server may use (all of them when nothing was split).
    int serverCores() const { return std::max(1, CPU_COUNT(&servers_)); }
    // How many cores the client has to itself (0 when it shares all of them).
    int clientCores() const { return CPU_EQUAL(&servers_, &client_) ? 0 : CPU_COUNT(&client_); }

    // The calling thread (and what it starts from now on: threads, child processes)
    // runs on the servers' cores, or on the client's.
    void runOnServerCores() const { ::sched_setaffinity(0, sizeof servers_, &servers_); }
    void runOnClientCores() const { ::sched_setaffinity(0, sizeof client_, &client_); }

private:
    static int clientCoresAsked(int cores) {
        if (const char* asked = std::getenv("QUARVO_BENCH_CLIENT_CORES")) return std::atoi(asked);
        return cores >= 4 ? (cores + 3) / 4 : 0;
    }

    cpu_set_t servers_;
    cpu_set_t client_;
};

}  // namespace bench
