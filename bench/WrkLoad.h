// wrk as the load client of the floor benchmark: kept-alive connections, each sending
// its next request when the last reply came, for a fixed time. The same script and the
// same options go to the ranking server and to nginx, so only the server differs.
#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace bench {

// wrk counts every reply as a request, whatever its status; here only a 2xx or 3xx
// counts as served, in the requests and their rate, and the others (a refusal, a
// failure) are kept apart.
struct WrkResult {
    bool ran = false;
    double requestsPerSecond = 0;  // served
    double p50Ms = 0;
    double p99Ms = 0;
    long long requests = 0;   // served
    long long notServed = 0;  // replies other than 2xx/3xx
    long long errors = 0;     // those, broken connections and time-outs
};

// A script that sends the game's POST to `path` for a fixed round of players (p0000000
// to p0000999 of the benchmark's file), so every reply is read from memory anew, and
// writes its figures on one line at the end.
inline std::string wrkScript(const std::string& path) {
    return R"(local requests = {}
local next = 0
init = function(args)
  for i = 0, 999 do
    local body = string.format("UserName=p%07d&UserScore=0", i)
    requests[#requests + 1] = wrk.format("POST", ")" + path + R"(",
      {["Content-Type"] = "application/x-www-form-urlencoded"}, body)
  end
end
request = function()
  next = next % #requests + 1
  return requests[next]
end
done = function(summary, latency, requests)
  local e = summary.errors
  io.write(string.format("quarvo-bench %d %d %d %d %d %d\n", summary.requests,
    e.connect + e.read + e.write + e.status + e.timeout, summary.duration,
    latency:percentile(50), latency:percentile(99), e.status))
end
)";
}

// Runs wrk against 127.0.0.1:port for `seconds` with `connections` connections on
// `threads` threads.
inline WrkResult runWrk(const std::filesystem::path& folder, int port, const std::string& path, int connections,
                        int threads, int seconds) {
    std::filesystem::create_directories(folder);
    std::string script = (folder / "load.lua").string();
    std::ofstream(script) << wrkScript(path);
    std::ostringstream command;
    command << "wrk -t" << threads << " -c" << connections << " -d" << seconds << "s --timeout 10s -s " << script
            << " http://127.0.0.1:" << port << path << " 2>&1";
    WrkResult result;
    FILE* output = ::popen(command.str().c_str(), "r");
    if (!output) return result;
    char line[512];
    while (std::fgets(line, sizeof line, output)) {
        long long requests = 0, errors = 0, durationUs = 0, p50Us = 0, p99Us = 0, notServed = 0;
        if (std::sscanf(line, "quarvo-bench %lld %lld %lld %lld %lld %lld", &requests, &errors, &durationUs, &p50Us,
                        &p99Us, &notServed) == 6 &&
            durationUs > 0) {
            result.ran = true;
            requests -= std::min(requests, notServed);
            result.requests = requests;
            result.notServed = notServed;
            result.errors = errors;
            result.requestsPerSecond = static_cast<double>(requests) * 1e6 / static_cast<double>(durationUs);
            result.p50Ms = static_cast<double>(p50Us) / 1000.0;
            result.p99Ms = static_cast<double>(p99Us) / 1000.0;
        }
    }
    ::pclose(output);
    return result;
}

}  // namespace bench
