#include <gtest/gtest.h>

#include "core/login_singleton.h"
#include "core/singleton.h"
#include "engine/login_mono_singleton.h"
#include "engine/mono_singleton.h"
#include "tests/support/test_support.h"

namespace cove {
namespace {

struct Shell : Singleton<Shell> {
    static inline int inits = 0;
    static inline int disposes = 0;
    void Init() override { ++inits; }
    void Dispose() override { ++disposes; }
};

struct LoginShell : LoginSingleton<LoginShell> {};

class Manager : public MonoSingleton<Manager> {
    COVE_COMPONENT(Manager)
public:
    int disposes = 0;
    void Dispose() override { ++disposes; }
};
COVE_REGISTER_PROGRAM_COMPONENT(Manager) {}

class LoginManager : public LoginMonoSingleton<LoginManager> {
    COVE_COMPONENT(LoginManager)
};
COVE_REGISTER_PROGRAM_COMPONENT(LoginManager) {}

TEST(Singleton, CreatesOnceRunsInitOnceAndReleaseStartsAfresh) {
    Shell::Release();
    Shell::inits = Shell::disposes = 0;
    Shell* a = Shell::Instance();
    EXPECT_EQ(Shell::Instance(), a);
    EXPECT_EQ(Shell::inits, 1);
    auto kept = Shell::Shared();
    Shell::Release();
    EXPECT_EQ(Shell::disposes, 0) << "Release does not dispose";
    EXPECT_FALSE(Shell::HasInstance());
    Shell* b = Shell::Instance();
    EXPECT_NE(b, kept.get());
    EXPECT_EQ(Shell::inits, 2);
    Shell::Release();
}

TEST(Singleton, LoginFamilyHasItsOwnSlot) {
    LoginShell::Release();
    EXPECT_FALSE(LoginShell::HasInstance());
    LoginShell* l = LoginShell::Instance();
    EXPECT_EQ(LoginShell::Instance(), l);
    LoginShell::Release();
}

TEST(MonoSingleton, CreatesItsNodeUnderManagersKeptAcrossScenes) {
    Engine engine;
    Manager* m = Manager::Instance();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(Manager::Instance(), m);
    EXPECT_EQ(m->node()->name(), "Manager");
    ASSERT_NE(m->node()->parent(), nullptr);
    EXPECT_EQ(m->node()->parent()->name(), "Managers");
    EXPECT_TRUE(engine.IsKeptAcrossScenes(m->node()));

    LoginManager* l = LoginManager::Instance();
    EXPECT_EQ(l->node()->parent(), m->node()->parent()) << "one Managers node for all";
    EXPECT_EQ(engine.Roots().size(), 1u);

    engine.ReplaceScene("next", {});
    EXPECT_EQ(Manager::Instance(), m);
}

TEST(MonoSingleton, ReusesAComponentPlacedInTheSceneBeforehand) {
    Engine engine;
    Node* scene = engine.CreateNode("SceneRoot");
    Node* holder = engine.CreateNode("Holder", scene);
    holder->SetActive(false);
    Manager* placed = holder->AddComponent<Manager>();
    EXPECT_EQ(Manager::Instance(), placed);
    EXPECT_EQ(engine.FindComponentsOfType<Manager>(true).size(), 1u);
    EXPECT_EQ(engine.FindNode("Managers", true), nullptr);
}

TEST(MonoSingleton, AfterDestroySelfTheNextInstanceIsFresh) {
    Engine engine;
    Manager* first = Manager::Instance();
    Ref<Manager> firstRef(first);
    first->DestroySelf();
    EXPECT_EQ(first->disposes, 1);
    // Still alive until the end of the frame, but never handed out again.
    Manager* second = Manager::Instance();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->node()->parent()->name(), "Managers");
    engine.Step(0.0);
    EXPECT_FALSE(firstRef.Alive());
    EXPECT_EQ(Manager::Instance(), second);
}

TEST(MonoSingleton, NewEngineGetsNewInstancesAndNoEngineIsAnError) {
    Manager* old = nullptr;
    {
        Engine engine;
        old = Manager::Instance();
        ASSERT_NE(old, nullptr);
    }
    test::ConsoleCapture console;
    EXPECT_EQ(Manager::Instance(), nullptr);
    EXPECT_TRUE(console.Contains("no engine is running; cannot create Manager"));
    Engine engine;
    EXPECT_NE(Manager::Instance(), nullptr);
}

}  // namespace
}  // namespace cove
