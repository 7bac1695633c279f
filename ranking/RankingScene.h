// RankingScene: the online ranking screen. It has two faces, picked once at set-up:
// the name entry with the game's own keyboard for a player without a registered name,
// and the global top-20 board for a registered player. Its methods are spread over
// the units of this folder: the board and home button, the name entry and keyboard,
// and the three exchanges with the ranking server.
//
// Node fields refer to children of this layer; the scene graph owns the nodes.
// Tables of keys, rows and records are indexed from 1; entry 0 is not used.
#pragma once

#include <string>

#include "engine/engine.h"

class RankingScene : public engine::ColorLayer {
public:
    // Slots of every 1-based table of keys, rows and records.
    static constexpr int kTableSize = 100;
    // Rows shown on the board.
    static constexpr int kShownRows = 20;

    // --- the followed touch ---
    engine::Point touchBeganPos{};
    engine::Point touchMovedPos{};
    engine::Point touchEndedPos{};

    // --- home button ---
    engine::Node* homeButton = nullptr;
    bool homePressed = false;
    engine::Color homeButtonColor{};

    // --- name entry and keyboard ---
    engine::Point keyPos[kTableSize]{};
    engine::Node* keyHitArea[kTableSize]{};
    engine::Node* keyCap[kTableSize]{};
    engine::Node* shiftKey = nullptr;
    engine::Node* deleteKey = nullptr;
    engine::TextLabel* keyLabels[kTableSize]{};
    engine::Color keyColor{};
    engine::Color specialKeyColor{};
    float keyScaleX = 0.0f;
    float keyScaleY = 0.0f;
    int keyCount = 0;
    char keyChars[kTableSize]{};
    bool shiftOn = false;
    engine::TextLabel* previewLabel = nullptr;
    engine::Node* previewBubble = nullptr;
    engine::Node* okButton = nullptr;
    engine::Node* cursor = nullptr;
    engine::TextLabel* nameLabel = nullptr;
    char nameBuffer[kTableSize]{};
    int nameLength = 0;
    bool okPressed = false;
    engine::Point cursorHome{};
    engine::TextLabel* lengthLabel = nullptr;
    engine::Color warnColor{};
    engine::TextLabel* hintLabel = nullptr;

    // --- the board ---
    engine::Node* myRowMarker = nullptr;
    std::string rankNames[kTableSize];
    std::string rankScores[kTableSize];
    std::string userName;
    int userScore = 0;
    engine::Node* loadingShade = nullptr;
    engine::TextLabel* loadingLabel = nullptr;
    engine::Node* boardPanel = nullptr;
    engine::TextLabel* nameLabels[kTableSize]{};
    engine::TextLabel* scoreLabels[kTableSize]{};
    engine::TextLabel* rankLabels[kTableSize]{};
    engine::TextLabel* myRankLabel = nullptr;
    bool requestPending = false;

    // White colour layer, waiting overlay, then the face for this player and the home button.
    bool setUp() override;

    // --- board and home button (RankingBoard.cpp) ---
    void RankingBoardMake();
    void OptionMake();
    void HomeTouch();
    void HomeTouch_End();

    // --- name entry and keyboard (NameEntry.cpp, Keyboard.cpp) ---
    void NameMake();
    void keyboardMake();
    void KeyBoardTouchBegan();
    void KeyBoardTouchMove();
    void KeyBoardTouchEnd();
    void NameOKTouchBegan();
    void NameOKTouchEnd();
    // The key (1..36) that types `c` in the normal or the shifted set; 0 when none does.
    int keyWithCharacter(char c) const;

    // --- ranking server exchanges (RankingExchanges.cpp) ---
    void NameCheck_HttpRequest();
    void NameCheck_onHttpRequestCompleted(engine::HttpClient* client, engine::HttpResponse* response);
    void Insert_HttpRequest();
    void Insert_onHttpRequestCompleted(engine::HttpClient* client, engine::HttpResponse* response);
    void Load_HttpRequest();
    void Load_onHttpRequestCompleted(engine::HttpClient* client, engine::HttpResponse* response);

    // Where the board's columns and head row sit (set by RankingBoardMake).
    struct BoardColumns {
        float centreX = 0.0f;
        float numberX = 0.0f;
        float nameX = 0.0f;
        float scoreX = 0.0f;
        float headY = 0.0f;
        // The widest a label centred in each column may be without leaving it.
        float numberWidth = 0.0f;
        float nameWidth = 0.0f;
        float scoreWidth = 0.0f;
    };

    // The waiting overlay over the whole scene, shown while an exchange runs.
    void showLoading();
    void hideLoading();

private:
    void makeFooter(const BoardColumns& columns);
    // Posts "UserName=..&UserScore=.." to one script of the ranking server; a request
    // that carries the best score to a server that takes proofs adds its proof and key.
    enum class CarriesBest { No, Yes };
    void postToServer(const char* scriptPath,
                      void (RankingScene::*handler)(engine::HttpClient*, engine::HttpResponse*), CarriesBest best);
    // Logs the failure and tells the player with the client's error text.
    void reportFailedRequest(const char* exchangeTag, const engine::HttpResponse& response);
    void showKeyPreview(int key);
    void hideKeyPreview();
    void pressSpecialKey(engine::Node* key);
    void toggleShift();
    void typePreviewedCharacter();
    void deleteLastCharacter();
    void refreshLengthDisplay();
};
