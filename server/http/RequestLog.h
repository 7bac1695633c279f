// The one log line written per request: method, path, status and handling time.
#pragma once

#include <string>

namespace ranking {

// "POST /Ranking/Quarvo_loadRanking.php 200 0.42ms". Method and path come from the
// client, so control and non-ASCII bytes are written as \xNN and both are cut short:
// a request can never forge or flood log lines.
std::string requestLogLine(const std::string& method, const std::string& path, int status, double milliseconds);

}  // namespace ranking
