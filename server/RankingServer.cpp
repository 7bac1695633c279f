#include "server/RankingServer.h"

#include <algorithm>
#include <cstdio>

#include "server/http/OpenFileLimit.h"
#include "server/store/StoreFactory.h"

namespace ranking {

namespace {

// Descriptors the server needs besides connections: the database, its journal, the
// listening socket, the I/O context's own.
constexpr long kReservedDescriptors = 64;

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
    return settings;
}

// With a store whose reads wait (a network round trip), every request runs off the
// socket threads; with one that reads memory, only the writes do.
BlockingTest mayBlockOn(const RankingStore& store) {
    if (!store.readsFromMemory()) return {};
    return RankingService::mayWaitForStore;
}

}  // namespace

RankingServer::RankingServer(std::unique_ptr<RankingStore> store, const ServerOptions& options, LogSink log)
    : store_(std::move(store)),
      service_(*store_, options.maintenance),
      front_(std::make_unique<HttpFront>([this](const Request& request) { return service_.handleRequest(request); },
                                         refusalBodyFor,
                                         mayBlockOn(*store_), frontSettings(options), std::move(log))),
      drainTime_(std::chrono::seconds(options.drainSeconds)) {}

void RankingServer::drain() { front_->drain(drainTime_); }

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

std::unique_ptr<RankingServer> RankingServer::start(const ServerOptions& options, LogSink log, std::string& error) {
    auto warn = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
    auto store = openRankingStore({options.database, options.store}, warn, error);
    if (!store) return nullptr;
    std::unique_ptr<StaticSite> site;
    if (!options.webRoot.empty()) {
        site = StaticSite::open(options.webRoot, error);
        if (!site) return nullptr;
    }
    auto server = std::make_unique<RankingServer>(std::move(store), options, std::move(log));
    if (site || !options.corsOrigins.empty()) {
        server->site_ = std::move(site);
        server->router_ = std::make_unique<SiteRouter>(server->site_.get(), options.corsOrigins, isScriptPath);
        server->service_.setSiteRouter(server->router_.get());
    }
    if (!options.tlsCertificate.empty() && !server->serveTls(options, error)) return nullptr;
    server->port_ = server->front_->bind(options.address, options.port);
    if (server->port_ < 0) {
        error = "cannot listen on " + options.address + ":" + std::to_string(options.port);
        return nullptr;
    }
    return server;
}

}  // namespace ranking
