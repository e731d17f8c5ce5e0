#include <gtest/gtest.h>

#include "tests/engine/probe.h"
#include "tests/support/test_support.h"

namespace cove {
namespace {

using test::Holder;
using test::Probe;

TEST(Destroy, AtTheEndOfTheFrameAfterLateUpdate) {
    std::vector<std::string> j;
    Engine engine;
    Node* n = engine.CreateNode("n");
    auto* p = n->AddComponent<Probe>();
    p->label = "p";
    p->journal = &j;
    p->onUpdate = [&](Probe&) { engine.Destroy(n); };
    engine.Step(0.0);
    EXPECT_EQ(
        j, (std::vector<std::string>{"p.Start", "p.Update", "p.LateUpdate", "p.OnDisable", "p.OnDestroy"}));
    EXPECT_TRUE(engine.Roots().empty());
}

TEST(Destroy, PendingObjectsAreNoLongerFoundButStillReadable) {
    Engine engine;
    Node* n = engine.CreateNode("target");
    Holder* h = n->AddComponent<Holder>();
    engine.Destroy(n);
    Ref<Node> ref(n);
    EXPECT_TRUE(ref.Alive()) << "the node lives until the end of the frame";
    EXPECT_TRUE(n->PendingDestroy());
    EXPECT_EQ(engine.FindNode("target"), nullptr);
    EXPECT_EQ(engine.FindComponentOfType<Holder>(), nullptr);
    EXPECT_EQ(h->node(), n);
    engine.Step(0.0);
    EXPECT_FALSE(ref.Alive());
}

TEST(Destroy, ImmediateDestructionOfOneComponentLeavesTheNode) {
    Engine engine;
    Node* n = engine.CreateNode("n");
    Holder* h = n->AddComponent<Holder>();
    Probe* p = n->AddComponent<Probe>();
    Ref<Holder> ref(h);
    engine.DestroyImmediate(h);
    EXPECT_FALSE(ref.Alive());
    EXPECT_EQ(n->GetComponent<Holder>(), nullptr);
    EXPECT_EQ(n->GetComponent<Probe>(), p);
    EXPECT_EQ(n->AllComponents().size(), 1u);
}

TEST(References, ToDestroyedObjectsReadAsNoneAndReportClearly) {
    test::ConsoleCapture console;
    Engine engine;
    Node* n = engine.CreateNode("Hero");
    Holder* h = n->AddComponent<Holder>();
    Ref<Node> node(n);
    Ref<Holder> holder(h);
    Ref<Component> asComponent = holder;
    Ref<Node> never;

    EXPECT_EQ(holder.Get(), h);
    EXPECT_EQ(asComponent.Get(), h);
    engine.DestroyImmediate(n);

    EXPECT_EQ(node.Get(), nullptr);
    EXPECT_EQ(holder.Get(), nullptr);
    EXPECT_TRUE(node == nullptr);
    EXPECT_TRUE(node.Dangling());
    EXPECT_FALSE(never.Dangling());
    EXPECT_EQ(holder.Expect("read m_Title"), nullptr);
    EXPECT_EQ(never.Expect(), nullptr);
    EXPECT_EQ(
        console.Messages(ConsoleMessageType::Error),
        (std::vector<std::string>{"The Holder 'Hero' has been destroyed but is still used (read m_Title)."}));
}

TEST(References, FieldsPointingAtDestroyedObjectsStayDestroyedNotNone) {
    Engine engine;
    Node* a = engine.CreateNode("a");
    Node* b = engine.CreateNode("b");
    Holder* h = a->AddComponent<Holder>();
    h->peer = b->AddComponent<Holder>();
    h->target = b;
    engine.DestroyImmediate(b);
    EXPECT_FALSE(h->peer.Alive());
    EXPECT_TRUE(h->target.Dangling());
    // Reflection carries a dead reference as such.
    const FieldInfo* peer = h->Type().Field("peer");
    FieldValue v = peer->get(*h);
    ASSERT_TRUE(std::holds_alternative<Ref<Component>>(v));
    EXPECT_TRUE(std::get<Ref<Component>>(v).Dangling());
}

TEST(Destroy, EngineShutdownDestroysEverythingWithCallbacks) {
    std::vector<std::string> j;
    Ref<Node> ref;
    {
        Engine engine;
        Node* n = engine.CreateNode("n");
        auto* p = n->AddComponent<Probe>();
        p->label = "p";
        p->journal = &j;
        ref = n;
    }
    EXPECT_EQ(j.back(), "p.OnDestroy");
    EXPECT_FALSE(ref.Alive());
    EXPECT_EQ(Engine::Current(), nullptr);
}

}  // namespace
}  // namespace cove
