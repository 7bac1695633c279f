// base64url without padding (RFC 4648, section 5): the alphabet A-Z a-z 0-9 - _, which
// travels in a form field and a ticket as it is, with no escaping.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ranking {

std::string base64UrlEncode(std::string_view bytes);

// The bytes, or nothing for text with a character outside the alphabet, padding, or a
// length no encoding has (one character left over).
std::optional<std::string> base64UrlDecode(std::string_view text);

}  // namespace ranking
