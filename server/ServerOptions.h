// The server's settings, all given on the command line (see usageText()).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "server/admin/Maintenance.h"
#include "server/http/RequestLog.h"
#include "server/limits/RateLimits.h"

namespace ranking {

// The number of cores this process may run on (at least 1, at most 256).
int defaultThreads();

// "127.0.0.1:8089", "[::1]:8089": an address and a port (0 to 65535).
struct HostPort {
    std::string host;
    int port = 0;
};
std::optional<HostPort> parseHostPort(const std::string& text);

inline constexpr const char* kDefaultAdminAddress = "127.0.0.1:8089";

struct ServerOptions {
    std::string address = "127.0.0.1";  // loopback unless the operator opens it up
    int port = 8088;                    // the game's default ranking address; 0: any free port
    std::string database = "quarvo_ranking.db";
    std::string store;                  // redis:// or redis-cluster:// (StoreAddress.h); empty: the SQLite file
    int threads = defaultThreads();     // socket threads: the number of cores
    int handlerThreads = 64;            // threads that run writes against the store
    int maxConnections = 20000;         // open connections; more are refused (503)
    int idleTimeoutSeconds = 5;         // a connection that sends nothing is closed
    int requestTimeoutSeconds = 10;     // from a request's first byte to its last
    int drainSeconds = 10;              // on SIGTERM, time for the requests in flight
    std::string tlsCertificate;         // PEM certificate (chain allowed); empty: plain HTTP
    std::string tlsKey;                 // PEM key of that certificate
    int httpRedirectPort = 0;           // plain HTTP answered with a redirect to HTTPS; 0: none
    LogFormat logFormat = LogFormat::Text;
    std::string logFile;                // empty: standard error
    bool logRequests = true;
    MaintenanceSettings maintenance;
    std::string webRoot;                   // the web page's folder; empty: no page
    std::vector<std::string> corsOrigins;  // pages elsewhere allowed to call the scripts
    // The operator's listener (health, metrics, moderation); nothing: none ("none").
    std::optional<HostPort> admin = parseHostPort(kDefaultAdminAddress);
    std::string nameBlocklist;  // patterns refused at registration (NamePatterns.h); empty: none

    // Verified scores: deals handed out with signed tickets, uploads only with a proof.
    bool verifiedScores = false;
    std::string secretFile;                // the ticket secret; empty: beside the database
    int ticketLifetimeDays = 30;           // how long a dealt game can still prove its score
    std::string gameResources;             // the game's images and font for replays; empty: the build's
    int replayThreads = defaultThreads();  // replays of proven scores at once, at a lower priority
    std::vector<std::string> trustedProxies;  // may name the client in X-Forwarded-For
    // Requests a minute per client address; 0: no limit.
    int registrationsPerMinute = RateLimits{}.registrationsPerMinute;
    int uploadsPerMinute = RateLimits{}.uploadsPerMinute;
    int newGamesPerMinute = RateLimits{}.newGamesPerMinute;
    int listsPerMinute = RateLimits{}.listsPerMinute;

    RateLimits rateLimits() const {
        return {registrationsPerMinute, uploadsPerMinute, newGamesPerMinute, listsPerMinute};
    }
    // For load programs, which send from one address what a crowd would.
    void switchOffRateLimits() { registrationsPerMinute = uploadsPerMinute = newGamesPerMinute = listsPerMinute = 0; }
};

struct ParsedOptions {
    ServerOptions options;
    bool showHelp = false;
    std::string error;  // empty when the command line was fine
};

ParsedOptions parseServerOptions(const std::vector<std::string>& arguments);

std::string usageText(const std::string& program);

}  // namespace ranking
