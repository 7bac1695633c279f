#include "state/SingleTon.h"

#include <cstdlib>
#include <new>

#include "engine/engine.h"
#include "state/NameKey.h"
#include "state/PreferenceKeys.h"
#include "state/SaveFailureNotice.h"

namespace {
// One per thread, like the engine runtime: the game has only its main thread, and each
// thread that replays games for the ranking server has a shared state of its own.
thread_local SingleTon* instance = nullptr;

constexpr const char* kEffectFiles[8] = {
    nullptr,
    "22_CARTOON_BUBBLE,SMALL_BUBBLE_5.wav",          // 1 buttons and switches
    "22_CARTOON_BUBBLE,SMALL_BUBBLE_6.wav",          // 2 dropping the waiting block
    "28_CARTOON_DRIP,SINGLE_DRIP,ICE_4.wav",         // 3 lifting and placing
    "23_CARTOON_BUBBLE, SMALL BUBBLE, LOW_3.wav",    // 4 merging
    "29_CARTOON_DRIP, SINGLE DRIP, WATER_1.wav",     // 5 game over
    "28_CARTOON_DRIP,SINGLE_DRIP,ICE_3.wav",         // 6 restart, speed, undo
    "91_CARTOON_GRIND, RATCHET, COMIC X4_1_1.wav",   // 7 keyboard and name OK
};
}  // namespace

SingleTon* SingleTon::getInstance() {
    if (!instance) {
        void* memory = engine::obtainStorage(sizeof(SingleTon));
        if (!memory) return nullptr;
        instance = new (memory) SingleTon;
    }
    return instance;
}

void SingleTon::discard() {
    resetSaveFailureNotice();
    if (!instance) return;
    instance->~SingleTon();
    engine::releaseStorage(instance);
    instance = nullptr;
}

void SingleTon::BaseData() {
    auto& prefs = engine::preferences();
    auto& audio = engine::audio();
    // A second game on the same save file never lowers the best score, nor drops a name
    // it registered; and the player hears of a save the device refused.
    prefs.keepHighest(pref::kBestScore, {pref::kBestProof});
    prefs.keepWhileFlagged(pref::kMyNameCheck, {pref::kMyName, pref::kMyNameKey});
    connectSaveFailureNotice();

    // The flag without a name (a save cut short elsewhere) is no registration: an empty
    // name would go to the server with every visit.
    if (prefs.getBool(pref::kMyNameCheck) && !prefs.getString(pref::kMyName).empty()) {
        myName = prefs.getString(pref::kMyName);
        myNameRegistered = prefs.getBool(pref::kMyNameCheck);
        engine::log(kGameLogTag, "이름저장");
    } else {
        engine::log(kGameLogTag, "이름없음");
    }
    // The key is kept whether or not the name got through: a registration the server
    // took just before the game was killed is claimed again with the same name and key.
    if (const std::string key = prefs.getString(pref::kMyNameKey); isNameKey(key)) myNameKey = key;
    bestProof = prefs.getString(pref::kBestProof);
    bestScore = prefs.getInteger(pref::kBestScore);
    effectsMuted = prefs.getBool(pref::kSound);
    musicMuted = prefs.getBool(pref::kBgm);
    musicVolume = 0.25f;
    musicVolume2 = 0.4f;

    int savedTrack = prefs.getInteger(pref::kBgmNumber);
    bgmNumber = savedTrack != 0 ? savedTrack : 1;
    engine::log(kGameLogTag, "bgmnum=%d", bgmNumber);
    // The track starts even when music is off; the volume below silences it.
    if (bgmNumber == 1) audio.playMusic(kMusicTrack1, true);
    if (bgmNumber == 2) audio.playMusic(kMusicTrack2, true);
    audio.setMusicVolume(musicMuted ? 0.0f : musicVolume);

    for (int k = 1; k <= 7; ++k) {
        effectFile[k] = kEffectFiles[k];
        effectGain[k] = 1.0f;
    }
    for (int k = 1; k <= 7; ++k) audio.preloadEffect(effectFile[k]);

    admobCount = prefs.getInteger(pref::kAdmobCount);
    titleButtonCount = 3;

    palette[1] = {204, 122, 122};   // play
    palette[2] = {38, 153, 242};    // sound switch
    palette[3] = {114, 178, 114};   // music track 1
    palette[4] = {216, 140, 38};    // more games
    palette[5] = {216, 127, 216};   // ranking
    palette[6] = {127, 127, 127};
    palette[7] = {242, 204, 89};
    palette[8] = {140, 216, 216};
    palette[9] = {51, 76, 178};
    palette[10] = {165, 216, 165};  // music track 2
    palette[11] = {234, 186, 186};
    palette[12] = {76, 76, 76};

    adsDue = prefs.getBool(pref::kAdsDue) ? 1 : 0;
    gameSpeed = 1.0f;
    // The first game deals from the run's seed (--seed N repeats it), each later one from
    // a seed of its own.
    localSeed = engine::randomSource().lastSeed();
    engine::log(kGameLogTag, "싱글톤 데이터");
}

std::string SingleTon::bestProofField() const {
    const std::string prefix = std::to_string(bestScore) + " ";
    if (bestProof.size() <= prefix.size() || bestProof.compare(0, prefix.size(), prefix) != 0) return {};
    return bestProof.substr(prefix.size());
}

GameDeal SingleTon::takeGameDeal() {
    if (ticketInHand) {
        ticketInHand = false;
        return std::move(nextTicket);
    }
    GameDeal deal{localSeed, {}};
    localSeed = engine::Random(localSeed).next();
    return deal;
}

void SingleTon::playEffect(int k) const {
    if (effectsMuted) return;
    if (k < 1 || k > 7 || !effectFile[k]) return;
    engine::audio().playEffect(effectFile[k], false, 1.0f, 1.0f, effectGain[k]);
}
