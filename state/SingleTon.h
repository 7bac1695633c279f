// SingleTon: what outlives a scene. The saved settings mirrored from the preference
// store, the sound-effect table, the title palette, the best score, the registered
// player name and the game speed of this run.
#pragma once

#include <cstdint>
#include <string>

#include "engine/geometry.h"

// Log tag of every line the game writes.
inline constexpr const char* kGameLogTag = "Quarvo";

// Where one game's blocks come from: its seed, and the ranking server's ticket for it
// (empty when the game deals from a local seed and so cannot be proven).
struct GameDeal {
    std::uint32_t seed = 0;
    std::string ticket;
};

class SingleTon {
public:
    bool effectsMuted = false;         // "Sound"
    bool musicMuted = false;           // "BGM"
    float musicVolume = 0.0f;          // 0.25: track 1, and either track at start-up
    float musicVolume2 = 0.0f;         // 0.4: track 2 from the title's button
    int bestScore = 0;                 // "Data01"
    int titleButtonCount = 0;          // 3
    int admobCount = 0;                // "AdmobNum"
    int adsDue = 0;                    // "Adsbool" as 0 or 1
    engine::Color palette[20]{};       // all black until BaseData()
    const char* effectFile[20]{};
    float effectGain[20]{};
    std::string myName;                // "MyName", only when registered
    bool myNameRegistered = false;     // "MyNameCheck"
    float gameSpeed = 0.0f;            // 1.0 or 1.5, never saved
    int bgmNumber = 0;                 // "BGMNumData2", 0 read as 1
    // The deals of the games to come: a ticket is asked for one game ahead.
    bool ticketInHand = false;         // a ticket waits for the next game
    GameDeal nextTicket;               // ... this one
    std::uint32_t localSeed = 0;       // the seed of the next game that has no ticket
    bool ticketsWanted = false;        // this run asks the ranking server for tickets (the launched app)
    bool ticketRequestOut = false;     // a ticket request is on its way
    bool ticketsOffered = false;       // the server handed out a ticket this run: it takes proofs
    std::string bestProof;             // "BestProof": "<score> <proof field>" of the best game, empty without one
    std::string myNameKey;             // "MyNameKey": 32 lowercase hex digits, the key that owns myName

    // The one instance (one per thread that runs a game), made on the first call; every
    // field starts at zero, false, null or empty until BaseData() loads the settings.
    static SingleTon* getInstance();
    // Loads the saved settings, fills the tables, preloads the effects, starts the music.
    void BaseData();
    // The proof field of bestScore, empty when the best has none (a best from a game
    // without a ticket, or from before proofs).
    std::string bestProofField() const;
    // The deal of a game being set up: the ticket in hand, else the next local seed.
    GameDeal takeGameDeal();
    // Plays effect k (1..7) once, at pitch 1, pan 1 and its gain, unless effects are muted.
    void playEffect(int k) const;

    // Forgets the instance, as a restarted app would (tests and the headless mode).
    static void discard();

private:
    SingleTon() = default;
};

// Background music files by track number.
inline constexpr const char* kMusicTrack1 = "(Loop)S_SLP01_Tr02 I'm Okey.mp3";
inline constexpr const char* kMusicTrack2 = "B_AB_Tr01_ALT03_Warm Thanks_Loop_Simple.mp3";
