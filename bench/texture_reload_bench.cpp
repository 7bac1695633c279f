// What a picture costs when it comes back on screen after a while away. The renderer
// lets a picture's pixels go once its texture is made, and frees a texture that no drawn
// frame used for a while, so the next frame that shows the picture reads its file,
// decodes it and makes the texture again. Each path below is played as a player plays
// it, through the headless engine with the desktop loop's rule for drawing (a frame is
// drawn only when the picture changed), into the software renderer at 640 × 1136 and,
// when Xvfb is at hand, into the game's own window on a virtual display with the renderer
// SDL picks there (OpenGL drawn by the CPU), each draw waited for to its end:
//
//   TitleAfterLongGame      the title, Play, a careful game of many turns, then Back:
//                           the title's pictures come back.
//   SparksAfterQuietSpell   a merge (burst and sparks), then turns without a merge,
//                           then a merge again: the burst and the spark come back.
//
// Every round runs in a child process of its own, so that its peak resident set is its
// own. `Freeing` runs the renderer as the game does; `Kept` draws, in every drawn frame,
// every picture shown so far once more outside the screen, which keeps all their
// textures: the renderer without the freeing. Both play the same frames (same seed,
// simulated clock). The counters (medians over the rounds):
//
//   back_frame_ms     the draw of the first frame that shows the path's picture again
//   back_step_ms      the engine's step before it
//   ordinary_ms       the same picture drawn again, every texture made (median of 60)
//   worst_after_ms    the slowest draw from the key or tap to the end of the round
//   peak_rss_MB       the round's peak resident set (VmHWM)
//   before_back_rss_MB the resident set just before the path's key or tap
#include "CarefulGames.h"
#include "GameBenchSupport.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "engine/frame_pacer.h"
#include "engine/image_node.h"
#include "engine/particles.h"
#include "headless/CarefulPlayer.h"
#include "VirtualDisplay.h"
#include "game/DesignSize.h"
#include "platform/DesktopWindow.h"
#include "platform/FrameRenderer.h"
#include "platform/LargeBlocks.h"
#include "platform/SoftwareFrame.h"

namespace {

enum class Freeing { AsTheGameDoes, Kept };
enum class Output { Software, Window };

// Where the frames go; draw() returns once the picture is drawn.
class Target {
public:
    virtual ~Target() = default;
    virtual bool ok() const = 0;
    virtual void draw(const engine::DrawList& list, engine::Size visibleDesign) = 0;
};

class SoftwareTarget : public Target {
public:
    SoftwareTarget() : frame_(640, 1136) {}
    bool ok() const override { return frame_.ok(); }
    void draw(const engine::DrawList& list, engine::Size visibleDesign) override { frame_.draw(list, visibleDesign); }

private:
    platform::SoftwareFrame frame_;
};

// The game's window as the desktop game opens it. A drawing is waited for by reading one
// pixel back; it is not shown (a vsynced present would only wait for the display).
class WindowTarget : public Target {
public:
    WindowTarget() {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        window_ = platform::DesktopWindow::open("My Game", kDesignSize, platform::SurfaceBits{});
        if (window_) renderer_ = std::make_unique<platform::FrameRenderer>(window_->renderer());
    }
    ~WindowTarget() override {
        renderer_.reset();
        window_.reset();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    bool ok() const override { return renderer_ != nullptr; }
    void draw(const engine::DrawList& list, engine::Size visibleDesign) override {
        renderer_->draw(list, visibleDesign);
        Uint32 pixel = 0;
        const SDL_Rect one{0, 0, 1, 1};
        SDL_RenderReadPixels(window_->renderer(), &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);
    }

private:
    std::unique_ptr<platform::DesktopWindow> window_;
    std::unique_ptr<platform::FrameRenderer> renderer_;
};

std::unique_ptr<Target> makeTarget(Output output) {
    if (output == Output::Software) return std::make_unique<SoftwareTarget>();
    return std::make_unique<WindowTarget>();
}

struct RoundFigures {
    bool ok = false;
    char error[96] = {};
    double backFrameMs = 0.0;
    double backStepMs = 0.0;
    double ordinaryMs = 0.0;
    double worstFrameMs = 0.0;
    long peakKb = 0;
    long beforeBackKb = 0;
    int framesDrawn = 0;
};

// VmHWM or VmRSS of this process, in KiB.
long statusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
    return -1;
}

// Every picture file the scene graph under `node` shows.
void collectPictures(const engine::Node& node, std::set<std::string>& files) {
    if (const auto* image = dynamic_cast<const engine::ImageNode*>(&node); image && !image->file().empty())
        files.insert(image->file());
    if (const auto* burst = dynamic_cast<const engine::ParticleBurst*>(&node); burst && !burst->config().texture.empty())
        files.insert(burst->config().texture);
    for (const auto& child : node.children()) collectPictures(*child, files);
}

// The game's frame loop on a simulated clock: steps of 1/60 s, a frame drawn only when
// the picture changed, each draw timed.
class Screen {
public:
    Screen(Freeing freeing, Output output) : freeing_(freeing), target_(makeTarget(output)) {}
    bool ok() const { return target_->ok(); }

