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
#include <vector>

namespace bench {

class CoreSplit {
public:
    CoreSplit() {
        cpu_set_t allowed;
        CPU_ZERO(&servers_);
        CPU_ZERO(&client_);
        if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
        std::vector<int> cores;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &allowed)) cores.push_back(cpu);
        }
        int forClient = clientCoresAsked(static_cast<int>(cores.size()));
        servers_ = allowed;
        client_ = allowed;
        serverCount_ = static_cast<int>(cores.size());
        if (forClient <= 0 || forClient >= static_cast<int>(cores.size())) return;
        CPU_ZERO(&servers_);
        CPU_ZERO(&client_);
        for (std::size_t i = 0; i < cores.size(); ++i) {
            CPU_SET(cores[i], i < cores.size() - static_cast<std::size_t>(forClient) ? &servers_ : &client_);
        }
        serverCount_ = static_cast<int>(cores.size()) - forClient;
        clientCount_ = forClient;
    }

    // How many cores each server may use (all of them when nothing was split).
    int serverCores() const { return std::max(1, serverCount_); }
    // How many cores the client has to itself (0 when it shares all of them).
    int clientCores() const { return clientCount_; }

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
    int serverCount_ = 1;
    int clientCount_ = 0;
};

}  // namespace bench
