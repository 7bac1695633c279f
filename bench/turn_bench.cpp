// A turn's bookkeeping: the settle step that ends a block movement (one merge, or the
// end of a turn that refills the queue and saves the board for undo) and the undo save
// alone, from an empty history up to a full count (9999 turns; the history holds only
// what the undos left can reach, so the save costs the same at any count).
#include <algorithm>

#include "GameBenchSupport.h"

namespace {

constexpr int kFullHistory = 9999;

// A settled full board with no equal top pair and a waiting block on every header.
void placeQuietBoard(HelloWorld& board) {
    headless::placeBoard(board, {{1, 2, 1, 2, 1}, {2, 1, 2, 1, 2}, {1, 2, 1, 2, 1}}, {3, 3, 3}, 1);
}

// A history that has counted `count` turns, holding every snapshot an undo can reach.
void fillHistory(HelloWorld& board, int count) {
    board.UndoMake();
    for (int s = 0; s < std::min(count, board::kUndosPerGame); ++s) board.UndoSave();
    board.historyCount = count;
}

AddSubLayer001* gameBoard(benchmark::State& state) {
    bench::launchGame();
    AddSubLayer001* board = bench::startGameScene();
    if (!board) state.SkipWithError("no game scene");
    return board;
}

void BM_UndoSave(benchmark::State& state) {
    const int held = static_cast<int>(state.range(0));
    AddSubLayer001* board = gameBoard(state);
    if (!board) return;
    placeQuietBoard(*board);
    fillHistory(*board, held);
    bench::Samples samples;
    for (auto _ : state) {
        board->historyCount = held;  // a full history stays full; an empty one is reset
        const auto start = bench::Clock::now();
        board->UndoSave();
        const double ms = bench::millisSince(start);
        state.SetIterationTime(ms / 1000.0);
        samples.add(ms);
    }
    samples.report(state, true);
    state.SetLabel(held == 0 ? "empty history" : std::to_string(held) + " turns counted");
    bench::shutDownGame();
}

// The settle step at the end of a turn's fall with nothing to merge: the queue is
// refilled, the drop lane moves on and the board is saved for undo.
void BM_NumberPlus_TurnEnd(benchmark::State& state) {
    const int held = static_cast<int>(state.range(0));
    AddSubLayer001* board = gameBoard(state);
    if (!board) return;
    bench::Samples samples;
    fillHistory(*board, held);
    for (auto _ : state) {
        placeQuietBoard(*board);
        // Lane 1's header block has just fallen and left its header empty.
        const int fallen = board->headerBlock(1);
        board->blockSprite[fallen]->setPosition(kParkedPos);
        board->blockLabel[fallen]->setPosition(kParkedPos);
        board->historyCount = held;
        board->boardBusy = true;
        board->moveSettling = false;
        board->dropSettling = true;
        board->turnMerged = false;
        const auto start = bench::Clock::now();
        board->NumberPlus();
        const double ms = bench::millisSince(start);
        state.SetIterationTime(ms / 1000.0);
        samples.add(ms);
        engine::director().step(bench::kFrameSeconds);  // lets the new block's grow run out
        engine::director().advance(0.25f);
    }
    samples.report(state, true);
    state.SetLabel(held == 0 ? "turn end, empty history" : "turn end, 9999 turns counted");
    bench::shutDownGame();
}

// The settle step that finds an equal top pair: one merge with its slide, sparks,
// burst and points pop-up.
void BM_NumberPlus_Merge(benchmark::State& state) {
    AddSubLayer001* board = gameBoard(state);
    if (!board) return;
    bench::Samples samples;
    for (auto _ : state) {
        headless::placeBoard(*board, {{2, 1, 2, 1, 1}, {2, 1, 2, 1, 2}, {1, 2, 1, 2, 1}}, {3, 3, 3}, 1);
        board->boardBusy = true;
        board->moveSettling = false;
        board->dropSettling = false;
        board->comboCount = 0;
        const auto start = bench::Clock::now();
        board->NumberPlus();
        const double ms = bench::millisSince(start);
        state.SetIterationTime(ms / 1000.0);
        samples.add(ms);
        engine::director().advance(1.5f);  // the slides, sparks and pop-ups run out
    }
    samples.report(state, true);
    state.SetLabel("one merge");
    bench::shutDownGame();
}

}  // namespace

BENCHMARK(BM_UndoSave)->Arg(0)->Arg(100)->Arg(1000)->Arg(kFullHistory)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NumberPlus_TurnEnd)->Arg(0)->Arg(kFullHistory)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NumberPlus_Merge)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

QUARVO_GAME_BENCH_MAIN()
