// Decoding of a URL-encoded form body ("UserName=kim1&UserScore=2048").
//
// The game sends keyboard names as they are and would percent-encode anything else,
// so the decoder follows the form rules ("+" is a blank, "%XX" a byte) and is strict:
// a pair without "=", an empty pair, a broken escape or a field given twice makes the
// whole body malformed, so a request is never half understood.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ranking {

using FormFields = std::map<std::string, std::string, std::less<>>;

// Decodes one form-encoded key or value; nothing when an escape is broken.
std::optional<std::string> decodeFormText(std::string_view text);

// The fields of the body by name; nothing when the body is malformed. An empty body
// has no fields.
std::optional<FormFields> parseFormBody(std::string_view body);

}  // namespace ranking
