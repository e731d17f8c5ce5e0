#include "engine/particle_system.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/node.h"

namespace cove {

COVE_REGISTER_COMPONENT(ParticleSystem) {
    type.Field("duration", &ParticleSystem::duration)
        .Field("loop", &ParticleSystem::loop)
        .Field("playOnAwake", &ParticleSystem::playOnAwake)
        .Field("startLifetime", &ParticleSystem::startLifetime)
        .Field("startSpeed", &ParticleSystem::startSpeed)
        .Field("startSize", &ParticleSystem::startSize)
        .Field("startColor", &ParticleSystem::startColor)
        .Field("emissionRate", &ParticleSystem::emissionRate)
        .Field("maxParticles", &ParticleSystem::maxParticles);
}

COVE_REGISTER_COMPONENT(ParticleSystemRenderer) {
    type.Base<Renderer>();
}

namespace {
// Successive particles turn by the golden angle: evenly spread, no randomness.
constexpr double kGoldenAngle = 2.39996322972865332;
}  // namespace

void ParticleSystem::Awake() {
    if (playOnAwake) Play();
}

void ParticleSystem::Play() {
    if (!playing_) time_ = 0;
    playing_ = true;
}

void ParticleSystem::Stop(bool clear) {
    playing_ = false;
    pending_ = 0;
    if (clear) Clear();
}

void ParticleSystem::EmitOne() {
    if (particleCount() >= maxParticles) return;
    double angle = kGoldenAngle * emitted_++;
    Particle p;
    p.velocity = {static_cast<float>(std::cos(angle)) * startSpeed,
                  static_cast<float>(std::sin(angle)) * startSpeed, 0};
    p.lifetime = startLifetime;
    p.size = startSize;
    p.color = startColor;
    particles_.push_back(p);
}

void ParticleSystem::Emit(int count) {
    for (int i = 0; i < count && particleCount() < maxParticles; ++i) EmitOne();
}

void ParticleSystem::Simulate(float seconds) {
    if (!(seconds > 0)) return;
    for (Particle& p : particles_) {
        p.age += seconds;
        p.position = p.position + p.velocity * seconds;
    }
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
    if (!playing_) return;
    float emitTime = seconds;
    if (!loop && time_ + seconds > duration) emitTime = std::max(0.0f, duration - time_);
    time_ += seconds;
    if (loop && duration > 0) time_ = std::fmod(time_, duration);
    pending_ += std::max(0.0f, emissionRate) * emitTime;
    auto whole = static_cast<int>(std::min(pending_, static_cast<float>(maxParticles)));
    pending_ -= static_cast<float>(whole);
    Emit(whole);
    if (!loop && time_ >= duration) playing_ = false;
}

void ParticleSystem::Update() {
    Engine* engine = node()->engine();
    if (engine) Simulate(static_cast<float>(engine->Time().deltaTime));
}

void ParticleSystemRenderer::BuildMesh(Mesh& mesh) const {
    std::vector<Vec3> vertices;
    std::vector<Color32> colors;
    std::vector<Vec2> uvs;
    std::vector<uint32_t> triangles;
    if (auto* system = GetComponent<ParticleSystem>()) {
        for (const Particle& p : system->particles()) {
            auto first = static_cast<uint32_t>(vertices.size());
            float h = p.size / 2;
            for (Vec2 corner : {Vec2{-1, -1}, Vec2{-1, 1}, Vec2{1, 1}, Vec2{1, -1}}) {
                vertices.push_back({p.position.x + corner.x * h, p.position.y + corner.y * h, p.position.z});
                colors.push_back(Color32::From(p.color));
                uvs.push_back({(corner.x + 1) / 2, (corner.y + 1) / 2});
            }
            for (uint32_t i : {0u, 1u, 2u, 2u, 3u, 0u}) triangles.push_back(first + i);
        }
    }
    mesh.SetVertices(std::move(vertices));
    mesh.SetColors(std::move(colors));
    mesh.SetUVs(std::move(uvs));
    mesh.SetTriangles(std::move(triangles));
}

}  // namespace cove
