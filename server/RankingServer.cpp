#include "server/RankingServer.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "server/http/HttpsRedirect.h"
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
    settings.logFormat = options.logFormat;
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

bool RankingServer::run() {
    std::thread redirecting;
    if (redirect_) redirecting = std::thread([this] { redirect_->run(); });
    bool served = front_->run();
    if (redirect_) {
        redirect_->stop();
        redirecting.join();
    }
    return served;
}

void RankingServer::stop() {
    front_->stop();
    if (redirect_) redirect_->stop();
}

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
    settings.maxConnections = std::max(1, settings.maxConnections / 4);
    redirect_ = std::make_unique<HttpFront>(
        [this](const Request& request) { return httpsRedirect(request.host, request.target, port_); }, RefusalBody(),
        [](const Request&) { return false; }, settings, log);
    if (redirect_->bind(options.address, options.httpRedirectPort) < 0) {
        error = "cannot listen on " + options.address + ":" + std::to_string(options.httpRedirectPort);
        return false;
    }
    return true;
}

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
    auto server = std::make_unique<RankingServer>(std::move(store), options, log);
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
    if (options.httpRedirectPort != 0 && !server->redirectToHttps(options, log, error)) return nullptr;
    return server;
}

}  // namespace ranking
