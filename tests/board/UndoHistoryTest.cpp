// Undo over whole games, played by keys as a player plays them: seeded games with undos
// at chosen moments (right after the opening, after a restart, three in a row after a
// long game, between turns, with a block lifted). After every undo that went back and at
// the end, the board is written down: the lanes and headers, the score, the drop lane,
// the undos left, the turns that can still be taken back and a check sum of every pool
// block's place and number (parked blocks included). The expected lines were written
// down from games played with the history that kept every turn, so any change to how
// the history is kept must come to exactly the same boards.
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "BoardHarness.h"
#include "engine/random.h"
#include "headless/CarefulPlayer.h"
#include "headless/ReplayRun.h"
#include "support/TestNames.h"

namespace {

struct UndoGame {
    std::string name;
    std::uint32_t seed;
    // Words played in order: "d" drop, "mAB" move lane A's top onto lane B, "lA" lift
    // lane A only, "u" undo, "s" speed, "r" restart, "pN" N turns of a careful player
    // (headless/CarefulPlayer.h), "gN" N keys of a seeded random player (lifts, moves,
    // drops and undos); every word is played out before the next.
    std::string play;
    std::vector<std::string> expected;  // one line per undo that went back, then the end
};

void PrintTo(const UndoGame& game, std::ostream* os) { *os << game.name; }

// FNV-1a over the words of a board.
class CheckSum {
public:
    void add(long long v) {
        for (int byte = 0; byte < 8; ++byte) {
            hash_ ^= static_cast<unsigned char>(v >> (8 * byte));
            hash_ *= 1099511628211ull;
        }
    }
    unsigned value() const { return static_cast<unsigned>(hash_ ^ (hash_ >> 32)); }

private:
    unsigned long long hash_ = 1469598103934665603ull;
};

class UndoHistory : public BoardHarness, public ::testing::WithParamInterface<UndoGame> {
protected:
    void key(engine::KeyCode k) { engine::eventDispatcher().keyReleased(k); }
    static engine::KeyCode laneKey(int lane) {
        return lane == 1 ? engine::KeyCode::Digit1 : lane == 2 ? engine::KeyCode::Digit2 : engine::KeyCode::Digit3;
    }
    // Plays the key out and follows a restart to its new board.
    void press(engine::KeyCode k) {
        key(k);
        ASSERT_TRUE(settle());
        board = layerAs<AddSubLayer001>();
        ASSERT_NE(board, nullptr);
    }

    std::string boardLine() const {
        CheckSum sum;
        for (int i = 1; i <= board::kBlockCount; ++i) {
            const engine::Point p = board->blockSprite[i]->position();
            sum.add(static_cast<long long>(p.x * 16.0f));
            sum.add(static_cast<long long>(p.y * 16.0f));
            // A parked block's number does not matter.
            sum.add(p == kParkedPos ? -1 : board->blockNumber[i]);
        }
        char tail[96];
        std::snprintf(tail, sizeof tail, " d%d u%d n%d #%08x", board->dropLane, board->undoLeft, board->historyCount,
                      sum.value());
        return proof::boardText(*board) + tail;
    }

    void undo(std::vector<std::string>& lines) {
        const int before = board->undoLeft;
        press(engine::KeyCode::U);
        if (board->undoLeft != before) lines.push_back(boardLine());
    }

    // `turns` turns of the careful player (fewer when the game ends first).
    void carefulTurns(int turns) {
        for (int turn = 0; turn < turns && !board->gameOver && !HasFatalFailure(); ++turn) {
            const headless::CarefulMove move = headless::pickCarefulMove(*board);
            if (move.from != 0) {
                press(laneKey(move.from));
                press(laneKey(move.to));
            } else {
                press(engine::KeyCode::Space);
            }
        }
    }
    // `keys` keys of a seeded random player.
    void randomKeys(int keys, engine::Random& hands, std::vector<std::string>& lines) {
        for (int k = 0; k < keys && !board->gameOver && !HasFatalFailure(); ++k) {
            const unsigned pick = hands.next() % 20;
            const int lane = static_cast<int>(hands.next() % 3) + 1;
            if (board->liftedColumn != 0 || pick < 6) {
                press(laneKey(lane));
            } else if (pick < 17) {
                press(engine::KeyCode::Space);
            } else {
                undo(lines);
            }
        }
    }