    // One pass of the loop; true when it drew.
    bool pass() {
        const auto stepStart = bench::Clock::now();
        pacer_.advance(bench::kFrameSeconds);
        lastStepMs_ = bench::millisSince(stepStart);
        if (!pacer_.pictureDue()) return false;
        draw();
        pacer_.pictureDrawn();
        return true;
    }
    void passes(int count) {
        for (int i = 0; i < count; ++i) pass();
    }
    // Passes until the board takes input again (bounded).
    void playOut(const HelloWorld& board) {
        for (int i = 0; i < 60 * 60 && board.boardBusy && !board.gameOver; ++i) pass();
    }
    // Draws the picture on screen now, whether or not it changed.
    double draw() {
        list_.clear();
        engine::buildFrame(engine::director(), list_);
        if (freeing_ == Freeing::Kept) keepEveryPictureDrawn();
        const auto start = bench::Clock::now();
        target_->draw(list_, engine::director().visibleSize());
        lastDrawMs_ = bench::millisSince(start);
        worstMs_ = std::max(worstMs_, lastDrawMs_);
        ++framesDrawn_;
        return lastDrawMs_;
    }
    // Whether the list just drawn shows the picture read from `file`.
    bool shows(const std::string& file) const {
        const engine::Bitmap* wanted = engine::loadImage(file).get();
        for (std::size_t i = 0; i < list_.quads().size() - kept_; ++i)
            if (list_.quads()[i].bitmap == wanted && list_.quads()[i].alpha > 0) return true;
        return false;
    }

    double lastDrawMs() const { return lastDrawMs_; }
    double lastStepMs() const { return lastStepMs_; }
    double worstMs() const { return worstMs_; }
    void forgetWorst() { worstMs_ = 0.0; }
    int framesDrawn() const { return framesDrawn_; }

private:
    // One more quad per picture shown so far, outside the screen: the renderer then
    // counts every texture as used and frees none.
    void keepEveryPictureDrawn() {
        std::set<std::string> files;
        if (auto* scene = engine::director().runningScene()) collectPictures(*scene, files);
        if (auto* scene = engine::director().outgoingScene()) collectPictures(*scene, files);
        for (const auto& file : files)
            if (!pictures_.count(file)) pictures_[file] = engine::loadImage(file);
        kept_ = 0;
        for (const auto& [file, bitmap] : pictures_) {
            if (!bitmap) continue;
            engine::DrawQuad quad;
            quad.corners[0] = {-1000.0f, -1000.0f};
            quad.corners[1] = {-999.0f, -1000.0f};
            quad.corners[2] = {-999.0f, -999.0f};
            quad.corners[3] = {-1000.0f, -999.0f};
            quad.bitmap = bitmap.get();
            list_.add(quad);
            ++kept_;
        }
    }

