#include "server/RankingServer.h"

namespace ranking {

RankingServer::RankingServer(std::unique_ptr<SqliteRankingStore> store, const ServerOptions& options, LogSink log)
    : store_(std::move(store)),
      service_(*store_, options.maintenance),
      front_(std::make_unique<HttpFront>(service_, options.threads, std::move(log))) {}

std::unique_ptr<RankingServer> RankingServer::start(const ServerOptions& options, LogSink log, std::string& error) {
    auto store = SqliteRankingStore::open(options.database, error);
    if (!store) {
        error = "cannot open the database " + options.database + ": " + error;
        return nullptr;
    }
    auto server = std::make_unique<RankingServer>(std::move(store), options, std::move(log));
    server->port_ = server->front_->bind(options.address, options.port);
    if (server->port_ < 0) {
        error = "cannot listen on " + options.address + ":" + std::to_string(options.port);
        return nullptr;
    }
    return server;
}

}  // namespace ranking
