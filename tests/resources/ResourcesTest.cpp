// The files the game loads at run time, as our generators make them: every picture, sound
// effect, music loop and the font is there and is what the game relies on.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "support/TempFolder.h"

namespace {

// What the game does with a file decides what must hold for it.
enum class Use {
    Square,  // every tile, button, panel and key: scaled and tinted
    Icon,    // a white symbol on transparency, tinted by the node colour
    Glow,    // a soft white spot that fades out towards its rim
    Effect,  // a short sound effect
    Music,   // a background music loop
    Font,    // the text font
};

struct ResourceFile {
    const char* name;
    Use use;
    int width = 0;  // 0: any size
    int height = 0;
};

const ResourceFile kResourceFiles[] = {
    {"SQ100.png", Use::Square, 100, 100},
    {"SQLight001.png", Use::Glow},
    {"Play.png", Use::Icon},
    {"soundOn.png", Use::Icon},
    {"soundOff3.png", Use::Icon},
    {"BGM001.png", Use::Icon},
    {"effect002.png", Use::Glow},
    {"Star100.png", Use::Icon, 100, 100},
    {"Undo003.png", Use::Icon},
    {"ReGame005.png", Use::Icon},
    {"Shift002.png", Use::Icon},
    {"KeboardDel001.png", Use::Icon},
    {"Arrow03.png", Use::Icon},
    {"22_CARTOON_BUBBLE,SMALL_BUBBLE_5.wav", Use::Effect},
    {"22_CARTOON_BUBBLE,SMALL_BUBBLE_6.wav", Use::Effect},
    {"28_CARTOON_DRIP,SINGLE_DRIP,ICE_4.wav", Use::Effect},
    {"23_CARTOON_BUBBLE, SMALL BUBBLE, LOW_3.wav", Use::Effect},
    {"29_CARTOON_DRIP, SINGLE DRIP, WATER_1.wav", Use::Effect},
    {"28_CARTOON_DRIP,SINGLE_DRIP,ICE_3.wav", Use::Effect},
    {"91_CARTOON_GRIND, RATCHET, COMIC X4_1_1.wav", Use::Effect},
    {"(Loop)S_SLP01_Tr02 I'm Okey.mp3", Use::Music},
    {"B_AB_Tr01_ALT03_Warm Thanks_Loop_Simple.mp3", Use::Music},
    {"fonts/arial.ttf", Use::Font},
};

// Lets gtest show the file name instead of a byte dump.
void PrintTo(const ResourceFile& file, std::ostream* out) { *out << file.name; }

std::string resourceFilePath(const std::string& name) {
    return std::string(QUARVO_TEST_RESOURCE_DIR) + "/" + name;
}

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

struct Rgba {
    std::uint8_t r, g, b, a;
};

// A decoded picture as plain RGBA pixels, whatever layout the PNG had.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Rgba> pixels;
    const Rgba& At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

bool loadPicture(const std::string& path, Picture& picture) {
    SurfacePtr loaded(IMG_Load(path.c_str()));
    if (!loaded) return false;
    SurfacePtr rgba(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0));
    if (!rgba) return false;
    picture.width = rgba->w;
    picture.height = rgba->h;
    picture.pixels.resize(static_cast<std::size_t>(rgba->w) * rgba->h);
    for (int y = 0; y < rgba->h; ++y) {
        const auto* row =
            static_cast<const std::uint8_t*>(rgba->pixels) + static_cast<std::ptrdiff_t>(y) * rgba->pitch;
        for (int x = 0; x < rgba->w; ++x) {
            picture.pixels[static_cast<std::size_t>(y) * rgba->w + x] = {row[4 * x], row[4 * x + 1],
                                                                         row[4 * x + 2], row[4 * x + 3]};
        }
    }
    return true;
}

struct AlphaCounts {
    int transparent = 0;
    int partial = 0;
    int opaque = 0;
    int tintedWrong = 0;  // visible pixels that are not pure white
};

