// The headless game as a whole process: `quarvo --headless` started from nothing to its
// first drawn frame, and a whole game (Play on the title, then a few hundred drops,
// each played out, past the end of the game, and one screenshot). Each
// iteration is one process; the counters give its wall time and its peak resident
// memory (ru_maxrss of the child, from wait4).
//
// The quarvo program is looked for next to this benchmark's folder; QUARVO_BINARY
// names another one.
#include "GameBenchSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "title/FirstScene.h"

extern char** environ;

namespace {

constexpr int kDrops = 300;

std::string quarvoBinary() {
    if (const char* given = std::getenv("QUARVO_BINARY")) return given;
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "quarvo";
    for (const auto& dir : {self.parent_path(), self.parent_path().parent_path()})
        if (std::filesystem::exists(dir / "quarvo")) return (dir / "quarvo").string();
    return "quarvo";
}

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
    std::vector<std::string> args = {binary,    "--headless", "--seed",        "7",
                                     "--screen", "640x1136",  "--prefs",       prefs.string(),
                                     "--resources", QUARVO_BENCH_RESOURCE_DIR, "--script", script.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);

    ProcessRun run;
    const auto start = bench::Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, binary.c_str(), &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) return run;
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

}  // namespace

BENCHMARK(BM_Process_StartOnly)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Process_StartToFirstFrame)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Process_WholeGame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

QUARVO_GAME_BENCH_MAIN()
