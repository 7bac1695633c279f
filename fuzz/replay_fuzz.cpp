// The replay verifier: a seed (the first four bytes) and any action log at all end in
// a clear yes or no, within the verifier's own bounds; nothing crashes or hangs.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzCheck.h"
#include "proof/ActionLog.h"
#include "proof/GameReplay.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::uint32_t seed = static_cast<std::uint32_t>(data[0]) << 24 | static_cast<std::uint32_t>(data[1]) << 16 |
                               static_cast<std::uint32_t>(data[2]) << 8 | data[3];
    const std::string_view actions(reinterpret_cast<const char*>(data + 4), size - 4);

    const ReplayResult result = replayGame(seed, actions);
    if (result.ok) {
        FUZZ_CHECK(result.refusal.empty());
        FUZZ_CHECK(result.score >= 0);
        FUZZ_CHECK(result.playSeconds > 0.0);
        // A log the verifier takes is one the board wrote: its bytes read back cleanly.
        FUZZ_CHECK(proof::decodeActions(actions).refusal.empty());
    } else {
        FUZZ_CHECK(!result.refusal.empty());
        FUZZ_CHECK(result.score == 0);
    }
    return 0;
}