    Freeing freeing_;
    std::unique_ptr<Target> target_;
    engine::FramePacer pacer_;
    engine::DrawList list_;
    std::map<std::string, std::shared_ptr<engine::Bitmap>> pictures_;
    std::size_t kept_ = 0;
    double lastDrawMs_ = 0.0;
    double lastStepMs_ = 0.0;
    double worstMs_ = 0.0;
    int framesDrawn_ = 0;
};

using bench::pressKey;

// From the title, Play, and the game's board once the fade has ended.
AddSubLayer001* playFromTitle(Screen& screen) {
    screen.passes(60);
    pressKey(engine::KeyCode::Return);
    for (int i = 0; i < 120 && engine::director().transitioning(); ++i) screen.pass();
    return bench::runningBoard();
}

// A path: plays up to the moment before the picture comes back (false when the game
// did not get there), then the key or tap that brings it back.
struct Path {
    const char* name;
    const char* picture;  // the picture that comes back
    std::function<bool(Screen&)> playUpTo;
    std::function<void()> bringBack;
};

constexpr int kCarefulTurns = 40;
constexpr int kQuietTurns = 12;

bool longGame(Screen& screen) {
    AddSubLayer001* board = playFromTitle(screen);
    if (!board) return false;
    for (int turn = 0; turn < kCarefulTurns && !board->gameOver; ++turn) {
        const headless::CarefulMove move = headless::pickCarefulMove(*board);
        if (move.from != 0) {
            pressKey(bench::laneKey(move.from));
            pressKey(bench::laneKey(move.to));
        } else {
            pressKey(engine::KeyCode::Space);
        }
        screen.playOut(*board);
        screen.passes(12);  // the player looks at the board a moment
    }
    return !board->gameOver;
}

// A full board's waiting 3 falls on a 3: one merge with its burst and sparks.
void placeMerge(AddSubLayer001& board) {
    headless::placeBoard(board, {{7, 6, 5, 4, 3}, {1, 2, 1, 2, 1}, {2, 1, 2, 1, 2}}, {3, 1, 2}, 1);
}
// The waiting 4 falls on a 1 and the board stays as low: no merge.
void placeNoMerge(AddSubLayer001& board) {
    headless::placeBoard(board, {{2, 1}, {1, 2}, {2, 1}}, {4, 5, 6}, 1);
}

bool mergeThenQuietTurns(Screen& screen) {
    AddSubLayer001* board = playFromTitle(screen);
    if (!board) return false;
    placeMerge(*board);
    pressKey(engine::KeyCode::Space);
    screen.playOut(*board);
    for (int turn = 0; turn < kQuietTurns; ++turn) {
        placeNoMerge(*board);
        pressKey(engine::KeyCode::Space);
        screen.playOut(*board);
        screen.passes(6);
    }
    placeMerge(*board);
    return !board->gameOver;
}

const Path kPaths[] = {
    {"TitleAfterLongGame", "soundOn.png", longGame, [] { pressKey(engine::KeyCode::Back); }},
    {"SparksAfterQuietSpell", "Star100.png", mergeThenQuietTurns, [] { pressKey(engine::KeyCode::Space); }},
};

RoundFigures fail(const char* why) {
    RoundFigures figures;
    std::snprintf(figures.error, sizeof figures.error, "%s", why);
    return figures;
}

// One round in this (child) process.
RoundFigures playRound(const Path& path, Freeing freeing, Output output) {
    platform::mapLargeBlocksAlone();  // as the desktop game does at its start
    bench::launchGame(7);
    Screen screen(freeing, output);
    if (!screen.ok()) return fail(output == Output::Software ? "no software frame" : "no window on the virtual display");
    if (!path.playUpTo(screen)) return fail("the game did not get to the moment");
    RoundFigures figures;
    figures.beforeBackKb = statusKb("VmRSS:");
    screen.forgetWorst();
    path.bringBack();
    bool found = false;
    for (int i = 0; i < 60 * 10 && !found; ++i)
        if (screen.pass() && screen.shows(path.picture)) found = true;
    if (!found) return fail("the picture did not come back");
    figures.backFrameMs = screen.lastDrawMs();
    figures.backStepMs = screen.lastStepMs();
    screen.passes(120);
    std::vector<double> ordinary;
    for (int i = 0; i < 60; ++i) ordinary.push_back(screen.draw());
    std::sort(ordinary.begin(), ordinary.end());
    figures.ordinaryMs = ordinary[ordinary.size() / 2];
    figures.worstFrameMs = screen.worstMs();
    figures.framesDrawn = screen.framesDrawn();
    figures.peakKb = statusKb("VmHWM:");
    figures.ok = true;
    return figures;
}

// The round in a child process of its own, its figures sent back through a pipe.
RoundFigures playRoundApart(const Path& path, Freeing freeing, Output output) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return fail("no pipe");
    const pid_t child = ::fork();
    if (child < 0) return fail("no child process");
    if (child == 0) {
        ::close(pipeEnds[0]);
        const RoundFigures figures = playRound(path, freeing, output);
        const ssize_t written = ::write(pipeEnds[1], &figures, sizeof figures);
        bench::removeScratchDir();
        // The engine's own statics are not torn down: the child ends here.
        ::_exit(written == static_cast<ssize_t>(sizeof figures) ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    RoundFigures figures;
    const ssize_t got = ::read(pipeEnds[0], &figures, sizeof figures);
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (got != static_cast<ssize_t>(sizeof figures)) return fail("the round's process ended without its figures");
    return figures;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

void pictureComesBack(benchmark::State& state, const Path& path, Freeing freeing, Output output) {
    std::unique_ptr<bench::VirtualDisplay> display;
    if (output == Output::Window) {
        if (!bench::onPath("Xvfb")) {
            state.SkipWithError("Xvfb is not installed (scripts/bench.sh installs it)");
            return;
        }
        display = std::make_unique<bench::VirtualDisplay>();
        if (display->name().empty()) {
            state.SkipWithError("Xvfb did not start");
            return;
        }
        ::setenv("DISPLAY", display->name().c_str(), 1);
    }
    std::vector<double> back, step, ordinary, worst, peak, beforeBack;
    int framesDrawn = 0;
    for (auto _ : state) {
        const RoundFigures figures = playRoundApart(path, freeing, output);
        if (!figures.ok) {
            state.SkipWithError(figures.error);
            return;
        }
        state.SetIterationTime(figures.backFrameMs / 1000.0);
        back.push_back(figures.backFrameMs);
        step.push_back(figures.backStepMs);
        ordinary.push_back(figures.ordinaryMs);
        worst.push_back(figures.worstFrameMs);
        peak.push_back(static_cast<double>(figures.peakKb) / 1024.0);
        beforeBack.push_back(static_cast<double>(figures.beforeBackKb) / 1024.0);
        framesDrawn = figures.framesDrawn;
    }
    state.counters["back_frame_ms"] = median(back);
    state.counters["back_step_ms"] = median(step);
    state.counters["ordinary_ms"] = median(ordinary);
    state.counters["worst_after_ms"] = median(worst);
    state.counters["peak_rss_MB"] = median(peak);
    state.counters["before_back_rss_MB"] = median(beforeBack);
    state.counters["frames_drawn"] = framesDrawn;
    state.SetLabel(std::string(path.picture) + (output == Output::Window ? ", window on Xvfb" : ", software") +
                   (freeing == Freeing::Kept ? ", textures kept" : ", as the game frees"));
}

}  // namespace

int main(int argc, char** argv) {
    for (Output output : {Output::Software, Output::Window})
        for (const Path& path : kPaths)
            for (Freeing freeing : {Freeing::AsTheGameDoes, Freeing::Kept}) {
                const std::string name = std::string("BM_PictureComesBack/") + path.name +
                                         (output == Output::Window ? "/Window" : "/Software") +
                                         (freeing == Freeing::Kept ? "/Kept" : "/Freeing");
                benchmark::RegisterBenchmark(name.c_str(), [&path, freeing, output](benchmark::State& state) {
                    pictureComesBack(state, path, freeing, output);
                })->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
            }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::removeScratchDir();
    return 0;
}