    std::vector<std::string> playGame(const UndoGame& game) {
        std::vector<std::string> lines;
        startGame(game.seed);
        engine::Random hands(game.seed * 7919u + 1u);
        std::istringstream words(game.play);
        std::string word;
        while (words >> word && !HasFatalFailure()) {
            const char kind = word[0];
            const int a = word.size() > 1 ? word[1] - '0' : 0;
            const int b = word.size() > 2 ? word[2] - '0' : 0;
            switch (kind) {
                case 'd': press(engine::KeyCode::Space); break;
                case 'm':
                    press(laneKey(a));
                    press(laneKey(b));
                    break;
                case 'l': press(laneKey(a)); break;
                case 'u': undo(lines); break;
                case 's': press(engine::KeyCode::S); break;
                case 'r': press(engine::KeyCode::R); break;
                case 'p': carefulTurns(std::stoi(word.substr(1))); break;
                case 'g': randomKeys(std::stoi(word.substr(1)), hands, lines); break;
                default: ADD_FAILURE() << "unknown word " << word;
            }
        }
        lines.push_back(boardLine());
        return lines;
    }
};

std::string asTable(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += "\n    \"" + line + "\",";
    return out;
}

TEST_P(UndoHistory, ComesToTheSameBoards) {
    const UndoGame& game = GetParam();
    const std::vector<std::string> lines = playGame(game);
    EXPECT_EQ(lines, game.expected) << "boards seen:" << asTable(lines);
}

INSTANTIATE_TEST_SUITE_P(
    Games, UndoHistory,
    ::testing::Values(
        UndoGame{"nothing to undo at the opening", 3, "u u d u u d",
                 {"2 1|3 2|2 1|h 1 2 2 s0 d1 u2 n0 #75038fb3",
                  "3|3 2|2 1|h 1 2 2 s12 d2 u2 n1 #854422f4"}},
        UndoGame{"one turn back then nothing older", 4, "d u u d d u",
                 {"2 3|1 3|2 3|h 1 1 2 s0 d1 u2 n0 #dc2a8b3e",
                  "2 3 1|1 3|2 3|h 1 1 2 s0 d2 u1 n1 #0220d007",
                  "2 3 1|1 3|2 3|h 1 1 2 s0 d2 u1 n1 #0220d007"}},
        UndoGame{"three in a row after a long game", 5, "p40 u u u d u",
                 {"4 6|2 4|7 2|h 3 1 1 s808 d1 u2 n39 #3da1b360",
                  "4 6|2 4 3|6 5 4 3|h 3 1 2 s568 d3 u1 n38 #7887660c",
                  "4 6 3|2 4|6 5 4|h 3 3 2 s568 d2 u0 n37 #0bb11632",
                  "4 6 3|2 4 3|6 5 4|h 3 3 2 s568 d3 u0 n38 #07988542"}},
        UndoGame{"undos between turns", 6, "p12 u d u m12 d u d d",
                 {"5|4|5|h 1 3 1 s192 d3 u2 n11 #240ab702",
                  "5|4|5|h 1 3 1 s192 d3 u1 n11 #240ab702",
                  "|4 5|5 1|h 1 3 2 s192 d1 u0 n12 #e50c4f4d",
                  "1|4 5 3|5 1|h 1 3 2 s192 d3 u0 n14 #c1e32f2e"}},
        UndoGame{"undo after a restart", 7, "p8 u r u d u u d",
                 {"2|5|1 4|h 1 3 2 s112 d2 u2 n7 #74a882b8",
                  "1 3|2 1|3 2|h 1 2 1 s0 d1 u2 n0 #109a5644",
                  "1 3 1|2 1|3 2|h 2 2 1 s0 d2 u2 n1 #f3c6f9b9"}},
        UndoGame{"undo with a block lifted", 8, "p6 l1 u m23 u d",
                 {"1 5|1|1|h 2 3 2 s92 d3 u2 n5 #2b63174d",
                  "1 5|1|1|h 2 3 2 s92 d3 u1 n5 #2b63174d",
                  "1 5|1|1 2|h 2 3 2 s92 d1 u1 n6 #afa38be1"}},
        UndoGame{"undo at the faster speed", 9, "s p10 u s u d",
                 {"|1|4 5 4|h 3 1 1 s136 d1 u2 n9 #0de2c70a",
                  "2|1|4 5 3|h 3 1 2 s112 d3 u1 n8 #0827bd2f",
                  "2|1|4 5 3 2|h 3 1 1 s112 d1 u1 n9 #c0da3e33"}},
        UndoGame{"a long game to its end", 10, "p60 u p30 u p30 u p2000",
                 {"4 2|7 6 3|7 6 5|h 2 4 1 s1452 d3 u2 n59 #a5237902",
                  "3 4 1 2 3|8 5|8 7 6 3|h 1 5 1 s2940 d2 u1 n88 #81e971bc",
                  "2 6|8 7 5|9 7 1|h 3 5 4 s4808 d1 u0 n117 #de82b0fb",
                  "1 7 3 1 2|9 3 5 8 3|10 4 6 2 5 2|h 4 2 6 s10028 d1 u0 n180 #557cd927"}},
        UndoGame{"three undos late in a long game", 11, "p130 u u u p2000",
                 {"8 7 8 6 5|8 4 2 3 1|8 7 5|h 4 1 1 s5044 d1 u2 n129 #5a2bde09",
                  "8 7 8 6 5|8 4 2 3|8 7 4 1|h 4 1 4 s5012 d3 u1 n128 #d1b8ecb2",
                  "8 7 8 6 5|8 4|8 7 4 1 2|h 4 3 4 s5012 d2 u0 n127 #fec699ee",
                  "8 7 8 7 1 4|8 4 2 6 3|8 7 1 4 3|h 4 5 2 s5372 d2 u0 n139 #3fc415db"}},
        UndoGame{"undo after a restart late in a game", 12, "p120 r u p5 u u d",
                 {"3|1 4|4|h 3 1 1 s60 d2 u2 n4 #6b906c54",
                  "2|1 4|4 1|h 1 1 1 s48 d1 u1 n3 #7855d16d",
                  "2 1|1 4|4 1|h 3 1 1 s48 d2 u1 n4 #f8fc9979"}},
        UndoGame{"a random player with undos 1", 21, "g400",
                 {"1 3 2 3 2 1|3|1 3|h 1 1 2 s24 d2 u3 n7 #78a2c2e6"}},
        UndoGame{"a random player with undos 2", 22, "p20 g400",
                 {"6 4|3 2 1|5 3 2 4|h 2 3 3 s324 d3 u2 n23 #5629d05b",
                  "6 4 2|3 2 1|5 3 2 4 3|h 2 3 3 s324 d2 u1 n25 #38660573",
                  "6 4 2|3 2 1|5 3 2 4 3|h 2 3 3 s324 d2 u0 n25 #38660573",
                  "6 4 2 5|3 2 1 2 4 6|5 3 2|h 4 3 3 s516 d1 u0 n33 #992af9eb"}},
        UndoGame{"a random player with undos 3", 23, "p40 g400",
                 {"6 3 2 1|7 6 4 3|6 1 3|h 4 3 3 s1076 d1 u2 n51 #dff136bc",
                  "6 3 2 4|7 6 4 3 1 3|6 1 3|h 2 3 3 s1076 d3 u2 n53 #daca1f7b"}},
        UndoGame{"a random player with undos 4", 24, "p60 g400",
                 {"5|7 2 5|8 2 4|h 2 2 4 s1812 d3 u2 n59 #1348faf7",
                  "5|7 2 5|8 2 5|h 2 2 1 s1844 d1 u1 n60 #333af2eb",
                  "5 4 1|7 2 5 3 4 1|8 2 5 1 4|h 4 2 3 s1852 d3 u1 n68 #18fc919b"}},
        UndoGame{"a random player with undos 5", 25, "p80 u p5 g400",
                 {"6 1|4 1|9 6 5 1|h 3 2 5 s3148 d2 u2 n79 #403d3178",
                  "6 4|5 3|9 7 2 4|h 2 2 2 s3404 d3 u1 n86 #c8bc3a10",
                  "6 4|5|9 7 2 4|h 2 3 2 s3404 d2 u0 n85 #ff8180a6",
                  "6 4 2|5 3 1|9 7 2 4 2 3|h 1 2 1 s3404 d1 u0 n90 #2a670341"}},
        UndoGame{"a random player with undos 6", 26, "p100 u u p5 g400",
                 {"8 1|9 2|7 6 3|h 4 5 4 s4424 d1 u2 n99 #2074ceba",
                  "8 1|9 2|7 6 2|h 4 5 2 s4416 d3 u1 n98 #1f26aac4",
                  "8 1 5|9 3|8 4|h 2 5 2 s4928 d1 u0 n105 #bdeeaae2",
                  "8 1 5 2 5|9 5|8 4 3 2 1 4|h 2 5 5 s4928 d1 u0 n111 #b5f8849c"}}),
    [](const auto& info) { return caseName(info.param.name); });

}  // namespace
