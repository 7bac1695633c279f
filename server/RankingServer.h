// The whole ranking server in one object: the store, the request handling and
// the HTTP front, built from the command-line settings. Used by main() and by the
// benchmark, which runs it in-process.
#pragma once

#include <memory>
#include <string>

#include "server/http/HttpFront.h"
#include "server/RankingService.h"
#include "server/ReloadHooks.h"
#include "server/ServerOptions.h"
#include "server/admin/AdminDesk.h"
#include "server/admin/NamePatterns.h"
#include "server/admin/RegistrationLog.h"
#include "server/store/RankingStore.h"
#include "server/site/SiteRouter.h"
#include "server/site/StaticSite.h"
#include "server/verify/GameRules.h"
#include "server/verify/ScoreProof.h"
#include "server/verify/Ticket.h"

namespace ranking {

class RankingServer {
public:
    // Opens the store and binds the socket; nothing on failure, with the reason in
    // `error`. An empty sink logs no requests (warnings about the store still go to
    // standard error).
    // With verified scores, proofs are read and replayed by `rules` (the server program
    // gives theGamesRules(); without a replayer every proof is refused).
    static std::unique_ptr<RankingServer> start(const ServerOptions& options, LogSink log, std::string& error,
                                                GameRules rules = {});

    // The port actually bound (useful with port 0).
    int port() const { return port_; }
    // The admin listener's port, -1 when there is none.
    int adminPort() const { return adminPort_; }
    // Serves (the admin listener on a thread of its own) until stop(); false when
    // serving failed.
    bool run();
    // Stops at once; safe from any thread.
    void stop();
    // Takes no more connections and stops once those in flight are answered, or after
    // --drain-seconds; safe from any thread.
    void drain();
    // Re-reads what the operator may have changed (SIGHUP); safe from any thread.
    void reload() { reloadHooks_.runAll(); }
    // Where each part of the server adds what it re-reads on SIGHUP.
    ReloadHooks& reloadHooks() { return reloadHooks_; }
    bool running() const { return front_->running(); }

    RankingServer(std::unique_ptr<RankingStore> store, const ServerOptions& options, LogSink log);
    // Refuses names the blocklist file holds, read now and again on every SIGHUP (a file
    // unreadable then keeps the list in force). False when it cannot be read now.
    bool useBlocklist(const std::string& path, std::string& error);
    ~RankingServer();
    RankingServer(const RankingServer&) = delete;
    RankingServer& operator=(const RankingServer&) = delete;

private:
    bool serveTls(const ServerOptions& options, std::string& error);
    bool redirectToHttps(const ServerOptions& options, const LogSink& log, std::string& error);
    // The ticket secret and the proof checks; false with the reason in `error`.
    bool startVerifiedScores(const ServerOptions& options, GameRules rules, std::string& error);

    ReloadHooks reloadHooks_;
    std::unique_ptr<RankingStore> store_;
    std::unique_ptr<TlsCertificate> tls_;  // when serving HTTPS
    std::unique_ptr<TicketSigner> tickets_;        // with verified scores
    std::unique_ptr<ScoreProofChecker> proofs_;    // with verified scores
    VerifiedScores verified_;
    std::unique_ptr<StaticSite> site_;    // the web page, when there is a web root
    std::unique_ptr<SiteRouter> router_;  // the page and CORS, when either is asked for
    RankingService service_;
    std::unique_ptr<HttpFront> front_;
    std::unique_ptr<HttpFront> redirect_;  // plain HTTP sent on to HTTPS, when asked for
    int port_ = -1;
    std::chrono::milliseconds drainTime_;
    RegistrationLog registrations_;
    std::unique_ptr<NameBlocklist> blocklist_;  // when the operator gave one
    std::unique_ptr<AdminDesk> desk_;
    std::unique_ptr<HttpFront> admin_;  // the desk's own listener, apart from the public one
    int adminPort_ = -1;
};

}  // namespace ranking
