// FirstScene: the title screen. It shows the best score, the Play, Ranking and More
// games buttons, and the switches for sound effects and the two music tracks.
#pragma once

#include "engine/events.h"
#include "engine/geometry.h"
#include "engine/image_node.h"
#include "engine/layer.h"
#include "engine/text_label.h"
#include "game/TouchRouting.h"

class FirstScene : public engine::ColorLayer {
public:
    // Where the touch that owns the screen began, last moved and ended.
    engine::Point touchBeganPos{};
    engine::Point touchMovedPos{};
    engine::Point touchEndedPos{};
    // Id of the touch that owns the screen; -1 when no touch does.
    int activeTouchId = -1;

    // Stage buttons from 1: Play, Ranking, More games (entry 0 unused).
    engine::ImageNode* stageButton[4] = {};
    bool stagePressed[4] = {};
    int stageCount = 0;

    engine::ImageNode* soundButton = nullptr;
    engine::ImageNode* soundOnIcon = nullptr;
    engine::ImageNode* soundOffMark = nullptr;
    engine::ImageNode* bgmButton1 = nullptr;
    engine::ImageNode* bgmButton2 = nullptr;
    engine::ImageNode* bgmOffMark1 = nullptr;
    engine::ImageNode* bgmOffMark2 = nullptr;
    bool soundPressed = false;
    bool bgmPressed1 = false;
    bool bgmPressed2 = false;

    // The labels a player reads: the game's name and the best score.
    engine::TextLabel* titleLabel = nullptr;
    engine::TextLabel* bestScoreLabel = nullptr;

    ~FirstScene() override;
    bool setUp() override;
    // Builds every node of the screen except the title label.
    void background();

    // Play, Ranking and More games: press on begin, act on end.
    void StageTouch_Began();
    void StageTouch_End();
    // The sound-effects switch.
    void SoundTouch_Began();
    void SoundTouch_End();
    // The two music buttons.
    void BGMTouch_Began();
    void BGMTouch_End();

private:
    TouchRouting touches{activeTouchId, {[this](engine::Point at) { onTouchBegan(at); },
                                         [this](engine::Point at) { touchMovedPos = at; },
                                         [this](engine::Point at) { onTouchEnded(at); }}};

    // The handlers of the touch that owns the screen, in their fixed order.
    void onTouchBegan(engine::Point at);
    void onTouchEnded(engine::Point at);
    void onKeyReleased(engine::KeyCode key);

    void registerListeners();
    void makeTitleLabel();
    void makeBestScore();
    void makeStageButtons();
    void makeRankingButton();
    void makeSwitches();
    void makeMusicButtons();
    void makeMoreGamesButton();
    void showMusicMarks();

    // Music transitions of the track buttons.
    void musicOff(int track);
    void musicOn(int track);
    void switchToTrack(int track);
    engine::ImageNode* offMarkOf(int track) const;
    float volumeOf(int track) const;
    void openMoreGames();
};
