// One request to a running server's admin listener, for `quarvo_server admin ...`.
#pragma once

#include <string>

namespace ranking {

struct AdminAnswer {
    int status = 0;    // 0: no answer (nothing listens there, or the connection broke)
    std::string body;  // or why there was no answer
};

// GET when `form` is empty, else a POST of the form; waits at most `seconds`.
AdminAnswer askAdmin(const std::string& host, int port, const std::string& path, const std::string& form,
                     int seconds = 30);

// A form value with every byte but letters and digits as %XX.
std::string formEscaped(const std::string& value);

}  // namespace ranking
