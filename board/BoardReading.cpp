// The board's reading side: what stands where, read from the nodes. A block is in cell
// k exactly when its node's position is cellPos[k], and on lane header l when it is the
// position of laneHeader[l]; the game, the headless dump, the tests, the soak and the
// benchmarks all read the board through these.
#include <cmath>

#include "board/HelloWorld.h"
#include "board/NodeBuild.h"

int HelloWorld::rows() const { return static_cast<int>(rowCount); }

int HelloWorld::cellOf(int lane, int row) const { return row * laneCount + lane; }

float HelloWorld::cellHeight() const {
    // Whole units: a block stacked on a lane's top block must land on a rounded cell centre.
    return std::round(board::drawnHeight(*cellFlash[1]));
}

int HelloWorld::blockAt(engine::Point p) const {
    for (int i = 1; i < poolEnd(); ++i)
        if (blockSprite[i]->position() == p) return i;
    return 0;
}

int HelloWorld::blockInCell(int cell) const { return blockAt(cellPos[cell]); }

bool HelloWorld::isParked(int entry) const { return blockSprite[entry]->position() == kParkedPos; }

int HelloWorld::cellAt(engine::Point p) const {
    for (int cell = 1; cell < cellEnd; ++cell)
        if (cellPos[cell] == p) return cell;
    return 0;
}

int HelloWorld::headerAt(engine::Point p) const {
    for (int lane = 1; lane <= laneCount; ++lane)
        if (laneHeader[lane]->position() == p) return lane;
    return 0;
}

int HelloWorld::headerBlock(int lane) const { return blockAt(laneHeader[lane]->position()); }

int HelloWorld::headerNumber(int lane) const {
    const int entry = headerBlock(lane);
    return entry == 0 ? 0 : blockNumber[entry];
}

int HelloWorld::laneTopBlock(int lane) const {
    const float laneX = columnZone[lane]->position().x;
    const float headerY = laneHeader[1]->position().y;
    const float bottomY = cellPos[cellOf(lane, rows() - 1)].y;
    int top = 0;
    float topY = bottomY;
    // Every pool entry counts: late blocks of the pool reach the board too.
    for (int i = 1; i < poolEnd(); ++i) {
        const engine::Point p = blockSprite[i]->position();
        if (p.x != laneX || p.y >= headerY || p.y < topY) continue;
        top = i;
        topY = p.y;
    }
    return top;
}

std::vector<int> HelloWorld::laneNumbers(int lane) const {
    // A lane stands from the bottom without gaps, so it ends at its first free cell.
    std::vector<int> numbers;
    for (int row = rows() - 1; row >= 0; --row) {
        const int entry = blockInCell(cellOf(lane, row));
        if (entry == 0) break;
        numbers.push_back(blockNumber[entry]);
    }
    return numbers;
}

int HelloWorld::blocksOnBoard() const {
    int n = 0;
    for (int cell = 1; cell < cellEnd; ++cell) n += blockInCell(cell) != 0;
    return n;
}

bool HelloWorld::topRowTaken() const {
    for (int lane = 1; lane <= laneCount; ++lane)
        if (blockInCell(cellOf(lane, 0)) != 0) return true;
    return false;
}
