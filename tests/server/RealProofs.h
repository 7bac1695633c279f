// Real proofs for the server tests: a whole game played by the game's own rules (drops
// until game over, the way a hurried player plays), and tickets signed with the secret
// the test gave the server, so a test can date a deal as it needs.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "proof/ActionLog.h"
#include "proof/GameReplay.h"
#include "proof/ProofCodec.h"
#include "server/verify/Ticket.h"

namespace real_proofs {

// The secret the tests write for the server (--secret-file): 40 bytes.
inline const std::string kSecret = "quarvo-test-secret-0123456789abcdefghijk";
inline constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;

inline void writeSecret(const std::filesystem::path& file) {
    std::ofstream(file) << kSecret << "\n";
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

inline std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

struct Game {
    std::uint32_t seed = 0;
    std::string log;       // the action log bytes
    long long score = 0;
    double playSeconds = 0;
};

// Drops until the game is over, on the deal of `seed`. The replay of a log far too long
// names the first action that came after game over: the game is the drops before it.
inline Game droppedGame(std::uint32_t seed) {
    auto drops = [](std::size_t count) {
        proof::ActionLog log;
        for (std::size_t i = 0; i < count; ++i) log.append(proof::dropAction());
        return log.bytes();
    };
    ReplayResult tooLong = replayGame(seed, drops(400));
    const std::string marker = "action ";
    auto at = tooLong.refusal.find(marker);
    std::size_t over = at == std::string::npos ? 0 : std::strtoul(tooLong.refusal.c_str() + at + marker.size(), nullptr, 10);
    Game game{seed, drops(over > 0 ? over - 1 : 0)};
    ReplayResult replayed = replayGame(seed, game.log);
    game.score = replayed.ok ? replayed.score : -1;
    game.playSeconds = replayed.playSeconds;
    return game;
}

// A ticket for `seed` dealt `ageMs` ago, with the id `id` (32 hex digits).
inline std::string ticket(std::uint32_t seed, std::int64_t ageMs, const std::string& id) {
    ranking::TicketSigner signer(kSecret, 30 * kDayMs);
    return signer.sign({seed, nowMs() - ageMs, id});
}

// A fresh id for each call in this process (from any thread), and apart from other runs.
inline std::string freshId() {
    static std::atomic<unsigned long long> counter{0};
    static const unsigned long long run = static_cast<unsigned long long>(nowMs());
    char text[40];
    std::snprintf(text, sizeof text, "%016llx%08x%08llx", run, static_cast<unsigned>(::getpid()), ++counter);
    return std::string(text, 32);
}

inline std::string proofField(const std::string& ticket, const std::string& log) { return encodeProof(ticket, log); }

}  // namespace real_proofs