AlphaCounts countAlpha(const Picture& picture) {
    AlphaCounts counts;
    for (const Rgba& pixel : picture.pixels) {
        if (pixel.a == 0) {
            ++counts.transparent;
        } else {
            if (pixel.a == 255)
                ++counts.opaque;
            else
                ++counts.partial;
            if (pixel.r != 255 || pixel.g != 255 || pixel.b != 255) ++counts.tintedWrong;
        }
    }
    return counts;
}

void expectTransparentCorners(const Picture& picture) {
    const int right = picture.width - 1;
    const int bottom = picture.height - 1;
    EXPECT_EQ(picture.At(0, 0).a, 0);
    EXPECT_EQ(picture.At(right, 0).a, 0);
    EXPECT_EQ(picture.At(0, bottom).a, 0);
    EXPECT_EQ(picture.At(right, bottom).a, 0);
}

void checkPicture(const ResourceFile& file) {
    Picture picture;
    ASSERT_TRUE(loadPicture(resourceFilePath(file.name), picture)) << IMG_GetError();
    if (file.width != 0) {
        EXPECT_EQ(picture.width, file.width);
        EXPECT_EQ(picture.height, file.height);
    }
    ASSERT_GT(picture.width, 0);
    ASSERT_GT(picture.height, 0);
    const AlphaCounts counts = countAlpha(picture);
    // Tinting multiplies the node colour in: anything but white would shift every colour.
    EXPECT_EQ(counts.tintedWrong, 0);
    const int total = picture.width * picture.height;
    switch (file.use) {
        case Use::Square:
            EXPECT_EQ(counts.opaque, total) << "the layout needs a solid square, edge to edge";
            break;
        case Use::Icon:
            expectTransparentCorners(picture);
            EXPECT_GT(counts.opaque, total / 50) << "the symbol should have a solid body";
            EXPECT_GT(counts.partial, 0) << "edges should be antialiased";
            EXPECT_GT(counts.transparent, total / 5) << "a symbol, not a filled square";
            break;
        case Use::Glow: {
            expectTransparentCorners(picture);
            EXPECT_GT(counts.partial, total / 10) << "a glow fades softly";
            const int centre = picture.At(picture.width / 2, picture.height / 2).a;
            const int nearRim = picture.At(picture.width / 2, picture.height / 20).a;
            EXPECT_GT(centre, nearRim) << "brighter in the middle than at the rim";
            break;
        }
        default:
            FAIL() << "not a picture";
    }
}

// Samples of a WAV file as -1..1 floats (interleaved), with its format.
struct Sound {
    SDL_AudioSpec audio{};
    std::vector<float> samples;
};

bool loadSound(const std::string& path, Sound& sound) {
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    if (SDL_LoadWAV(path.c_str(), &sound.audio, &buffer, &length) == nullptr) return false;
    if (sound.audio.format == AUDIO_S16LSB) {
        const auto* pcm = reinterpret_cast<const std::int16_t*>(buffer);
        sound.samples.assign(pcm, pcm + length / 2);
        for (float& sample : sound.samples) sample /= 32768.0f;
    }
    SDL_FreeWAV(buffer);
    return true;
}

float peakOf(const std::vector<float>& samples) {
    float peak = 0.0f;
    for (float sample : samples) peak = std::max(peak, std::abs(sample));
    return peak;
}

void checkEffect(const ResourceFile& file) {
    Sound sound;
    ASSERT_TRUE(loadSound(resourceFilePath(file.name), sound)) << SDL_GetError();
    EXPECT_EQ(sound.audio.freq, 44100);
    EXPECT_EQ(sound.audio.channels, 1);
    ASSERT_EQ(sound.audio.format, AUDIO_S16LSB);
    const double seconds = static_cast<double>(sound.samples.size()) / sound.audio.freq;
    EXPECT_GT(seconds, 0.03) << "too short to hear";
    EXPECT_LT(seconds, 1.5) << "an effect is a short sound";
    const float peak = peakOf(sound.samples);
    EXPECT_GT(peak, 0.3f) << "too quiet next to the music";
    EXPECT_LT(peak, 0.99f) << "clipped";
    // A sound that starts or stops away from silence clicks.
    EXPECT_LT(std::abs(sound.samples.front()), 0.01f);
    EXPECT_LT(std::abs(sound.samples.back()), 0.01f);
}

