// Play, Ranking and More games: a button fires only for a touch that begins and ends on it.
#include "engine/engine.h"
#include "game/SceneChange.h"
#include "game/Scenes.h"
#include "game/Settings.h"
#include "state/SingleTon.h"
#include "title/FirstScene.h"

namespace {
constexpr engine::Color kPressedGrey{166, 166, 166};
constexpr int kPlay = 1;
constexpr int kRanking = 2;
constexpr int kMoreGames = 3;
}  // namespace

void FirstScene::StageTouch_Began() {
    for (int i = 1; i <= stageCount; ++i) {
        if (stageButton[i]->boundingBox().contains(touchBeganPos) && !stagePressed[i]) {
            stagePressed[i] = true;
            stageButton[i]->setColor(kPressedGrey);
        }
    }
}

void FirstScene::StageTouch_End() {
    auto* shared = SingleTon::getInstance();
    for (int i = 1; i <= stageCount; ++i) {
        if (stageButton[i]->boundingBox().contains(touchEndedPos) && stagePressed[i]) {
            shared->playEffect(1);
            if (i == kPlay) {
                changeScene(createGameScene, kFadeFromTitle);
            } else if (i == kRanking) {
                engine::log(kGameLogTag, "랭킹보기");
                changeScene(createRankingScene, kFadeFromTitle);
            } else if (i == kMoreGames) {
                engine::log(kGameLogTag, "더 많은 게임");
                openMoreGames();
            }
        }
        stagePressed[i] = false;
    }
    // This layer lives on through the fade of a scene change, so the tints are safe to set.
    stageButton[kPlay]->setColor(shared->palette[1]);
    stageButton[kRanking]->setColor(shared->palette[5]);
    stageButton[kMoreGames]->setColor(shared->palette[4]);
}

void FirstScene::openMoreGames() {
    const std::string& url = gameSettings().moreGamesUrl;
    // The setting may come from the command line: only a plain web address leaves the app.
    if (!engine::isWebAddress(url)) {
        engine::log(kGameLogTag, "more games address is not a web address; not opened");
        return;
    }
    engine::systemUi().openUrl(url);
}
