// The preference file: any bytes on disk are either a store the game reads and keeps
// exactly through its next save, or a corrupt file that is moved aside untouched while
// the game starts from the defaults.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "FuzzCheck.h"
#include "engine/log.h"
#include "engine/preferences.h"

namespace {

using Values = std::map<std::string, engine::Preferences::Value>;

// The folder of this fuzzing process, in memory when the machine has /dev/shm (saves sync).
std::filesystem::path workFolder() {
    const std::filesystem::path base =
        std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
    return base / ("quarvo-prefs-fuzz-" + std::to_string(::getpid()));
}

// Nothing of a run stays behind in the machine's memory.
void removeWorkFolder() {
    std::error_code ec;
    std::filesystem::remove_all(workFolder(), ec);
}

// An empty folder for the next input; the first call also arranges the clean-up.
void emptyWorkFolder() {
    static const bool cleanUpArranged = std::atexit(removeWorkFolder) == 0;
    (void)cleanUpArranged;
    removeWorkFolder();
    std::filesystem::create_directories(workFolder());
}

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    engine::setLogMuted(true);
    const std::string text(reinterpret_cast<const char*>(data), size);

    Values parsed;
    const bool good = engine::Preferences::parse(text, parsed);
    if (!good) FUZZ_CHECK(parsed.empty());

    emptyWorkFolder();
    const std::filesystem::path file = workFolder() / "preferences.json";
    const std::filesystem::path aside = workFolder() / "preferences.json.corrupt";
    writeAll(file, text);

    engine::Preferences store(file.string());
    if (!good) {
        // The player's bytes are kept aside, never lost; the game starts from nothing.
        FUZZ_CHECK(store.values().empty());
        FUZZ_CHECK(!std::filesystem::exists(file));
        FUZZ_CHECK(readAll(aside) == text);
        return 0;
    }
    FUZZ_CHECK(store.values() == parsed);

    // Every getter answers for every key, whatever kind its value is.
    for (const auto& [key, value] : parsed) {
        (void)store.getBool(key);
        (void)store.getInteger(key);
        (void)store.getString(key);
    }

    // A save keeps everything that was read, and a restart reads it all back.
    store.setInteger("Data01", 1234);
    Values expected = parsed;
    expected["Data01"] = std::int64_t{1234};
    FUZZ_CHECK(store.values() == expected);
    engine::Preferences restarted(file.string());
    FUZZ_CHECK(restarted.values() == expected);

    // Values of kinds the store does not read stay in the file as they were. A text
    // that lost something in the reading (a key's second value, a value that is not
    // UTF-8) is kept whole in a copy instead, checked below.
    const std::filesystem::path copy = workFolder() / "preferences.json.unreadable";
    auto after = nlohmann::json::parse(readAll(file), nullptr, false);
    FUZZ_CHECK(after.is_object());
    if (!std::filesystem::exists(copy)) {
        auto before = nlohmann::json::parse(text, nullptr, false);
        FUZZ_CHECK(!before.is_discarded());
        before.erase("Data01");
        after.erase("Data01");
        FUZZ_CHECK(before == after);
    }

    // A replaced value that was not a whole number is kept in a copy of the whole file.
    if (std::filesystem::exists(copy)) FUZZ_CHECK(readAll(copy) == text);
    return 0;
}