std::vector<unsigned char> ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool startsLikeMp3(const std::vector<unsigned char>& bytes) {
    if (bytes.size() < 4) return false;
    const bool id3Tag = bytes[0] == 'I' && bytes[1] == 'D' && bytes[2] == '3';
    const bool frameSync = bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0;
    return id3Tag || frameSync;
}

// Opens SDL_mixer on the silent driver once, so MP3s can be decoded without a sound card.
bool mixerReady() {
    static const bool ready = [] {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        Mix_Init(MIX_INIT_MP3);
        return Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) == 0;
    }();
    return ready;
}

void checkMusic(const ResourceFile& file) {
    const std::vector<unsigned char> bytes = ReadBytes(resourceFilePath(file.name));
    EXPECT_GT(bytes.size(), 100u * 1024u) << "20 seconds of music are more than this";
    EXPECT_TRUE(startsLikeMp3(bytes));
    if (!mixerReady()) GTEST_SKIP() << "SDL_mixer cannot open the dummy driver: " << Mix_GetError();
    Mix_Music* music = Mix_LoadMUS(resourceFilePath(file.name).c_str());
    ASSERT_NE(music, nullptr) << Mix_GetError();
    EXPECT_GE(Mix_MusicDuration(music), 20.0) << "a loop this short repeats too often";
    Mix_FreeMusic(music);
}

void checkFont(const ResourceFile& file) {
    ASSERT_EQ(TTF_WasInit() || TTF_Init() == 0, true) << TTF_GetError();
    TTF_Font* font = TTF_OpenFont(resourceFilePath(file.name).c_str(), 32);
    ASSERT_NE(font, nullptr) << TTF_GetError();
    int width = 0;
    int height = 0;
    EXPECT_EQ(TTF_SizeUTF8(font, "Ranking 12345", &width, &height), 0);
    EXPECT_GT(width, height) << "the font should lay out text";
    TTF_CloseFont(font);
}

class ResourceFileTest : public ::testing::TestWithParam<ResourceFile> {};

TEST_P(ResourceFileTest, IsWhatTheGameLoads) {
    const ResourceFile& file = GetParam();
    ASSERT_TRUE(std::filesystem::is_regular_file(resourceFilePath(file.name))) << file.name << " is missing";
    switch (file.use) {
        case Use::Square:
        case Use::Icon:
        case Use::Glow:
            checkPicture(file);
            break;
        case Use::Effect:
            checkEffect(file);
            break;
        case Use::Music:
            checkMusic(file);
            break;
        case Use::Font:
            checkFont(file);
            break;
    }
}

