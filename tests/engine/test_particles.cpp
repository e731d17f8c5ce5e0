// Particle systems: emission on the frame time, lifetimes, the renderer's quads.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/engine.h"
#include "engine/mesh.h"
#include "engine/particle_system.h"

namespace cove {
namespace {

// Ten particles a second, each living one second, keep the expected counts easy to work out. The
// system awakes inside AddComponent, so it is already playing when these values are set.
struct ParticlesTest : ::testing::Test {
    Engine engine;
    ParticleSystem* ps = nullptr;
    void SetUp() override {
        Node* n = engine.CreateNode("fx");
        ps = n->AddComponent<ParticleSystem>();
        ps->emissionRate = 10;
        ps->startLifetime = 1;
        ps->startSpeed = 2;
    }
};

TEST_F(ParticlesTest, ItEmitsAtItsRateAndParticlesDieAtTheirLifetime) {
    EXPECT_TRUE(ps->isPlaying());  // plays on awake
    ps->Simulate(0.5f);
    EXPECT_EQ(5, ps->particleCount());
    ps->Simulate(0.25f);
    EXPECT_EQ(7, ps->particleCount());  // 7.5 owed: the half waits
    // The waiting half plus 0.1 s at rate 10 makes 1.5, so one more particle appears.
    ps->Simulate(0.1f);
    EXPECT_EQ(8, ps->particleCount());
    ps->Stop();
    ps->Simulate(0.7f);  // the first five, emitted 0.35 s ago, reach their second
    EXPECT_EQ(3, ps->particleCount());
    ps->Simulate(1);
    EXPECT_EQ(0, ps->particleCount());
}

TEST_F(ParticlesTest, ParticlesLeaveTheOriginAtTheirSpeed) {
    // Stop ends only the timed emission: Emit still works and particles still move. Speed 2 over
    // 0.5 s puts each one 1 unit from the origin.
    ps->Stop();
    ps->Emit(3);
    ps->Simulate(0.5f);
    for (const Particle& p : ps->particles()) {
        float d = std::hypot(p.position.x, p.position.y);
        EXPECT_NEAR(1, d, 1e-4);
    }
    EXPECT_NE(ps->particles()[0].position, ps->particles()[1].position);
}

TEST_F(ParticlesTest, LimitsAndTheEndOfACycle) {
    ps->maxParticles = 4;
    // Nine particles would be due, but the cap holds at four, for Emit as well.
    ps->Simulate(0.9f);
    EXPECT_EQ(4, ps->particleCount());
    ps->Emit(10);
    EXPECT_EQ(4, ps->particleCount());
    ps->Stop(true);
    EXPECT_EQ(0, ps->particleCount());

    ps->maxParticles = 1000;
    ps->loop = false;
    ps->duration = 0.3f;
    ps->Play();
    ps->Simulate(0.5f);  // emits for the cycle's 0.3 s only
    EXPECT_EQ(3, ps->particleCount());
    EXPECT_FALSE(ps->isPlaying());
}

TEST_F(ParticlesTest, TheFrameLoopMovesThem) {
    engine.Step(0.1);
    int before = ps->particleCount();
    // Comparing with the count before avoids relying on how the first frame rounds; 0.3 s at rate
    // 10 adds three, and none is old enough to die.
    engine.Step(0.3);
    EXPECT_EQ(before + 3, ps->particleCount());
}

TEST_F(ParticlesTest, TheRendererDrawsOneQuadPerParticle) {
    auto* renderer = ps->node()->AddComponent<ParticleSystemRenderer>();
    ps->Stop();
    ps->startSize = 2;
    ps->startColor = {1, 0, 0, 1};
    ps->Emit(2);
    Mesh mesh;
    // Nothing has moved the particles, so size 2 spans -1 to 1 around the origin. Each quad takes
    // four vertices and six indices, so index entry 6 opens the second quad at vertex 4.
    renderer->BuildMesh(mesh);
    ASSERT_EQ(8u, mesh.vertexCount());
    EXPECT_EQ(12u, mesh.triangles().size());
    EXPECT_EQ((Vec3{-1, -1, 0}), mesh.vertices()[0]);
    EXPECT_EQ((Vec3{1, 1, 0}), mesh.vertices()[2]);
    EXPECT_EQ((Color32{255, 0, 0, 255}), mesh.colors()[5]);
    EXPECT_EQ(4u, mesh.triangles()[6]);
}

}  // namespace
}  // namespace cove
