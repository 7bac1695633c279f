// ParticleBurst: a one-shot explosion of textured particles that removes itself when
// the last particle has died. It uses its own random generator, so sparks never change
// the game's random sequence.
#pragma once

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/bitmap.h"
#include "engine/node.h"

namespace engine {

struct ParticleBurstConfig {
    std::string texture;
    int particleCount = 20;
    float life = 0.1f, lifeVariance = 0.1f;
    float speed = 300.0f, speedVariance = 100.0f;
    float radialAccel = 80.0f, radialAccelVariance = 40.0f;
    float tangentialAccel = 100.0f, tangentialAccelVariance = 60.0f;
    float startScale = 1.2f, endScale = 0.0f;
    float startColor[4] = {1, 1, 1, 1};  // r, g, b, a in 0..1
    float endColor[4] = {1, 1, 1, 1};
    float emitDuration = 0.1f;            // all particles are emitted within this time
    bool removeWhenFinished = true;
};

class ParticleBurst : public Node {
public:
    static std::unique_ptr<ParticleBurst> make(const ParticleBurstConfig& config);

    struct Particle {
        Point position{};  // in the burst's own coordinates
        Point velocity{};
        float radialAccel = 0.0f, tangentialAccel = 0.0f;
        float age = 0.0f, life = 0.0f;
    };

    const ParticleBurstConfig& config() const { return config_; }
    const std::vector<Particle>& particles() const { return particles_; }
    bool finished() const { return finished_; }
    // Advances the simulation (driven by an internal action while in the scene graph).
    void update(float dt);

    const char* kind() const override { return "particles"; }
    void draw(DrawList& list, const Affine& world) const override;

private:
    void emit(int count);
    void age(float dt);

    ParticleBurstConfig config_;
    // A small generator: a burst is made with every merge (also in every replayed game),
    // and sparks need no more than a few dozen numbers that merely look random.
    std::minstd_rand sparks_;
    std::shared_ptr<Bitmap> texture_;
    std::vector<Particle> particles_;
    int emitted_ = 0;
    float time_ = 0.0f;
    bool finished_ = false;
};

}  // namespace engine
