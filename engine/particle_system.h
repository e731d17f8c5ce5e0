#pragma once
// Particles in the 2D scene: a ParticleSystem emits and moves them on the
// frame time, and the ParticleSystemRenderer beside it draws them as quads
// in its sorting layer and order, as every Renderer. Emission is simple: a
// steady rate while playing (and bursts by Emit), each particle leaving the
// node's origin at `startSpeed` in a direction spread evenly around it, for
// `startLifetime` seconds. The same settings give the same particles.
#include <cstdint>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/mesh.h"
#include "engine/reflection.h"
#include "engine/renderer.h"

namespace cove {

struct Particle {
    Vec3 position;  // in the system's node space
    Vec3 velocity;  // units per second
    float age = 0;
    float lifetime = 0;
    float size = 1;
    Color color;
};

class ParticleSystem : public Component {
    COVE_COMPONENT(ParticleSystem)
public:
    // Seconds of one emission cycle; a system that does not loop stops after it.
    float duration = 5;
    bool loop = true;
    bool playOnAwake = true;
    float startLifetime = 5;
    float startSpeed = 1;
    float startSize = 1;
    Color startColor;
    // Particles per second while playing.
    float emissionRate = 10;
    // Emission stops while this many are alive.
    int maxParticles = 1000;

    void Play();
    // Stops emitting; the particles alive keep moving unless `clear`.
    void Stop(bool clear = false);
    void Clear() { particles_.clear(); }
    // Emits `count` particles at once (up to maxParticles).
    void Emit(int count);
    // Moves the particles `seconds` on, emitting as if that time passed.
    void Simulate(float seconds);

    bool isPlaying() const { return playing_; }
    bool isEmitting() const { return playing_; }
    int particleCount() const { return static_cast<int>(particles_.size()); }
    const std::vector<Particle>& particles() const { return particles_; }
    // Seconds into the current cycle.
    float time() const { return time_; }

protected:
    void Awake() override;
    void Update() override;

private:
    void EmitOne();

    std::vector<Particle> particles_;
    bool playing_ = false;
    float time_ = 0;
    float pending_ = 0;  // fractional particles owed by the rate
    uint32_t emitted_ = 0;
};

// Draws the particles of the ParticleSystem on its node.
class ParticleSystemRenderer : public Renderer {
    COVE_COMPONENT(ParticleSystemRenderer)
public:
    // One quad per particle (size x size around its position, in the node's
    // space), coloured by the particle, UVs over the whole texture.
    void BuildMesh(Mesh& mesh) const;
};

}  // namespace cove
