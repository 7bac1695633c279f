#include "Loop.h"

#include <cmath>
#include <numbers>

namespace soundgen {
namespace {

// One feedback comb of a Schroeder room, damped so high echoes fade sooner.
class Comb {
public:
    Comb(int delay, float feedback) : buffer_(delay, 0.0f), feedback_(feedback) {}
    float Process(float input) {
        const float delayed = buffer_[position_];
        damped_ = delayed * 0.7f + damped_ * 0.3f;
        buffer_[position_] = input + damped_ * feedback_;
        position_ = (position_ + 1) % buffer_.size();
        return delayed;
    }

private:
    std::vector<float> buffer_;
    float feedback_;
    float damped_ = 0.0f;
    std::size_t position_ = 0;
};

// An all-pass that smears the comb echoes into a smooth tail.
class AllPass {
public:
    explicit AllPass(int delay) : buffer_(delay, 0.0f) {}
    float Process(float input) {
        const float delayed = buffer_[position_];
        const float output = delayed - 0.5f * input;
        buffer_[position_] = input + 0.5f * delayed;
        position_ = (position_ + 1) % buffer_.size();
        return output;
    }

private:
    std::vector<float> buffer_;
    std::size_t position_ = 0;
};

class Room {
public:
    explicit Room(int spread)
        : combs_{Comb(1557 + spread, 0.8f), Comb(1617 + spread, 0.8f), Comb(1491 + spread, 0.8f),
                 Comb(1422 + spread, 0.8f)},
          allPasses_{AllPass(556 + spread), AllPass(441 + spread)} {}
    float Process(float input) {
        float sum = 0.0f;
        for (Comb& comb : combs_) sum += comb.Process(input);
        for (AllPass& pass : allPasses_) sum = pass.Process(sum);
        return sum * 0.25f;
    }

private:
    std::vector<Comb> combs_;
    std::vector<AllPass> allPasses_;
};

}  // namespace

Loop::Loop(int frames) : left_(frames, 0.0f), right_(frames, 0.0f) {}

void Loop::Add(long frame, float left, float right) {
    const long frames = Frames();
    const long wrapped = ((frame % frames) + frames) % frames;
    left_[wrapped] += left;
    right_[wrapped] += right;
}

void Loop::AddPanned(long frame, float sample, float pan) {
    // Constant-power pan: a sound keeps its loudness wherever it is placed.
    const float angle = (pan + 1.0f) * 0.25f * std::numbers::pi_v<float>;
    Add(frame, sample * std::cos(angle), sample * std::sin(angle));
}

void Loop::AddRoom(float wet) {
    // Run the room over the loop twice and keep the second pass: by then the echoes of the
    // end have come round, exactly as they will when the loop repeats in the game.
    Room leftRoom(0);
    Room rightRoom(23);
    const int frames = Frames();
    std::vector<float> leftEcho(frames);
    std::vector<float> rightEcho(frames);
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < frames; ++i) {
            leftEcho[i] = leftRoom.Process(left_[i]);
            rightEcho[i] = rightRoom.Process(right_[i]);
        }
    }
    for (int i = 0; i < frames; ++i) {
        left_[i] += wet * leftEcho[i];
        right_[i] += wet * rightEcho[i];
    }
}

}  // namespace soundgen
