// The operator's desk, served on the admin listener only (never on the public port):
//
//   GET  /healthz           200 "ok" when the store answers a read within a second,
//                           else 503 with the reason
//   GET  /metrics           the server's metrics in the Prometheus text format
//   POST /remove  name=N    takes N off the board and frees the name
//   POST /rename  name=N&to=M  gives N's best score and place to the new name M
//   POST /ban     pattern=P    refuses names matching P at registration (NamePatterns.h)
//   POST /registrations count=N  the last N registrations with their addresses
//   POST /backup  file=F       a consistent copy of the SQLite database to the new file F
//
// Changes go through the store, so they take effect at once in this server (its board
// in memory included) and in every server sharing the same Redis. Socket-free, like the
// ranking's own request handling.
#pragma once

#include "server/admin/RegistrationLog.h"
#include "server/admin/StoreHealth.h"
#include "server/http/HttpMessage.h"
#include "server/store/RankingStore.h"

namespace ranking {

class AdminDesk {
public:
    // `loopbackOnly`: the listener is bound to a loopback address, so a request from any
    // other peer (a forwarded or proxied one) is refused. The store must outlive the desk.
    AdminDesk(RankingStore& store, const RegistrationLog& registrations, bool loopbackOnly);

    // Safe from many threads at once.
    Reply handle(const Request& request);

private:
    Reply health();
    Reply remove(const Request& request);
    Reply rename(const Request& request);
    Reply ban(const Request& request);
    Reply listRegistrations(const Request& request);
    Reply backup(const Request& request);

    RankingStore& store_;
    const RegistrationLog& registrations_;
    StoreHealth health_;
    bool loopbackOnly_;
};

}  // namespace ranking
