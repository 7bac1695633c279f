// What both HTTP clients (libcurl on the desktop, fetch in a browser) make of a reply:
// the size cap and the error texts of a failed exchange.
#pragma once

#include <cstdint>
#include <string>

namespace engine::detail {

// A reply larger than this is not a ranking list; the transfer is cut off.
constexpr std::uint64_t kMaxReplyBytes = 16u << 20;

// The error text of a reply cut off at the cap.
constexpr const char* kReplyTooLargeText = "the reply is too large";

// A reply outside 2xx is a service saying no (or another service on the port): e.g.
// "HTTP 501 Not Implemented from 127.0.0.1:8088". The phrase is left out when null or empty.
std::string statusFailureText(long status, const char* phrase, const std::string& host);

}  // namespace engine::detail
