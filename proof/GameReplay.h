// The replay verifier: plays a game's action log again from its seed, in the game's own
// code (the board HelloWorld with its touch routing, its settle step NumberPlus, and the
// engine without a window or a sound device), and says what the game came to.
//
// Each logged action is tapped as its key would tap it, once the board is open to it,
// and must be exactly what the board then records: an action the board would ignore at
// that moment refuses the whole log. The game must end in game over on its last action.
// Every wait is bounded, so a log that never lets the game end is refused too.
//
// Threads: replayGame may be called from several threads at once. Each thread keeps its
// own engine (made on its first replay and reused), so replays never share a board.
// A thread that runs a game of its own replays on a short-lived helper thread instead.
//
// Link the library target quarvo_proof (built from headless/GameReplay.cpp, a headless
// run of the game); it reads the game's resources (images and font: the layout follows
// their sizes) from the folder the build made them in, or from the folder
// setReplayResourceDir names (a copy of it where the game is installed).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ReplayResult {
    bool ok = false;          // every action was taken and the game ended after the last
    long long score = 0;      // the score the game ended with
    double playSeconds = 0;   // the least time the game can be played in: its turns at the faster speed
    std::string refusal;      // why the log is refused, empty when ok
};

ReplayResult replayGame(std::uint32_t seed, std::string_view actions);

// The resource files a replay reads, relative to the resources folder.
const std::vector<std::string>& replayResourceFiles();

// What keeps `dir` from serving replays, empty when nothing does: the folder is missing,
// or one of replayResourceFiles() is missing or cannot be read there. An empty `dir`
// means the build's own folder.
std::string replayResourceTrouble(const std::string& dir);

// Replays read the game's resources from `dir` from now on (empty: the build's own
// folder, as before the first call). Call it before replays run; an engine made for
// another folder is made again on its thread's next replay.
void setReplayResourceDir(const std::string& dir);
