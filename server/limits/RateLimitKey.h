// The key the flood limits count a client under: an IPv4 address as it is, an IPv6
// address by its /64 (a household or a phone network gives one subscriber a whole
// /64, so counting single addresses would let one client take endless fresh ones),
// anything else as it was given.
#pragma once

#include <string>
#include <string_view>

namespace ranking {

std::string rateLimitKey(std::string_view clientAddress);

}  // namespace ranking
