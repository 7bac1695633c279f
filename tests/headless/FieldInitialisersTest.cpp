// Every node and the shared state start from their own field initialisers, never from
// what their storage held: the same visit played with the storage filled with a pattern
// instead of zeros shows the same screens, fields, saves, sounds and requests.
#include <regex>

#include "HeadlessFixture.h"
#include "state/PreferenceKeys.h"
#include "support/TestNames.h"

namespace {

struct Visit {
    const char* name;
    bool registered;     // the save file holds a registered name
    std::string script;  // from the title as it opens
};

std::string keys(const std::string& key, int times) {
    std::string script;
    for (int i = 0; i < times; ++i) script += "key " + key + "\nsettle\n";
    return script;
}

// Play and Ranking on the title.
constexpr const char* kPlay = "tap 320 683\nsettle\n";
constexpr const char* kRanking = "tap 320 553\nsettle\n";

const Visit kVisits[] = {
    {"the title as it opens", false, "settle\n"},
    {"the sound and music switches", false, "tap 401 428\ntap 239 398\ntap 239 458\ntap 401 428\nsettle\n"},
    {"a game with a lift, a place, a drop, an undo and the faster speed", false,
     std::string(kPlay) + "key 1\nkey 3\nsettle\nkey space\nsettle\nkey u\nsettle\nkey s\nkey space\nsettle\n"},
    {"a game played to its end, then a new one", false, std::string(kPlay) + keys("space", 80) + "key r\nsettle\n"},
    {"a name typed and sent", false, std::string(kRanking) + "text Kim#1[x] ok\nkey backspace\nkey return\nsettle\n"},
    {"the board of a registered player", true, std::string(kRanking) + "settle\n"},
    {"back from the ranking and from a game", false, std::string(kRanking) + "key back\nsettle\n" + kPlay + "key back\nsettle\n"},
};

void PrintTo(const Visit& visit, std::ostream* out) { *out << visit.name; }

// What differs between two runs whatever their storage held: a name's key is fresh
// randomness from the system, and a failed connection says how long it took.
nlohmann::json withoutChance(const nlohmann::json& state) {
    std::string text = state.dump();
    text = std::regex_replace(text, std::regex("[0-9a-f]{32}"), "<name key>");
    text = std::regex_replace(text, std::regex("after [0-9]+ ms"), "after <n> ms");
    return nlohmann::json::parse(text);
}

class FieldInitialisers : public HeadlessFixture, public ::testing::WithParamInterface<Visit> {
protected:
    void TearDown() override {
        engine::setStorageFill(0);
        HeadlessFixture::TearDown();
    }

    // The visit from a fresh start with its own save file, every object made in storage
    // filled with `fill`; what the game shows at the end.
    nlohmann::json playWithFill(std::uint8_t fill) {
        const std::string prefs = path("prefs-" + std::to_string(fill) + ".json");
        if (GetParam().registered) {
            engine::Preferences saved(prefs);
            saved.setString(pref::kMyName, "Kim#1");
            saved.setBool(pref::kMyNameCheck, true);
            saved.setInteger(pref::kBestScore, 1234);
        }
        engine::clearLog();
        engine::setStorageFill(fill);
        app::LaunchOptions options;
        options.headless = true;
        options.prefsFile = prefs;
        options.resourceDir = QUARVO_TEST_RESOURCE_DIR;
        // Nobody listens there: every request fails at once, alike in both runs.
        options.rankingUrl = "http://127.0.0.1:9";
        app::applySettingOverrides(options);
        headless::startHeadlessGame(options);
        play(GetParam().script);
        nlohmann::json state = dump("state-" + std::to_string(fill) + ".json");
        headless::stopHeadlessGame();
        engine::setStorageFill(0);
        // What reached the save file (nothing at all for a visit that changed nothing).
        const nlohmann::json saved = nlohmann::json::parse(std::ifstream(prefs), nullptr, false);
        state["savedFile"] = saved.is_discarded() ? nlohmann::json() : saved;
        return withoutChance(state);
    }
};

TEST_P(FieldInitialisers, AVisitPlaysTheSameInPatternFilledStorage) {
    const nlohmann::json zeroFilled = playWithFill(0x00);
    const nlohmann::json patternFilled = playWithFill(0xA5);
    ASSERT_FALSE(zeroFilled.is_discarded());
    for (const auto& [section, value] : zeroFilled.items())
        EXPECT_EQ(patternFilled[section], value) << "section " << section;
    EXPECT_EQ(patternFilled.size(), zeroFilled.size());
}

INSTANTIATE_TEST_SUITE_P(Visits, FieldInitialisers, ::testing::ValuesIn(kVisits),
                         [](const ::testing::TestParamInfo<Visit>& info) { return caseName(info.param.name); });

}  // namespace
