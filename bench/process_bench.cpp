// The headless game as a whole process: `quarvo --headless` started from nothing to its
// first drawn frame, and a whole game (Play on the title, then a few hundred drops,
// each played out, past the end of the game, and one screenshot). Each
// iteration is one process; the counters give its wall time and its peak resident
// memory (ru_maxrss of the child, from wait4).
//
// Also the windowed game's close: from its last frame to the end of the process.
//
// The quarvo program is looked for next to this benchmark's folder; QUARVO_BINARY
// names another one.
#include "GameBenchSupport.h"
#include "GameBinary.h"
#include "VirtualDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "title/FirstScene.h"

extern char** environ;

namespace {

constexpr int kDrops = 300;

using bench::quarvoBinary;

std::string at(engine::Point p) {
    std::ostringstream out;
    out << p.x << ' ' << p.y;
    return out.str();
}

// Where a player taps: Play on the title and the drop bar of the board, read from the
// game itself so the scripts follow its layout.
struct TapPoints {
    engine::Point play;
    engine::Point dropBar;
};

bool findTapPoints(TapPoints& points) {
    bench::launchGame();
    auto* scene = engine::director().runningScene();
    auto* title = scene && !scene->children().empty() ? dynamic_cast<FirstScene*>(scene->children().front().get())
                                                       : nullptr;
    // The title is freed once the game scene runs: read Play first.
    if (title) points.play = title->stageButton[1]->position();
    AddSubLayer001* board = title ? bench::startGameScene() : nullptr;
    if (board) points.dropBar = board->dropBar->position();
    bench::shutDownGame();
    return board != nullptr;
}

bool writeFile(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file);
    out << text;
    return static_cast<bool>(out);
}

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The whole number after the first `key` in `text`, or -1.
long numberAfter(const std::string& text, const std::string& key) {
    const auto at = text.find(key);
    if (at == std::string::npos) return -1;
    return std::strtol(text.c_str() + at + key.size(), nullptr, 10);
}

struct ProcessRun {
    bool ok = false;
    double wallMs = 0;
    long maxRssKb = 0;
};

