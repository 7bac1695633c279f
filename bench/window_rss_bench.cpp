// The desktop window's memory: the game's peak resident set (VmHWM) in its window on a
// virtual X display (Xvfb), played as a player would (the title for two seconds, Return
// for Play, a few drops with Space), beside a bare SDL window of the same size made by
// this program with the same SDL, its renderer made the same way, drawing an empty frame
// sixty times a second for the same time. Both run in the same round on the same
// display; the counters give both peaks and their ratio (medians over the rounds), with
// the renderer SDL picks and again with SDL's software renderer for both.
// Sound goes to SDL's dummy driver in both (the game still decodes its music).
//
// For reference only, each round also runs the same bare window drawing one small
// picture each frame: with OpenGL drawn by the CPU the first draw of anything compiles
// shaders, which the window that only clears never does. Its peak is shown beside the
// others (`drawing_bare_rss_MB`); the ratio stays the one against the clearing window.
//
// Needs Xvfb and xdotool (scripts/bench.sh installs them). The quarvo program is looked
// for next to this benchmark's folder; QUARVO_BINARY names another one.
#include <benchmark/benchmark.h>
#include "GameBinary.h"
#include "VirtualDisplay.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr const char* kWindowTitle = "My Game";  // the game's window title
constexpr const char* kBareFlag = "--bare-window";
constexpr const char* kDrawingFlag = "--drawing";
constexpr auto kTitleRest = 2s;
constexpr auto kKeyGap = 400ms;
constexpr int kDrops = 8;
constexpr auto kAfterPlay = 1s;

using bench::onPath;
using bench::quarvoBinary;
using bench::spawn;
using bench::stop;
using bench::VirtualDisplay;

std::string selfBinary() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

// --- child processes ------------------------------------------------------------------