// gtest names allow only letters, digits and underscores; the file names have much more.
std::string readableName(const ::testing::TestParamInfo<ResourceFile>& info) {
    std::string name = std::to_string(info.index) + "_";
    for (char c : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Resources, ResourceFileTest, ::testing::ValuesIn(kResourceFiles), readableName);

// The music loops as synthesised, before MP3 encoding: the game repeats them endlessly.
struct LoopFile {
    const char* name;
};

const LoopFile kLoopFiles[] = {{"relaxed_loop.wav"}, {"warm_loop.wav"}};

void PrintTo(const LoopFile& file, std::ostream* out) { *out << file.name; }

float rmsOf(const std::vector<float>& samples, std::size_t from, std::size_t count) {
    double sum = 0.0;
    for (std::size_t i = from; i < from + count; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    return static_cast<float>(std::sqrt(sum / static_cast<double>(count)));
}

class MusicLoopTest : public ::testing::TestWithParam<LoopFile> {};

TEST_P(MusicLoopTest, RunsOnIntoItsOwnStart) {
    Sound sound;
    const std::string path = std::string(QUARVO_BINARY_DIR) + "/tools/music/" + GetParam().name;
    ASSERT_TRUE(loadSound(path, sound)) << SDL_GetError();
    ASSERT_EQ(sound.audio.channels, 2);
    ASSERT_EQ(sound.audio.format, AUDIO_S16LSB);
    const std::size_t frames = sound.samples.size() / 2;
    EXPECT_GE(frames, 20u * 44100u);
    const float peak = peakOf(sound.samples);
    EXPECT_GT(peak, 0.3f);
    EXPECT_LT(peak, 0.95f) << "no headroom for the MP3 encoder";

    // Across the seam the wave continues: no step bigger than the loop makes anywhere else ...
    float largestStep = 0.0f;
    for (std::size_t i = 2; i < sound.samples.size(); ++i) {
        largestStep = std::max(largestStep, std::abs(sound.samples[i] - sound.samples[i - 2]));
    }
    for (int channel = 0; channel < 2; ++channel) {
        const float seamStep =
            std::abs(sound.samples[channel] - sound.samples[sound.samples.size() - 2 + channel]);
        EXPECT_LE(seamStep, largestStep * 0.5f) << "channel " << channel;
    }
    // ... and the level does not drop: tails and echoes of the end sound at the start.
    const std::size_t window = 2 * 44100 / 10;
    const float start = rmsOf(sound.samples, 0, window);
    const float end = rmsOf(sound.samples, sound.samples.size() - window, window);
    EXPECT_GT(start, end * 0.5f);
    EXPECT_GT(end, start * 0.5f);
}

INSTANTIATE_TEST_SUITE_P(
    Resources, MusicLoopTest, ::testing::ValuesIn(kLoopFiles),
    [](const ::testing::TestParamInfo<LoopFile>& info) {
        return std::string(info.param.name).substr(0, std::string(info.param.name).find('.'));
    });

// Running a generator again must give the same bytes: builds stay reproducible and a
// rebuild never shows up as a changed resource.
struct GeneratorRun {
    const char* program;
    std::vector<std::string> outputs;  // file names relative to its first output folder
};

std::vector<std::string> namesOf(Use first, Use last) {
    std::vector<std::string> names;
    for (const ResourceFile& file : kResourceFiles) {
        if (file.use >= first && file.use <= last) names.push_back(file.name);
    }
    return names;
}

void PrintTo(const GeneratorRun& run, std::ostream* out) { *out << run.program; }

class GeneratorTest : public ::testing::TestWithParam<GeneratorRun> {};

TEST_P(GeneratorTest, MakesTheSameBytesEveryTime) {
    const GeneratorRun& run = GetParam();
    const TempFolder temp(std::string("resources-") + run.program);
    const std::filesystem::path& folder = temp.path();
    const std::string program = std::string(QUARVO_BINARY_DIR) + "/tools/" + run.program;
    // soundgen also wants a folder for its music WAVs: the same one will do here.
    std::string command = "'" + program + "' '" + folder.string() + "'";
    if (std::string(run.program) == "quarvo_soundgen") command += " '" + folder.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (const std::string& name : run.outputs) {
        EXPECT_EQ(ReadBytes((folder / name).string()), ReadBytes(resourceFilePath(name))) << name;
    }
    std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(
    Resources, GeneratorTest,
    ::testing::Values(GeneratorRun{"quarvo_artgen", namesOf(Use::Square, Use::Glow)},
                      GeneratorRun{"quarvo_soundgen", namesOf(Use::Effect, Use::Effect)}),
    [](const ::testing::TestParamInfo<GeneratorRun>& info) { return std::string(info.param.program); });

}  // namespace
