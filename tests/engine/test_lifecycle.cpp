#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/engine/probe.h"
#include "tests/support/test_support.h"

namespace cove {
namespace {

using test::Probe;
using Journal = std::vector<std::string>;

Probe* AddProbe(Node* node, const char* label, Journal& journal) {
    // Lifecycle fields are set before the node is live so that Awake is seen.
    auto probe = std::make_unique<Probe>();
    probe->label = label;
    probe->journal = &journal;
    return static_cast<Probe*>(node->AddComponent(std::move(probe)));
}

TEST(Lifecycle, RunsAwakeEnableStartTicksDisableDestroyInOrder) {
    Journal j;  // outlives the engine, which journals on shutdown
    Engine engine;
    Node* node = engine.CreateNode("n");
    Probe* p = AddProbe(node, "p", j);
    EXPECT_EQ(j, (Journal{"p.Awake", "p.OnEnable"})) << "Start must wait for the first frame";

    engine.Step(0.02);
    EXPECT_EQ(j, (Journal{"p.Awake", "p.OnEnable", "p.Start", "p.FixedUpdate", "p.Update", "p.LateUpdate"}));

    j.clear();
    engine.Step(0.0);  // no fixed step fits in a zero frame
    EXPECT_EQ(j, (Journal{"p.Update", "p.LateUpdate"})) << "Start runs once";

    j.clear();
    p->SetEnabled(false);
    engine.Step(0.0);
    p->SetEnabled(true);
    engine.Step(0.0);
    EXPECT_EQ(j, (Journal{"p.OnDisable", "p.OnEnable", "p.Update", "p.LateUpdate"}));

    j.clear();
    engine.DestroyImmediate(node);
    EXPECT_EQ(j, (Journal{"p.OnDisable", "p.OnDestroy"}));
}

TEST(Lifecycle, InactiveNodesDeferAwakeAndTicksUntilActivated) {
    Journal j;  // outlives the engine, which journals on shutdown
    Engine engine;
    Node* parent = engine.CreateNode("parent");
    parent->SetActive(false);
    Node* child = engine.CreateNode("child", parent);
    AddProbe(child, "c", j);
    engine.Step(0.0);
    EXPECT_TRUE(j.empty());

    parent->SetActive(true);
    EXPECT_EQ(j, (Journal{"c.Awake", "c.OnEnable"}));
    engine.Step(0.0);
    EXPECT_EQ(j.back(), "c.LateUpdate");

    j.clear();
    parent->SetActive(false);
    EXPECT_EQ(j, (Journal{"c.OnDisable"}));
    EXPECT_FALSE(child->activeInHierarchy());
    EXPECT_TRUE(child->activeSelf());

    // A disabled component on a node that becomes active awakes but is not enabled.
    j.clear();
    Node* other = engine.CreateNode("other");
    other->SetActive(false);
    Probe* q = AddProbe(other, "q", j);
    q->SetEnabled(false);
    other->SetActive(true);
    engine.Step(0.0);
    EXPECT_EQ(j, (Journal{"q.Awake"}));
}

TEST(Lifecycle, ComponentsTickInCreationOrderAndNewOnesStartNextFrame) {
    Journal j;  // outlives the engine, which journals on shutdown
    Engine engine;
    Node* a = engine.CreateNode("a");
    Node* b = engine.CreateNode("b");
    AddProbe(b, "b", j);
    Probe* first = AddProbe(a, "a", j);
    first->onUpdate = [&](Probe&) {
        if (engine.Time().frameCount == 1) AddProbe(b, "late", j);
    };
    engine.Step(0.0);
    engine.Step(0.0);
    Journal updates;
    for (auto& line : j)
        if (line.ends_with(".Update") || line.ends_with(".Start")) updates.push_back(line);
    EXPECT_EQ(updates, (Journal{"b.Start", "a.Start", "b.Update", "a.Update", "late.Start", "b.Update",
                                "a.Update", "late.Update"}));
}

TEST(Lifecycle, PauseAndQuitReachEveryAwokenComponentOnce) {
    Journal j;  // outlives the engine, which journals on shutdown
    Engine engine;
    AddProbe(engine.CreateNode("a"), "a", j);
    Probe* b = AddProbe(engine.CreateNode("b"), "b", j);
    b->SetEnabled(false);
    j.clear();
    engine.SendApplicationPause(true);
    engine.SendApplicationPause(false);
    engine.Quit(3);
    engine.Quit(4);
    EXPECT_EQ(j, (Journal{"a.Pause", "b.Pause", "a.Resume", "b.Resume", "a.Quit", "b.Quit"}));
    EXPECT_EQ(engine.ExitCode(), 3);
}

TEST(Lifecycle, ExceptionsInCallbacksArePrintedAndTheFrameGoesOn) {
    test::ConsoleCapture console;
    Journal j;  // outlives the engine, which journals on shutdown
    Engine engine;
    Probe* bad = AddProbe(engine.CreateNode("bad"), "bad", j);
    bad->onUpdate = [](Probe&) { throw std::runtime_error("boom"); };
    AddProbe(engine.CreateNode("good"), "good", j);
    engine.Step(0.0);
    EXPECT_NE(std::find(j.begin(), j.end(), "good.Update"), j.end());
    auto lines = console.Messages(ConsoleMessageType::Exception);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "boom (in Probe.Update on 'bad')");
}

TEST(Lifecycle, DestroyingAComponentDuringItsOwnUpdateIsSafe) {
    Journal j;  // outlives the engine, which journals on shutdown
    Engine engine;
    Node* n = engine.CreateNode("n");
    Probe* p = AddProbe(n, "p", j);
    p->onUpdate = [&](Probe& self) { engine.DestroyImmediate(&self); };
    Probe* q = AddProbe(n, "q", j);
    q->onUpdate = [&](Probe&) { engine.DestroyImmediate(n); };
    engine.Step(0.0);
    EXPECT_EQ(engine.Roots().size(), 0u);
    EXPECT_EQ(std::count(j.begin(), j.end(), "p.OnDestroy"), 1);
    EXPECT_EQ(std::count(j.begin(), j.end(), "q.OnDestroy"), 1);
    EXPECT_EQ(std::find(j.begin(), j.end(), "q.LateUpdate"), j.end());
}

TEST(Lifecycle, ObjectsDestroyedDuringActivationDoNotHideTheirSiblings) {
    Journal j;
    Engine engine;
    Node* parent = engine.CreateNode("parent");
    parent->SetActive(false);
    Node* first = engine.CreateNode("first", parent);
    Probe* a = AddProbe(first, "a", j);
    a->onAwake = [&](Probe& self) { engine.DestroyImmediate(&self); };
    AddProbe(first, "b", j);
    Probe* c = AddProbe(engine.CreateNode("second", parent), "c", j);
    c->onAwake = [&](Probe& self) { engine.DestroyImmediate(self.node()); };
    AddProbe(engine.CreateNode("third", parent), "d", j);

    parent->SetActive(true);
    EXPECT_EQ(j, (Journal{"a.Awake", "a.OnDestroy", "b.Awake", "b.OnEnable", "c.Awake", "c.OnDestroy",
                          "d.Awake", "d.OnEnable"}));
    EXPECT_EQ(parent->ChildCount(), 2u);
    EXPECT_EQ(first->AllComponents().size(), 1u);
    engine.Step(0.0);
    EXPECT_EQ(first->Components().size(), 1u) << "the dead entry is gone after the frame";
}

// Each component is called only for the per-frame callbacks its class (or a
// base between it and Component) overrides; a class that overrides one of
// them through a base still gets it.
class LateOnly : public Component {
    COVE_COMPONENT(LateOnly)
public:
    std::vector<std::string>* journal = nullptr;

protected:
    void LateUpdate() override { journal->push_back("late.LateUpdate"); }
};

class InheritsProbe : public Probe {
    COVE_COMPONENT(InheritsProbe)
};

}  // namespace

