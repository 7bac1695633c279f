// The plain-HTTP listener of an HTTPS server: every request is sent to the same host
// and target over HTTPS with a 308, which keeps the method and the body (a POST stays
// a POST). The host is the one the client asked for, if it is a plain host name or
// address; anything else there is refused, so a client cannot make the reply point
// somewhere of its choosing through odd bytes.
#pragma once

#include <string>

#include "server/http/HttpMessage.h"

namespace ranking {

// `host` is the request's Host header, `target` its request target as sent;
// `httpsPort` the TLS listener's port (443 is left out of the address).
Reply httpsRedirect(const std::string& host, const std::string& target, int httpsPort);

}  // namespace ranking
