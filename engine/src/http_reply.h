// What both HTTP transports (libcurl on the desktop, fetch in a browser) make of a reply:
// the size cap, the error texts of a failed exchange and the history kept of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/http.h"

namespace engine::detail {

// A reply larger than this is not a ranking list; the transfer is cut off.
constexpr std::uint64_t kMaxReplyBytes = 16u << 20;

// The error text of a reply cut off at the cap.
constexpr const char* kReplyTooLargeText = "the reply is too large";

// The standard reason phrase of an HTTP status ("Not Found"), null for one without;
// libcurl hands over only the number.
const char* reasonPhrase(long status);

// A reply outside 2xx is a service saying no (or another service on the port): e.g.
// "HTTP 501 Not Implemented from 127.0.0.1:8088". The phrase is left out when null or empty.
std::string statusFailureText(long status, const char* phrase, const std::string& host);

// The history keeps the latest exchanges only, so that a game of any length (or a server
// that answers every visit with megabytes) does not pile up replies in memory: at most
// kKeptExchanges of them, and older ones go as soon as the kept bodies pass
// kKeptExchangeBytes. The newest exchange is always kept whole.
constexpr std::size_t kKeptExchanges = 16;
constexpr std::size_t kKeptExchangeBytes = 1u << 20;

// Adds a finished exchange to the history and forgets the oldest ones beyond the bounds.
void keepExchange(std::vector<HttpExchange>& history, HttpExchange exchange);

}  // namespace engine::detail
