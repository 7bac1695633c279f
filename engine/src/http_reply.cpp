// The reply texts both HTTP clients share.
#include "http_reply.h"

namespace engine::detail {

std::string statusFailureText(long status, const char* phrase, const std::string& host) {
    std::string text = "HTTP " + std::to_string(status);
    if (phrase && phrase[0] != '\0') text += std::string(" ") + phrase;
    return text + " from " + host;
}

}  // namespace engine::detail
