// The ranking tests' fixture: the whole game headless, a scripted ranking server on
// loopback, and a player's moves on the ranking screen (keys by their labels, OK,
// home, back).
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "ScriptedRankingServer.h"
#include "engine/engine.h"
#include "game/GameTickets.h"
#include "game/Scenes.h"
#include "game/ScriptPaths.h"
#include "game/Settings.h"
#include "ranking/RankingScene001.h"
#include "state/PreferenceKeys.h"
#include "support/GameHarness.h"

// The click of every key of the name entry's keyboard.
inline constexpr const char* kKeySound = "91_CARTOON_GRIND, RATCHET, COMIC X4_1_1.wav";

class RankingFixture : public GameHarness {
protected:
    void SetUp() override {
        GameHarness::SetUp();
        server_ = std::make_unique<ScriptedRankingServer>();
        ASSERT_TRUE(server_->bound());
        savedUrl_ = gameSettings().rankingBaseUrl;
        gameSettings().rankingBaseUrl = server_->baseUrl();
    }

    void TearDown() override {
        server_->releaseHeld();
        GameHarness::TearDown();
        server_.reset();
        gameSettings().rankingBaseUrl = savedUrl_;
    }

    ScriptedRankingServer& server() { return *server_; }

    // A name the server accepted in an earlier run, and a best score.
    void rememberRegistration(const std::string& name, int bestScore = 0) {
        engine::Preferences prefs(prefsFile());
        prefs.setString(pref::kMyName, name);
        prefs.setBool(pref::kMyNameCheck, true);
        prefs.setInteger(pref::kBestScore, bestScore);
    }
    void rememberBestScore(int bestScore) {
        engine::Preferences prefs(prefsFile());
        prefs.setInteger(pref::kBestScore, bestScore);
    }

    // Launches the app and opens the ranking screen, once the launch's request for a
    // game ticket has had its answer.
    RankingScene001* openRanking() {
        launch();
        awaitTicketRequest();
        // As a scene change does: nothing of the title hears the player any more.
        engine::eventDispatcher().removeAll();
        engine::director().runWithScene(createRankingScene());
        return ranking();
    }
    RankingScene001* ranking() const { return layerAs<RankingScene001>(); }

    // The exchanges with the three ranking scripts, without the game tickets every
    // launch and every game asks for.
    std::vector<engine::HttpExchange> rankingExchanges() const {
        std::vector<engine::HttpExchange> out;
        for (const auto& exchange : engine::httpClient().history())
            if (!exchange.url.ends_with(ranking::kNewGamePath)) out.push_back(exchange);
        return out;
    }
    // Steps single frames until `count` ranking replies have been delivered or dropped (bounded).
    bool awaitReplies(std::size_t count) {
        for (int round = 0; round < 20000 && rankingExchanges().size() < count; ++round) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            engine::director().step(1.0f / 60.0f);
        }
        return rankingExchanges().size() >= count;
    }
    // Steps single frames until no ticket request is out (bounded).
    void awaitTicketRequest() {
        for (int round = 0; round < 20000 && SingleTon::getInstance()->ticketRequestOut; ++round) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            engine::director().step(1.0f / 60.0f);
        }
    }

    // --- the keyboard, as the player sees it ---
    // The key whose label shows `c` right now, 0 if none does.
    int keyShowing(char c) const {
        RankingScene001* layer = ranking();
        for (int n = 1; n <= layer->keyCount; ++n)
            if (layer->keyLabels[n]->text() == std::string(1, c)) return n;
        return 0;
    }
    engine::Point keyPoint(char c) const {
        const int key = keyShowing(c);
        EXPECT_NE(key, 0) << "no key shows '" << c << "'";
        return key ? ranking()->keyLabels[key]->position() : engine::Point{-500, -500};
    }
    void tapKey(char c) { tap(keyPoint(c)); }
    void tapShift() { tap(ranking()->shiftKey->position()); }
    void tapDelete() { tap(ranking()->deleteKey->position()); }
    void tapOk() { tap(ranking()->okButton->position()); }
    void tapHome() { tap(ranking()->homeButton->position()); }
    // Types letters and digits of the normal set, switching to the shifted set for the
    // rest, and leaves the keyboard in the normal set.
    void typeName(const std::string& name) {
        for (char c : name) {
            const bool shifted = keyShowing(c) == 0;
            if (shifted) tapShift();
            tapKey(c);
            if (shifted) tapShift();
        }
    }
    std::string typedName() const { return ranking()->nameLabel->text(); }

    bool loadingShown() const {
        return ranking()->loadingShade->opacity() == 127 && ranking()->loadingLabel->opacity() == 255;
    }
    bool loadingHidden() const {
        return ranking()->loadingShade->opacity() == 0 && ranking()->loadingLabel->opacity() == 0;
    }

private:
    std::unique_ptr<ScriptedRankingServer> server_;
    std::string savedUrl_;
};

inline constexpr engine::Color kCountRed{229, 76, 76};
inline constexpr engine::Color kCountBlue{76, 127, 242};
