// The ranking server's scripts, under the address in the rankingBaseUrl setting.
// The game posts to them and the server answers on them: both read these names.
#pragma once

namespace ranking {

inline constexpr const char* kNameCheckPath = "/Ranking/Quarvo_NameCheck.php";
inline constexpr const char* kInsertRankingPath = "/Ranking/Quarvo_insertRanking.php";
inline constexpr const char* kLoadRankingPath = "/Ranking/Quarvo_loadRanking.php";
// Only on a server with verified scores: a board seed and its signed ticket.
inline constexpr const char* kNewGamePath = "/Ranking/Quarvo_newGame.php";

}  // namespace ranking
