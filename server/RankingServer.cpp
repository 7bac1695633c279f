/*
 * Assembles the server from its options and runs its listeners: the public one, and if asked for,
 * one that redirects to HTTPS and one for the admin desk. start() builds the parts in order and
 * gives up at the first that fails, with the reason in the error text. A public request goes from
 * the front to the service, and its status and duration are counted once the reply exists. The
 * parts hold pointers and references to each other, so the server object has to outlive the
 * listeners' work. Files that can change while it runs are read again through the reload hooks.
 */
#include "server/RankingServer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "game/ScriptPaths.h"
#include "server/admin/Metrics.h"
#include "server/admin/ServerMetrics.h"
#include "server/http/ClientAddress.h"
#include "server/http/HttpsRedirect.h"
#include "server/http/OpenFileLimit.h"
#include "server/store/StoreFactory.h"
#include "server/verify/ServerSecret.h"

namespace ranking {

namespace {

// Descriptors the server needs besides connections: the database, its journal, the
// listening socket, the I/O context's own.
constexpr long kReservedDescriptors = 64;

// Fits the connection cap to the open-file limit: with 1024 descriptors, 1024 - 64 leaves 960, so
// a cap of 10000 becomes 960 and one of 500 stays. A limit of 64 or less still leaves room for one
// connection. When no positive limit comes back, the cap stays as the options gave it.
FrontSettings frontSettings(const ServerOptions& options) {
    FrontSettings settings;
    settings.ioThreads = options.threads;
    settings.handlerThreads = options.handlerThreads;
    settings.maxConnections = options.maxConnections;
    long openFiles = raiseOpenFileLimit();
    if (openFiles > 0) {
        long room = std::max(1L, openFiles - kReservedDescriptors);
        settings.maxConnections = static_cast<int>(std::min<long>(settings.maxConnections, room));
    }
    settings.idleTimeout = std::chrono::seconds(options.idleTimeoutSeconds);
    settings.requestTimeout = std::chrono::seconds(options.requestTimeoutSeconds);
    settings.logFormat = options.logFormat;
    if (options.verifiedScores) settings.maxBodyBytes = kMaxProofBodyBytes;
    return settings;
}

std::int64_t wallClockMs() {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

void warn(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

// The desk is used by one operator at a time: few threads, few connections, and the
// health check may wait on the store, so nothing runs on the socket thread.
FrontSettings adminSettings() {
    FrontSettings settings;
    settings.ioThreads = 1;
    settings.handlerThreads = 4;
    settings.maxConnections = 64;
    return settings;
}

// The script a request went to, as a metric's label: a fixed few, never a client's path.
std::string scriptLabel(const Request& request) {
    if (request.path == kNameCheckPath) return "name_check";
    if (request.path == kInsertRankingPath) return "insert_ranking";
    if (request.path == kLoadRankingPath) return "load_ranking";
    // The method decides only after the three script paths, so a GET for one of those still counts
    // under its script.
    return request.method == "GET" || request.method == "HEAD" ? "site" : "other";
}

using Clock = std::chrono::steady_clock;

}  // namespace

// The handlers and hooks set up here capture this, so the object must stay where it is. The sink
// is copied for the public front and moved only into the admin one, its last user.
RankingServer::RankingServer(std::unique_ptr<RankingStore> store, const ServerOptions& options, LogSink log)
    : store_(std::move(store)),
      service_(*store_, options.maintenance),
      front_(std::make_unique<HttpFront>(
          [this](const Request& request) {
              auto started = Clock::now();
              // The callback carries the label and the start time by value, so it needs nothing of
              // the request when the reply comes later. The clock is read again inside it, which
              // makes the time run until the reply is there.
              return service_.answer(request).then([script = scriptLabel(request), started](Reply& reply) {
                  countRequest(script, reply.status,
                               std::chrono::duration<double, std::milli>(Clock::now() - started).count());
              });
          },
          refusalBodyFor, frontSettings(options), log)),
      drainTime_(std::chrono::seconds(options.drainSeconds)) {
    if (options.admin) {
        auto address = parseAddress(options.admin->host);
        // The desk is told whether it listens on loopback; a host that does not parse as an
        // address counts as not loopback.
        desk_ = std::make_unique<AdminDesk>(*store_, registrations_, address && address->is_loopback());
        // The request is copied into the delayed work, which may run after the caller's reference
        // has ended.
        admin_ = std::make_unique<HttpFront>(
            [this](const Request& request) { return Answer::later([this, request] { return desk_->handle(request); }); },
            [](const std::string&) { return std::string("refused\n"); }, adminSettings(), std::move(log));
    }
    // A ban read from the store: none when it could not be read (the registration itself
    // will meet the store's trouble).
    auto banned = [](const std::string& name, const std::optional<std::vector<std::string>>& bans) {
        return bans && std::any_of(bans->begin(), bans->end(),
                                   [&](const std::string& pattern) { return matchesPattern(name, pattern); });
    };
    service_.setRegistrationHooks(
        [this, banned](const std::string& name, std::function<void(bool)> verdict) {
            // A name the blocklist file covers is settled at once, without asking the store. The
            // list is null unless useBlocklist() has run. Either way the verdict is passed on from
            // one place only: here, or in the store's callback.
            if (blocklist_ && blocklist_->blocks(name)) return verdict(true);
            store_->startBannedPatterns(
                [name, banned, verdict = std::move(verdict)](std::optional<std::vector<std::string>> bans) {
                    verdict(banned(name, bans));
                });
        },
        [this](const std::string& name, const std::string& address) { registrations_.add(name, address); });
    metrics().gauge("quarvo_open_connections", "Open connections on the public listener.",
                    [this] { return static_cast<double>(front_->openConnections()); });
    metrics().gauge("quarvo_players", "Players on the board.", [this] {
        // An unreadable count is reported as NaN, so it cannot be mistaken for an empty board.
        std::optional<std::int64_t> players = store_->playerCount();
        return players ? static_cast<double>(*players) : std::nan("");
    });
}

// The gauges call back into this object, so they have to go before it does.
RankingServer::~RankingServer() {
    stop();
    metrics().dropGauges();
}

// Reads the list once now, where a failure is returned to the caller, and registers a hook for
// later reads, where a failure keeps the patterns already in force. Only the first read creates
// the list; later ones replace its contents, so the registration hook keeps using the same object.
bool RankingServer::useBlocklist(const std::string& path, std::string& error) {
    std::optional<std::vector<std::string>> patterns = readBlocklist(path, error);
    if (!patterns) return false;
    blocklist_ = std::make_unique<NameBlocklist>(std::move(*patterns));
    // The hook lives as long as the server, in its own list.
    reloadHooks_.add([this, path] {
        std::string why;
        std::optional<std::vector<std::string>> again = readBlocklist(path, why);
        if (!again) {
            std::fprintf(stderr, "%s; the list read before stays in force\n", why.c_str());
            return;
        }
        // The count is printed before the patterns are moved away on the next line.
        std::fprintf(stderr, "name blocklist %s read again, patterns in force: %zu\n", path.c_str(), again->size());
        blocklist_->replace(std::move(*again));
    });
    return true;
}

// The redirecting and the admin listeners run on threads of their own, and stop with
// the public one.
bool RankingServer::run() {
    std::thread redirecting;
    std::thread admin;
    if (redirect_) redirecting = std::thread([this] { redirect_->run(); });
    if (admin_) admin = std::thread([this] { admin_->run(); });
    // Blocks until the public listener ends. The others are then stopped even if it failed to
    // serve, since the joins below would otherwise wait for them without end; a thread destroyed
    // while still joinable would end the process.
    bool served = front_->run();
    if (redirect_) redirect_->stop();
    if (admin_) admin_->stop();
    if (redirecting.joinable()) redirecting.join();
    if (admin.joinable()) admin.join();
    return served;
}

void RankingServer::stop() {
    front_->stop();
    if (redirect_) redirect_->stop();
    if (admin_) admin_->stop();
}

// The admin listener is not drained: it goes on answering until run() stops it, after the public
// one has returned.
void RankingServer::drain() {
    front_->drain(drainTime_);
    if (redirect_) redirect_->drain(drainTime_);
}

// The redirecting listener is small: one socket thread, every request answered there,
// the same per-request limits and log as the HTTPS one, and a quarter of its connection
// cap (a visit there is one short exchange, and both share the open-file limit).
bool RankingServer::redirectToHttps(const ServerOptions& options, const LogSink& log, std::string& error) {
    FrontSettings settings = frontSettings(options);
    settings.ioThreads = 1;
    settings.handlerThreads = 0;
    // A cap of 1000 gives 250; for caps below 4 the division gives 0, which max() raises to 1.
    settings.maxConnections = std::max(1, settings.maxConnections / 4);
    // Needs port_ to be set, so start() calls this after the public bind. The redirect then names
    // the port really bound, also when the options asked for port 0.
    redirect_ = std::make_unique<HttpFront>(
        [this](const Request& request) { return Answer(httpsRedirect(request.host, request.target, port_)); },
        RefusalBody(), settings, log);
    if (redirect_->bind(options.address, options.httpRedirectPort) < 0) {
        error = "cannot listen on " + options.address + ":" + std::to_string(options.httpRedirectPort);
        return false;
    }
    return true;
}

// Loads the certificate and key before the public listener binds. The reload hook holds a plain
// pointer to the loaded certificate, so tls_ must not be replaced while the hook is registered; a
// reload changes the object in place.
bool RankingServer::serveTls(const ServerOptions& options, std::string& error) {
    tls_ = TlsCertificate::load(options.tlsCertificate, options.tlsKey, error);
    if (!tls_) return false;
    front_->useTls(*tls_);
    reloadHooks_.add([tls = tls_.get()] {
        std::string why;
        if (tls->reload(why)) {
            std::fprintf(stderr, "TLS certificate read again from %s\n", tls->certificateFile().c_str());
        } else {
            std::fprintf(stderr, "TLS certificate kept as it was: %s\n", why.c_str());
        }
    });
    return true;
}

// Whatever can be refused without a port (store, web folder, blocklist, certificate, score
// verification) comes before the first bind, so a wrong setting ends the start with no port taken.
// An early return destroys the half-built server, whose destructor stops the listeners and drops
// the gauges.
std::unique_ptr<RankingServer> RankingServer::start(const ServerOptions& options, LogSink log, std::string& error,
                                                    GameRules rules) {
    auto store = openRankingStore({options.database, options.store}, warn, error);
    if (!store) return nullptr;
    std::unique_ptr<StaticSite> site;
    if (!options.webRoot.empty()) {
        site = StaticSite::open(options.webRoot, error);
        if (!site) return nullptr;
    }
    auto server = std::make_unique<RankingServer>(std::move(store), options, log);
    if (!options.nameBlocklist.empty() && !server->useBlocklist(options.nameBlocklist, error)) return nullptr;
    // Allowed origins alone also need the router; it then gets a null site.
    if (site || !options.corsOrigins.empty()) {
        server->site_ = std::move(site);
        server->router_ = std::make_unique<SiteRouter>(server->site_.get(), options.corsOrigins, isScriptPath);
        server->service_.setSiteRouter(server->router_.get());
    }
    if (!options.tlsCertificate.empty() && !server->serveTls(options, error)) return nullptr;
    server->front_->trustProxies(TrustedProxies(options.trustedProxies));
    server->service_.setRateLimits(options.rateLimits());
    if (options.verifiedScores && !server->startVerifiedScores(options, std::move(rules), error)) return nullptr;
    server->port_ = server->front_->bind(options.address, options.port);
    if (server->port_ < 0) {
        error = "cannot listen on " + options.address + ":" + std::to_string(options.port);
        return nullptr;
    }
    if (options.httpRedirectPort != 0 && !server->redirectToHttps(options, log, error)) return nullptr;
    if (server->admin_) {
        // The constructor creates admin_ only when options.admin is set, so it can be read here.
        const HostPort& admin = *options.admin;
        server->adminPort_ = server->admin_->bind(admin.host, admin.port);
        // Equal port numbers are refused even when the two addresses differ and both binds
        // succeeded.
        if (server->adminPort_ < 0 || server->adminPort_ == server->port_) {
            error = "cannot listen for the admin desk on " + admin.host + ":" + std::to_string(admin.port) +
                    " (taken by another program? --admin-address picks another, none turns it off)";
            return nullptr;
        }
    }
    return server;
}

// Builds the verification from the bottom up: resources, secret, ticket signer, proof checker, and
// last the service's pointer to them. The resources come first, so trouble there returns before
// loadOrCreate() is reached.
bool RankingServer::startVerifiedScores(const ServerOptions& options, GameRules rules, std::string& error) {
    // Without the game's images and font every replay would go wrong: say so now, not
    // with every upload.
    if (std::string trouble = rules.useResources(options.gameResources); !trouble.empty()) {
        error = "cannot verify scores: " + trouble +
                " (--game-resources names a copy of the build's resources folder)";
        return false;
    }
    std::string path = options.secretFile.empty() ? ServerSecret::defaultPathFor(options.database) : options.secretFile;
    auto secret = ServerSecret::loadOrCreate(path, warn, error);
    if (!secret) return false;
    // Being 64 bits wide, the constant keeps the product below from overflowing: 30 days are
    // 2,592,000,000 ms, more than a 32-bit int holds.
    constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;
    tickets_ = std::make_unique<TicketSigner>(secret->bytes(), options.ticketLifetimeDays * kDayMs);
    // Replays keep a core busy each, at a lower priority than the sockets and the commits,
    // which take their cores back whenever they have work.
    proofs_ = std::make_unique<ScoreProofChecker>(*tickets_, std::move(rules), options.replayThreads);
    // Holds plain pointers to the signer and the checker, and the service gets a pointer to this
    // member, so it is filled before it is handed over and the three must stay in place while
    // requests are served.
    verified_ = {tickets_.get(), proofs_.get(), wallClockMs, warn};
    service_.setVerifiedScores(&verified_);
    return true;
}

}  // namespace ranking