COVE_REGISTER_PROGRAM_COMPONENT(LateOnly) {}
COVE_REGISTER_PROGRAM_COMPONENT(InheritsProbe) {}

namespace {

TEST(Lifecycle, PerFrameCallbacksReachTheClassesThatOverrideThem) {
    Journal j;
    Engine engine;
    engine.CreateNode("late")->AddComponent<LateOnly>()->journal = &j;
    auto* inherited = engine.CreateNode("inherited")->AddComponent<InheritsProbe>();
    inherited->label = "inherited";
    inherited->journal = &j;
    engine.Step(0.0);
    j.clear();
    engine.Step(engine.Time().fixedDeltaTime);
    EXPECT_EQ(
        j, (Journal{"inherited.FixedUpdate", "inherited.Update", "late.LateUpdate", "inherited.LateUpdate"}));
}

TEST(Lifecycle, AThrowingComponentEndsOnlyItsOwnCallInEveryPass) {
    test::ConsoleCapture console;
    Journal j;
    Engine engine;
    std::vector<Probe*> probes;
    for (const char* name : {"a", "bad1", "b", "bad2", "c"})
        probes.push_back(AddProbe(engine.CreateNode(name), name, j));
    for (Probe* bad : {probes[1], probes[3]})
        bad->onUpdate = [](Probe&) { throw std::runtime_error("boom"); };
    engine.Step(0.0);
    j.clear();
    engine.Step(0.0);
    const Journal updates = [&] {
        Journal only;
        for (const auto& line : j)
            if (line.ends_with(".Update")) only.push_back(line);
        return only;
    }();
    EXPECT_EQ(updates, (Journal{"a.Update", "bad1.Update", "b.Update", "bad2.Update", "c.Update"}));
    EXPECT_EQ(std::count(j.begin(), j.end(), "c.LateUpdate"), 1);
    EXPECT_EQ(
        console.Messages(ConsoleMessageType::Exception),
        (std::vector<std::string>{"boom (in Probe.Update on 'bad1')", "boom (in Probe.Update on 'bad2')",
                                  "boom (in Probe.Update on 'bad1')", "boom (in Probe.Update on 'bad2')"}));
}

}  // namespace
}  // namespace cove