// Runs the game headless on a script with a fresh preference file.
ProcessRun runHeadless(const std::filesystem::path& script) {
    const auto prefs = bench::scratchDir() / "process-prefs.json";
    std::error_code ec;
    std::filesystem::remove(prefs, ec);
    const std::string binary = quarvoBinary();
    const std::vector<std::string> args = {binary,    "--headless", "--seed",        "7",
                                           "--screen", "640x1136",  "--prefs",       prefs.string(),
                                           "--resources", QUARVO_BENCH_RESOURCE_DIR, "--script", script.string()};

    ProcessRun run;
    const auto start = bench::Clock::now();
    const pid_t pid = bench::spawn(args, {});
    if (pid <= 0) return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return run;
    run.wallMs = bench::millisSince(start);
    run.maxRssKb = usage.ru_maxrss;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

void measureProcess(benchmark::State& state, const std::string& scriptText, const char* label) {
    const auto script = bench::scratchDir() / "process-script.txt";
    if (!writeFile(script, scriptText)) {
        state.SkipWithError("cannot write the script");
        return;
    }
    bench::Samples samples;
    long peakKb = 0;
    for (auto _ : state) {
        const ProcessRun run = runHeadless(script);
        if (!run.ok) {
            state.SkipWithError(("the headless game failed: " + quarvoBinary()).c_str());
            break;
        }
        state.SetIterationTime(run.wallMs / 1000.0);
        samples.add(run.wallMs);
        peakKb = std::max(peakKb, run.maxRssKb);
    }
    samples.report(state, false);
    state.counters["maxrss_MB"] = static_cast<double>(peakKb) / 1024.0;
    state.SetLabel(label);
}

// The same start with no frame drawn: what the launch costs without the screenshot.
void BM_Process_StartOnly(benchmark::State& state) {
    measureProcess(state, "wait 0.0167\n", "launch, title, one frame stepped, no shot");
}

void BM_Process_StartToFirstFrame(benchmark::State& state) {
    const auto shot = bench::scratchDir() / "first-frame.png";
    measureProcess(state, "shot " + shot.string() + "\n", "launch, title, first frame drawn and saved as PNG");
}

void BM_Process_WholeGame(benchmark::State& state) {
    TapPoints points;
    if (!findTapPoints(points)) {
        state.SkipWithError("no game scene to read the layout from");
        return;
    }
    std::string script = "tap " + at(points.play) + "\nsettle\n";
    for (int i = 0; i < kDrops; ++i) script += "tap " + at(points.dropBar) + "\nsettle\n";
    const auto dump = bench::scratchDir() / "game-end.json";
    script += "shot " + (bench::scratchDir() / "game-end.png").string() + "\n";
    script += "dump " + dump.string() + "\n";
    measureProcess(state, script, "Play, 300 drop taps (game over on the way), one shot");
    // Shows that the script played a whole game: the board's flag and score at the end.
    const std::string end = readFile(dump);
    state.counters["game_over"] = end.find("\"gameOver\": true") != std::string::npos ? 1 : 0;
    state.counters["final_score"] = static_cast<double>(numberAfter(end, "\"score\": "));
}

// The windowed game for the close benchmark: SDL's dummy video driver (no display
// needed), the sound device of `audioDriver`, its log read through a pipe.
class WindowedGame {
public:
    explicit WindowedGame(const std::string& audioDriver) {
        const auto prefs = bench::scratchDir() / "close-prefs.json";
        std::error_code ec;
        std::filesystem::remove(prefs, ec);
        const std::string binary = quarvoBinary();
        std::vector<std::string> args = {binary, "--prefs", prefs.string(), "--resources", QUARVO_BENCH_RESOURCE_DIR};
        std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=" + audioDriver,
                                        "SDL_DISKAUDIOFILE=/dev/null"};
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "SDL_", 4) != 0) env.push_back(*e);
        int pipeEnds[2];
        if (pipe2(pipeEnds, O_CLOEXEC) != 0) return;  // the game keeps only its own end, as its stderr
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&files, pipeEnds[1], 2);
        std::vector<char*> argv = pointers(args), envp = pointers(env);
        if (posix_spawn(&pid_, binary.c_str(), &files, nullptr, argv.data(), envp.data()) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&files);
        ::close(pipeEnds[1]);
        log_ = pipeEnds[0];
    }
    ~WindowedGame() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (log_ >= 0) ::close(log_);
    }
    WindowedGame(const WindowedGame&) = delete;
    WindowedGame& operator=(const WindowedGame&) = delete;

    // Reads the log until a line holds `text` (true) or the log ends or 10 s pass.
    bool waitForLog(const std::string& text) {
        const auto deadline = bench::Clock::now() + std::chrono::seconds(10);
        while (bench::Clock::now() < deadline) {
            if (const auto at = seen_.find(text); at != std::string::npos) {
                seen_.erase(0, at + text.size());
                return true;
            }
            if (!readSome(100)) return false;
        }
        return false;
    }

    // The close as a window close asks for it: SDL turns SIGTERM into the same quit event.
    // Gives the milliseconds from the end of the frame loop to the end of the process
    // (and from the request to the end), or false when the game did not close cleanly.
    bool closeWindow(double& afterLastFrameMs, double& afterRequestMs) {
        const auto asked = bench::Clock::now();
        if (pid_ <= 0 || kill(pid_, SIGTERM) != 0) return false;
        if (!waitForLog(kLoopEnded)) return false;
        const auto loopEnded = bench::Clock::now();
        int status = 0;
        const pid_t done = waitpid(pid_, &status, 0);
        const auto ended = bench::Clock::now();
        pid_ = 0;
        afterLastFrameMs = std::chrono::duration<double, std::milli>(ended - loopEnded).count();
        afterRequestMs = std::chrono::duration<double, std::milli>(ended - asked).count();
        return done > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    bool started() const { return pid_ > 0 && log_ >= 0; }
    static constexpr const char* kLoopEnded = "[platform] frame loop ended";

private:
    static std::vector<char*> pointers(std::vector<std::string>& texts) {
        std::vector<char*> out;
        for (auto& t : texts) out.push_back(t.data());
        out.push_back(nullptr);
        return out;
    }

    // Waits up to `ms` for log output; false at its end.
    bool readSome(int ms) {
        pollfd want{log_, POLLIN, 0};
        if (poll(&want, 1, ms) <= 0) return true;
        char buffer[4096];
        const ssize_t got = read(log_, buffer, sizeof buffer);
        if (got <= 0) return false;
        seen_.append(buffer, static_cast<std::size_t>(got));
        return true;
    }

    pid_t pid_ = 0;
    int log_ = -1;
    std::string seen_;
};

// The window is closed half a second after it opened, with the title's music playing.
// QUARVO_BENCH_AUDIODRIVER picks SDL's sound driver for it ("dummy" by default; "disk"
// writes the sound to /dev/null at the device's own pace).
void BM_Process_CloseAfterLastFrame(benchmark::State& state) {
    const char* chosen = std::getenv("QUARVO_BENCH_AUDIODRIVER");
    const std::string driver = chosen && *chosen ? chosen : "dummy";
    bench::Samples afterLastFrame, afterRequest;
    for (auto _ : state) {
        WindowedGame game(driver);
        if (!game.started() || !game.waitForLog("[platform] window ")) {
            state.SkipWithError(("the windowed game did not start: " + quarvoBinary()).c_str());
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        double lastFrameMs = 0, requestMs = 0;
        if (!game.closeWindow(lastFrameMs, requestMs)) {
            state.SkipWithError("the windowed game did not close cleanly");
            break;
        }
        state.SetIterationTime(lastFrameMs / 1000.0);
        afterLastFrame.add(lastFrameMs);
        afterRequest.add(requestMs);
    }
    afterLastFrame.report(state, false);
    afterRequest.report(state, false, "request_");
    state.SetLabel("window closed: last frame to process end, SDL audio driver " + driver);
}

}  // namespace

BENCHMARK(BM_Process_StartOnly)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Process_StartToFirstFrame)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Process_WholeGame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Process_CloseAfterLastFrame)->UseManualTime()->Iterations(12)->Unit(benchmark::kMillisecond);

QUARVO_GAME_BENCH_MAIN()