// Runs a short command to its end and returns what it printed.
std::string runAndRead(const std::vector<std::string>& args, const std::vector<std::string>& env,
                       const std::filesystem::path& scratch) {
    const auto out = scratch / "command.out";
    const pid_t pid = spawn(args, env, out.string());
    if (pid <= 0) return {};
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream in(out);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The peak resident set of a running process, in KiB (VmHWM), or -1.
long peakRssKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// --- the virtual display --------------------------------------------------------------

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

long valueAfter(const std::string& text, const std::string& key) {
    const auto at = text.find(key);
    return at == std::string::npos ? -1 : std::strtol(text.c_str() + at + key.size(), nullptr, 10);
}

// --- one round ------------------------------------------------------------------------

struct Round {
    std::string error;
    long gameKb = 0;
    long bareKb = 0;
    long drawingBareKb = 0;
    Geometry window;
};

class RoundRunner {
public:
    RoundRunner(const std::string& display, const std::string& renderDriver, std::filesystem::path scratch)
        : env_{"DISPLAY=" + display, "SDL_AUDIODRIVER=dummy"}, scratch_(std::move(scratch)) {
        // The window surface too: SDL would otherwise show a software frame through OpenGL.
        if (!renderDriver.empty()) {
            env_.push_back("SDL_RENDER_DRIVER=" + renderDriver);
            env_.push_back("SDL_FRAMEBUFFER_ACCELERATION=0");
        }
    }

    Round run() {
        Round round;
        std::error_code ec;
        std::filesystem::remove(scratch_ / "prefs.json", ec);
        const pid_t game = spawn({quarvoBinary(), "--prefs", (scratch_ / "prefs.json").string(), "--seed", "7",
                                  "--ranking-url", "http://127.0.0.1:9"},
                                 env_);
        if (game <= 0) return fail(round, "the game did not start: " + quarvoBinary());
        const std::string window = findWindow();
        if (window.empty()) {
            stop(game);
            return fail(round, "the game's window did not open");
        }
        round.window = geometry(window);
        // Keys go to the window under the pointer (no window manager on the display).
        xdotool({"mousemove", std::to_string(round.window.x + round.window.width / 2),
                 std::to_string(round.window.y + round.window.height / 2)});
        const auto started = std::chrono::steady_clock::now();
        playTitleThenAGame();
        const auto played = std::chrono::steady_clock::now() - started;
        round.gameKb = peakRssKb(game);
        stop(game);

        round.bareKb = bareWindowPeakKb(round.window, played, false);
        if (round.bareKb == 0) return fail(round, "the bare window did not start");
        round.drawingBareKb = bareWindowPeakKb(round.window, played, true);
        if (round.drawingBareKb == 0) return fail(round, "the drawing bare window did not start");
        if (round.gameKb <= 0 || round.bareKb <= 0 || round.drawingBareKb <= 0)
            return fail(round, "no peak resident set read");
        return round;
    }

private:
    // The peak of a bare window of the game's size kept open as long as the game was
    // played; 0 when it did not start, -1 when its peak could not be read.
    long bareWindowPeakKb(const Geometry& window, std::chrono::steady_clock::duration played, bool drawing) {
        std::vector<std::string> args{selfBinary(), kBareFlag, std::to_string(window.width),
                                      std::to_string(window.height)};
        if (drawing) args.push_back(kDrawingFlag);
        const pid_t bare = spawn(args, env_);
        if (bare <= 0) return 0;
        std::this_thread::sleep_for(played);
        const long peak = peakRssKb(bare);
        stop(bare);
        return peak;
    }
    static Round& fail(Round& round, std::string why) {
        round.error = std::move(why);
        return round;
    }
    std::string xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        return runAndRead(args, env_, scratch_);
    }
    std::string findWindow() {
        for (int i = 0; i < 200; ++i) {
            std::string found = xdotool({"search", "--name", kWindowTitle});
            found = found.substr(0, found.find('\n'));
            if (!found.empty() && std::isdigit(static_cast<unsigned char>(found[0]))) return found;
            std::this_thread::sleep_for(50ms);
        }
        return {};
    }
    Geometry geometry(const std::string& window) {
        const std::string shell = xdotool({"getwindowgeometry", "--shell", window});
        return {static_cast<int>(valueAfter(shell, "X=")), static_cast<int>(valueAfter(shell, "Y=")),
                static_cast<int>(valueAfter(shell, "WIDTH=")), static_cast<int>(valueAfter(shell, "HEIGHT="))};
    }
    void playTitleThenAGame() {
        std::this_thread::sleep_for(kTitleRest);
        xdotool({"key", "Return"});
        std::this_thread::sleep_for(kTitleRest);
        for (int i = 0; i < kDrops; ++i) {
            xdotool({"key", "space"});
            std::this_thread::sleep_for(kKeyGap);
        }
        std::this_thread::sleep_for(kAfterPlay);
    }

    std::vector<std::string> env_;
    std::filesystem::path scratch_;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// `renderDriver` empty: the renderer SDL picks (on Xvfb, OpenGL drawn by the CPU, whose
// shader compiler is a good part of both peaks); "software": SDL's own software
// renderer for both, which leaves the game's own memory.
void windowPeakRss(benchmark::State& state, const std::string& renderDriver) {
    for (const char* tool : {"Xvfb", "xdotool"})
        if (!onPath(tool)) {
            state.SkipWithError((std::string(tool) + " is not installed (scripts/bench.sh installs it)").c_str());
            return;
        }
    const auto scratch = std::filesystem::temp_directory_path() / ("quarvo-rss-" + std::to_string(::getpid()));
    std::filesystem::create_directories(scratch);
    std::vector<double> game, bare, drawingBare, ratio;
    Geometry window;
    {
        VirtualDisplay display;
        if (display.name().empty()) {
            state.SkipWithError("Xvfb did not start");
        } else {
            RoundRunner rounds(display.name(), renderDriver, scratch);
            for (auto _ : state) {
                const Round round = rounds.run();
                if (!round.error.empty()) {
                    state.SkipWithError(round.error.c_str());
                    break;
                }
                window = round.window;
                game.push_back(static_cast<double>(round.gameKb) / 1024.0);
                bare.push_back(static_cast<double>(round.bareKb) / 1024.0);
                drawingBare.push_back(static_cast<double>(round.drawingBareKb) / 1024.0);
                ratio.push_back(static_cast<double>(round.gameKb) / static_cast<double>(round.bareKb));
            }
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
    if (ratio.empty()) return;
    state.counters["game_rss_MB"] = median(game);
    state.counters["bare_rss_MB"] = median(bare);
    state.counters["drawing_bare_rss_MB"] = median(drawingBare);
    state.counters["rss_ratio"] = median(ratio);
    state.SetLabel("window " + std::to_string(window.width) + "x" + std::to_string(window.height) +
                   " under Xvfb, renderer " + (renderDriver.empty() ? "SDL's choice" : renderDriver) +
                   "; game: title, Play, " + std::to_string(kDrops) + " drops; bare: SDL window + renderer (drawing bare: + one picture)");
}

void BM_WindowPeakRss(benchmark::State& state) { windowPeakRss(state, ""); }
void BM_WindowPeakRss_SoftwareRenderer(benchmark::State& state) { windowPeakRss(state, "software"); }

// --- the bare window ------------------------------------------------------------------

// A 64 × 64 picture of four translucent colours, drawn blended, for the drawing window.
SDL_Texture* makeSmallPicture(SDL_Renderer* renderer) {
    SDL_Surface* pixels = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_RGBA32);
    if (!pixels) return nullptr;
    const SDL_Rect quarters[] = {{0, 0, 32, 32}, {32, 0, 32, 32}, {0, 32, 32, 32}, {32, 32, 32, 32}};
    const SDL_Color colours[] = {{230, 60, 60, 255}, {60, 200, 60, 200}, {60, 60, 230, 160}, {240, 220, 40, 120}};
    for (int i = 0; i < 4; ++i)
        SDL_FillRect(pixels, &quarters[i],
                     SDL_MapRGBA(pixels->format, colours[i].r, colours[i].g, colours[i].b, colours[i].a));
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, pixels);
    SDL_FreeSurface(pixels);
    if (texture) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    return texture;
}

// A window and a renderer asked for as the game's window asks for them, an empty frame
// presented sixty times a second until the process is told to stop; with `drawing`, the
// frame also shows one small picture.
int runBareWindow(int width, int height, bool drawing) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "no SDL video: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_Renderer* renderer =
        window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC) : nullptr;
    if (window && !renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    SDL_Texture* picture = drawing && renderer ? makeSmallPicture(renderer) : nullptr;
    int status = window && renderer && (picture || !drawing) ? 0 : 1;
    const SDL_FRect where{static_cast<float>(width) / 4, static_cast<float>(height) / 4, 128.0f, 128.0f};
    // Bounded: a bare window nobody stops closes by itself after a minute.
    for (int frame = 0; status == 0 && frame < 60 * 60; ++frame) {
        SDL_Event event;
        bool quit = false;
        while (SDL_PollEvent(&event)) quit |= event.type == SDL_QUIT;
        if (quit) break;
        SDL_SetRenderDrawColor(renderer, 216, 216, 216, 255);
        SDL_RenderClear(renderer);
        if (picture) SDL_RenderCopyF(renderer, picture, nullptr, &where);
        SDL_RenderPresent(renderer);
        SDL_Delay(16);
    }
    if (picture) SDL_DestroyTexture(picture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
    return status;
}

}  // namespace

BENCHMARK(BM_WindowPeakRss)->Iterations(3)->Unit(benchmark::kSecond);
BENCHMARK(BM_WindowPeakRss_SoftwareRenderer)->Iterations(3)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], kBareFlag) == 0)
        return runBareWindow(std::atoi(argv[2]), std::atoi(argv[3]), argc == 5 && std::strcmp(argv[4], kDrawingFlag) == 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
