// Long games of random but legal taps: whatever the player does, every turn ends with an
// open board (or a finished game) and a consistent board.
#include <random>
#include <set>
#include <string>
#include <utility>

#include "BoardHarness.h"

namespace {

class LongPlay : public BoardHarness, public ::testing::WithParamInterface<std::uint32_t> {
protected:
    // A move that makes a merge, as a player looking for one would choose; {0, 0} if none.
    std::pair<int, int> mergingMove() const {
        for (int from = 1; from <= board::kLaneCount; ++from)
            for (int to = 1; to <= board::kLaneCount; ++to) {
                const int a = board->laneTopBlock(from);
                const int b = board->laneTopBlock(to);
                if (from != to && a != 0 && b != 0 && board->blockNumber[a] == board->blockNumber[b])
                    return {from, to};
            }
        return {0, 0};
    }
    void expectConsistentBoard(int step) {
        std::set<std::pair<float, float>> taken;
        int onHeaders = 0;
        for (int i = 1; i <= board::kBlockCount; ++i) {
            const engine::Point p = board->blockSprite[i]->position();
            EXPECT_EQ(board->blockLabel[i]->position(), p) << "step " << step << ", block " << i;
            if (p == kParkedPos) continue;
            EXPECT_TRUE(taken.insert({p.x, p.y}).second) << "step " << step << ": two blocks share a place";
            const bool onCell = board->cellAt(p) != 0;
            const bool onHeader = board->headerAt(p) != 0;
            onHeaders += onHeader;
            EXPECT_TRUE(onCell || onHeader) << "step " << step << ": block " << i << " is between places";
        }
        EXPECT_EQ(onHeaders, board::kLaneCount) << "step " << step << ": every header holds its next block";
        for (int lane = 1; lane <= board::kLaneCount; ++lane) {
            const std::vector<int> numbers = board->laneNumbers(lane);
            for (std::size_t k = 1; k < numbers.size(); ++k)
                EXPECT_NE(numbers[k], numbers[k - 1]) << "step " << step << ": an unmerged pair in lane " << lane;
        }
    }
};

TEST_P(LongPlay, EveryTurnEndsWithAnOpenConsistentBoard) {
    startGame(GetParam());
    std::mt19937 hands(GetParam());
    for (int step = 0; step < 300 && !board->gameOver; ++step) {
        const auto [from, to] = mergingMove();
        if (from != 0 && hands() % 4 != 0) {
            tapLane(from);
            if (hands() % 3 == 0) tapNode(board->undoButton);  // undo with a block lifted
            tapLane(to);
        } else {
            switch (hands() % 6) {
                case 0:
                    tapDropBar();
                    break;
                case 1:
                    tapNode(board->undoButton);
                    break;
                case 2:
                    tapNode(board->speedButton);
                    break;
                default:
                    tapLane(static_cast<int>(hands() % board::kLaneCount) + 1);
                    if (hands() % 3 == 0) tapNode(board->undoButton);
                    tapLane(static_cast<int>(hands() % board::kLaneCount) + 1);
            }
        }
        ASSERT_TRUE(settle()) << "step " << step;
        if (board->gameOver) break;
        ASSERT_FALSE(board->boardBusy) << "step " << step << ": the board stayed closed";
        if (board->liftedColumn != 0) continue;  // a lift is waiting for its second tap
        expectConsistentBoard(step);
        if (HasFailure()) return;
    }
    // Every fall found its waiting block: the turn never had to be rescued.
    for (const auto& line : engine::logLines())
        EXPECT_EQ(line.text.find("no waiting block"), std::string::npos) << line.text;
}

INSTANTIATE_TEST_SUITE_P(Seeds, LongPlay, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u),
                         [](const auto& info) { return "Seed" + std::to_string(info.param); });

}  // namespace
