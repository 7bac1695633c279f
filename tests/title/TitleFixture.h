// The title screen as a player meets it: launch the app, find the buttons on screen,
// tap them, and read back what was shown, heard and saved.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "state/PreferenceKeys.h"
#include "state/SingleTon.h"
#include "support/GameHarness.h"
#include "title/FirstScene.h"

class TitleTest : public GameHarness {
protected:
    // Writes saved settings as an earlier run of the app would have left them.
    void savePrefs(const std::function<void(engine::Preferences&)>& write) {
        engine::Preferences prefs(prefsFile());
        write(prefs);
    }

    // What the store holds on disk now (as the next start-up would read it).
    engine::Preferences savedPrefs() const { return engine::Preferences(prefsFile()); }
    bool savedHas(const std::string& key) const { return savedPrefs().values().count(key) > 0; }

    FirstScene* title() const { return layerAs<FirstScene>(); }

    static engine::Point centreOf(const engine::Node* node) {
        const engine::Rect box = node->boundingBox();
        return {box.x + box.width / 2, box.y + box.height / 2};
    }
    void tapOn(const engine::Node* node) { tap(centreOf(node)); }

    // A point on the title that no button covers: just under the title label.
    engine::Point blankSpot() const {
        const engine::Rect label = title()->titleLabel->boundingBox();
        return {label.x + 2.0f, label.y - 4.0f};
    }

    // The music calls made since the last clear, effects and preloads left out.
    std::vector<engine::AudioCall> musicCalls() {
        std::vector<engine::AudioCall> music;
        for (const auto& call : audioCalls().calls())
            if (call.op == "playMusic" || call.op == "stopMusic" || call.op == "setMusicVolume")
                music.push_back(call);
        return music;
    }
    int effectsPlayed() {
        int n = 0;
        for (const auto& call : audioCalls().calls()) n += call.op == "playEffect";
        return n;
    }

    static std::string describe(const std::vector<engine::AudioCall>& calls) {
        std::string text;
        for (const auto& c : calls) {
            text += c.op;
            if (c.op == "playMusic") text += "(" + c.file + (c.loop ? ", loop)" : ")");
            if (c.op == "setMusicVolume") text += "(" + std::to_string(c.volume).substr(0, 4) + ")";
            text += "; ";
        }
        return text;
    }

    static const engine::Color& palette(int entry) { return SingleTon::getInstance()->palette[entry]; }
};

// Readable colours in failure messages.
namespace engine {
inline void PrintTo(const Color& c, std::ostream* os) {
    *os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}
}  // namespace engine
