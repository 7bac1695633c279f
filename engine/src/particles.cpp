// One-shot particle bursts (merge explosions). They draw their own random numbers, so
// the board's random sequence is the same with or without sparks.
#include "engine/particles.h"

#include <algorithm>
#include <cmath>

#include "engine/action.h"
#include "engine/draw_list.h"

namespace engine {
namespace {
constexpr float kTwoPi = 6.28318530718f;
// Side of the solid square drawn for a particle whose texture is missing.
constexpr float kPlainParticleSize = 8.0f;

// Each burst gets its own seed, so two bursts of one frame do not look alike.
std::uint32_t nextBurstSeed() {
    thread_local std::uint32_t counter = 0;
    // The odd multiplier gives different counts different 32-bit seeds, and the unsigned product
    // simply wraps. The count is kept per thread, so each thread walks through the same series.
    return 0x9E3779B9u * ++counter;
}

// Steps the burst each frame until its last particle has died.
class BurstDriver : public Action {
public:
    float step(float dt) override {
        if (cancelled_ || done_ || !target_) return 0.0f;
        // Valid only because ParticleBurst::make is what attaches this driver; on another kind of
        // node the cast would be undefined behaviour.
        auto* burst = static_cast<ParticleBurst*>(target_);
        burst->update(dt);
        // The update may have removed (and freed) the burst; that cancels this driver.
        if (cancelled_) return 0.0f;
        done_ = burst->finished();
        return 0.0f;
    }
    bool done() const override { return done_; }
    float duration() const override { return -1.0f; }

private:
    bool done_ = false;
};

float mix(float from, float to, float t) { return from + (to - from) * t; }

// Clamping first keeps the rounded value within 0 to 255, so the cast cannot wrap: 0.5 gives 128,
// 1.7 gives 255.
std::uint8_t channel(float unit) { return static_cast<std::uint8_t>(std::lround(std::clamp(unit, 0.0f, 1.0f) * 255.0f)); }
}  // namespace

std::unique_ptr<ParticleBurst> ParticleBurst::make(const ParticleBurstConfig& config) {
    std::unique_ptr<ParticleBurst> burst(new ParticleBurst);
    burst->setAnchor({0.5f, 0.5f});
    burst->config_ = config;
    // A negative count would turn into a huge size in the reserve below. With zero particles the
    // burst finishes on its first update.
    burst->config_.particleCount = std::max(0, config.particleCount);
    burst->sparks_.seed(nextBurstSeed());
    if (!config.texture.empty()) burst->texture_ = loadImage(config.texture);
    burst->particles_.reserve(static_cast<std::size_t>(burst->config_.particleCount));
    // Without a started runtime, run() discards the driver and nothing steps the burst.
    burst->run(std::make_unique<BurstDriver>());
    return burst;
}

void ParticleBurst::update(float dt) {
    if (finished_) return;
    // Sparks move in every step they live.
    notePictureChange();
    time_ += dt;
    // Ageing comes before emitting, so particles born in this step start at age zero and are not
    // moved by time that passed before their birth.
    age(dt);
    const int total = config_.particleCount;
    // Number that should have been emitted by now, rounded up: 10 particles over 0.5 s at time
    // 0.12 gives 2.4, so 3. A duration of zero or less releases all at once and avoids the
    // division.
    const int due = config_.emitDuration <= 0.0f || time_ >= config_.emitDuration
                        ? total
                        : std::min(total, static_cast<int>(std::ceil(total * time_ / config_.emitDuration)));
    emit(due - emitted_);
    if (emitted_ < total || !particles_.empty()) return;
    finished_ = true;
    // Must stay the last statement, because the removal may free this burst.
    if (config_.removeWhenFinished) removeFromParent();
}

void ParticleBurst::emit(int count) {
    std::uniform_real_distribution<float> spread(-1.0f, 1.0f);
    std::uniform_real_distribution<float> turn(0.0f, kTwoPi);
    for (int i = 0; i < count; ++i) {
        const float angle = turn(sparks_);
        // The variance reaches both ways: speed 100 with variance 20 gives 80 to 120.
        const float speed = config_.speed + config_.speedVariance * spread(sparks_);
        Particle p{};
        p.velocity = {std::cos(angle) * speed, std::sin(angle) * speed};
        p.radialAccel = config_.radialAccel + config_.radialAccelVariance * spread(sparks_);
        p.tangentialAccel = config_.tangentialAccel + config_.tangentialAccelVariance * spread(sparks_);
        // A variance larger than the life could go below zero; such a particle gets life zero and
        // is removed at the next ageing.
        p.life = std::max(0.0f, config_.life + config_.lifeVariance * spread(sparks_));
        particles_.push_back(p);
        ++emitted_;
    }
}

void ParticleBurst::age(float dt) {
    for (Particle& p : particles_) {
        p.age += dt;
        const float distance = std::hypot(p.position.x, p.position.y);
        Point radial{0.0f, 0.0f};
        // At the exact centre there is no outward direction, so both accelerations are zero for
        // that step instead of dividing by zero.
        if (distance > 0.0f) radial = {p.position.x / distance, p.position.y / distance};
        // The outward direction turned by a quarter: (1, 0) becomes (0, 1).
        const Point tangential{-radial.y, radial.x};
        p.velocity = p.velocity + (radial * p.radialAccel + tangential * p.tangentialAccel) * dt;
        // Uses the velocity just updated, so swapping these two steps would change the paths.
        p.position = p.position + p.velocity * dt;
    }
    particles_.erase(std::remove_if(particles_.begin(), particles_.end(),
                                    [](const Particle& p) { return p.age >= p.life; }),
                     particles_.end());
}

void ParticleBurst::draw(DrawList& list, const Affine& world) const {
    const float width = texture_ ? static_cast<float>(texture_->width()) : kPlainParticleSize;
    const float height = texture_ ? static_cast<float>(texture_->height()) : kPlainParticleSize;
    for (const Particle& p : particles_) {
        // Fraction of the life used up, which blends start into end values. A zero life counts as
        // fully used, which avoids dividing by zero.
        const float t = p.life > 0.0f ? std::clamp(p.age / p.life, 0.0f, 1.0f) : 1.0f;
        const float scale = mix(config_.startScale, config_.endScale, t);
        float rgba[4];
        for (int i = 0; i < 4; ++i) rgba[i] = mix(config_.startColor[i], config_.endColor[i], t);
        Affine local;
        local.a = local.d = scale;
        // Shifts the scaled picture so that its centre lies on the particle: width 8 at scale 0.5
        // moves it left by 2.
        local.tx = p.position.x - width * scale / 2.0f;
        local.ty = p.position.y - height * scale / 2.0f;
        // Multiplied as integers before dividing, so the node's opacity fades each particle's own
        // alpha: 128 with opacity 128 gives 64.
        const auto alpha = static_cast<std::uint8_t>(channel(rgba[3]) * opacity() / 255);
        list.addRect(local.then(world), width, height, texture_.get(), {channel(rgba[0]), channel(rgba[1]), channel(rgba[2])},
                     alpha);
    }
}

}  // namespace engine
