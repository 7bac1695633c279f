// A stereo music loop whose end runs straight into its start: whatever is written past
// the end (a note's tail, the reverb) wraps round to the beginning, so the loop is seamless.
#pragma once

#include <vector>

namespace soundgen {

class Loop {
public:
    explicit Loop(int frames);

    int Frames() const { return static_cast<int>(left_.size()); }
    // Adds a stereo sample at a frame; frames outside the loop wrap round.
    void Add(long frame, float left, float right);
    // Adds a mono sample placed in the stereo field (pan -1 = left, 0 = centre, 1 = right).
    void AddPanned(long frame, float sample, float pan);
    // Adds a small room: the echo at the loop's end already sounds at its start.
    void AddRoom(float wet);

    std::vector<float>& Left() { return left_; }
    std::vector<float>& Right() { return right_; }

private:
    std::vector<float> left_;
    std::vector<float> right_;
};

}  // namespace soundgen
