// Decoding of "%XX" escapes, as they come in request paths and form fields.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ranking {

// What a broken escape (a "%" without two hex digits after it) does to the text.
enum class BrokenEscape { Refuse, Keep };

// The text with every "%XX" decoded to its byte; a broken escape makes it nothing
// (Refuse) or stays as it was sent (Keep).
std::optional<std::string> percentDecoded(std::string_view text, BrokenEscape broken);

}  // namespace ranking
