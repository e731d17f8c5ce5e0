/*
 * Checks the static helpers that read and write a node's user data, control parameters, colliders
 * and layers, and that look up nodes and components by path or type name. Each test builds its own
 * Engine, calls a helper and then reads the node or component behind it to see what changed. The
 * user data and collider helpers reuse a component that is already there, so a pointer taken early
 * in a test stays the one being checked. Null nodes are passed as well and give a default, a null
 * or -1.
 */
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/scene_2d.h"
#include "script/control_expand.h"
#include "script/user_data_component.h"
#include "tests/support/test_support.h"
#include "widgets/ex_node.h"

namespace cove {
namespace {

TEST(ExNode, UserDataIsAddedOnFirstUseAndSetFromOneValueByFlagBits) {
    Engine engine;
    Node* go = engine.CreateNode("go");
    EXPECT_EQ(0, Ex_Node::GetUserDataInt(go));
    UserDataComponent* data = go->GetComponent<UserDataComponent>();
    ASSERT_TRUE(data) << "added by the first read";
    EXPECT_EQ(data, Ex_Node::GetUserData(go)) << "and reused after";
    Ex_Node::SetUserDataInt(go, 7);
    Ex_Node::SetUserDataDouble(go, 2.5);
    Ex_Node::SetUserDataString(go, "hi");
    EXPECT_EQ(7, Ex_Node::GetUserDataInt(go));
    EXPECT_EQ(2.5, Ex_Node::GetUserDataDouble(go));
    EXPECT_EQ("hi", Ex_Node::GetUserDataString(go));
    std::string got;
    // GetUserDataFun does not return the stored function but calls it with the given text, so the
    // text arrives in got.
    Ex_Node::SetUserDataFun(go, [&](const std::string& s) { got = s; });
    Ex_Node::GetUserDataFun(go, "ping");
    EXPECT_EQ("ping", got);

    struct Case {
        int flag;
        UserDataValue value;
        int paramInt;
        std::string paramString;
        double paramDouble;
    };
    // Bit 1 writes the integer, 2 the string and 8 the double, all from the same value: with 1 | 2
    // | 8, -1.6 is stored as -2, "-1.6" and -1.6. A value without a number writes 0 to the numeric
    // parameters whose bits are set.
    const Case cases[] = {
        {1, {2.5, "2.5", {}, {}}, 2, "hi", 2.5},  // halves to even
        {1, {3.5, "3.5", {}, {}}, 4, "hi", 2.5},
        {1 | 2 | 8, {-1.6, "-1.6", {}, {}}, -2, "-1.6", -1.6},
        {1, {1e12, "1e12", {}, {}}, 2147483647, "hi", 2.5},   // held to the 32-bit range
        {1 | 8, {std::nullopt, "word", {}, {}}, 0, "hi", 0},  // not a number
        {0, {9, "9", {}, {}}, 7, "hi", 2.5},                  // no bits: nothing
    };
    for (const Case& c : cases) {
        // Known values go in before each case, so a parameter whose bit is clear can be seen to
        // keep 7, "hi" or 2.5.
        Ex_Node::SetUserDataInt(go, 7);
        Ex_Node::SetUserDataString(go, "hi");
        Ex_Node::SetUserDataDouble(go, 2.5);
        Ex_Node::SetUserData(go, c.flag, c.value);
        EXPECT_EQ(c.paramInt, data->ParamInt) << c.value.text;
        EXPECT_EQ(c.paramString, data->ParamString) << c.value.text;
        EXPECT_EQ(c.paramDouble, data->ParamDouble) << c.value.text;
    }
    // Bit 16 selects the callback, which still holds the function stored above, so an empty one
    // afterwards is this call's doing.
    Ex_Node::SetUserData(go, 16, UserDataValue{});
    EXPECT_FALSE(data->ParamFun) << "a value that is not a function clears the callback";

    EXPECT_EQ(0, Ex_Node::GetUserDataInt(nullptr));
    EXPECT_EQ("", Ex_Node::GetUserDataString(nullptr));
    Ex_Node::SetUserData(nullptr, 31, UserDataValue{});
}

TEST(ExNode, ControlParametersAreClearedThenCopied) {
    Engine engine;
    Node* go = engine.CreateNode("go");
    Node* target = engine.CreateNode("target");
    // The stale values make the clearing visible: the node has no ControlExpand yet, so the call
    // returns -1 but still empties the output.
    ControlExpandParams out{5, "old", "old", target};
    EXPECT_EQ(-1, Ex_Node::GetControlExpandParam(go, out));
    EXPECT_EQ(0, out.paramInt);
    EXPECT_EQ("", out.paramString1);
    EXPECT_EQ(nullptr, out.param3Obj);
    auto* c = go->AddComponent<ControlExpand>();
    c->ParamInt = 3;
    c->ParamString = "a";
    c->ParamString2 = "b";
    c->ParamObject = Ref<Node>(target);
    EXPECT_EQ(0, Ex_Node::GetControlExpandParam(go, out));
    EXPECT_EQ(3, out.paramInt);
    EXPECT_EQ("a", out.paramString1);
    EXPECT_EQ("b", out.paramString2);
    EXPECT_EQ(target, out.param3Obj);
    EXPECT_EQ(-1, Ex_Node::GetControlExpandParam(nullptr, out));
}

TEST(ExNode, CollidersAreAddedOrReusedAndEnabledByTheOpenFlag) {
    Engine engine;
    Node* go = engine.CreateNode("go");
    BoxCollider2D* box = Ex_Node::AddColliderBox2D(go, 2, 3);
    EXPECT_EQ((Vec2{2, 3}), box->size);
    struct Case {
        int isOpen;
        bool enabled;
        Vec2 size;
    };
    // The rows share one collider and run in order. 0 disables it and 1 enables it, both leaving
    // the size at 2 x 3; 2 enables it and sets 4 x 5; -1 ends enabled at 4 x 5 too.
    const Case cases[] = {{0, false, {2, 3}}, {1, true, {2, 3}}, {2, true, {4, 5}}, {-1, true, {4, 5}}};
    for (const Case& c : cases) {
        EXPECT_EQ(box, Ex_Node::SetColliderBox2D(go, c.isOpen, 0.5f, 0.25f, 4, 5)) << "reused";
        EXPECT_EQ(c.enabled, box->enabled()) << c.isOpen;
        EXPECT_EQ(c.size, box->size) << c.isOpen;
    }
    EXPECT_EQ((Vec2{0.5f, 0.25f}), box->offset);

    auto texture = std::make_shared<Texture>("t", 200, 100, std::vector<uint8_t>(200 * 100 * 4));
    auto* sr = go->AddComponent<SpriteRenderer>();
    // The pivot is the middle of the bottom edge. At 100 pixels to the unit, 200 x 100 pixels make
    // 2 x 1 units, so the outline runs from -1 to 1 in x and from 0 to 1 in y.
    sr->sprite = std::make_shared<Sprite>("s", texture, Rect{0, 0, 200, 100}, Vec2{0.5f, 0});
    PolygonCollider2D* poly =
        Ex_Node::SetColliderPolyEnable(go, 1, std::vector<Vec2>{{0, 0}, {1, 0}, {0, 1}});
    EXPECT_EQ(3u, poly->points.size());
    EXPECT_TRUE(poly->enabled());
    EXPECT_EQ(poly, Ex_Node::SetColliderPolyEnable(go, 0, std::nullopt));
    EXPECT_EQ(3u, poly->points.size()) << "no list: the outline stays";
    EXPECT_FALSE(poly->enabled());
    // With 3 the points come from the node's sprite and the passed list is ignored, so the single
    // point (9, 9) must not show up.
    Ex_Node::SetColliderPolyEnable(go, 3, std::vector<Vec2>{{9, 9}});
    EXPECT_EQ((std::vector<Vec2>{{-1, 0}, {1, 0}, {1, 1}, {-1, 1}}), poly->points) << "the sprite's outline";
    EXPECT_TRUE(poly->enabled());
    EXPECT_EQ(nullptr, Ex_Node::SetColliderBox2D(nullptr, 1, 0, 0, 1, 1));
}

TEST(ExNode, LayersFindAndComponentsByTypeName) {
    Engine engine;
    Node* root = engine.CreateNode("root");
    Node* a = engine.CreateNode("a", root);
    Node* b = engine.CreateNode("b", a);
    // The last argument decides the reach: 0 changes the node alone, 1 its descendants too.
    EXPECT_TRUE(Ex_Node::SetLayer(root, 5, 0));
    EXPECT_EQ(5, root->layer());
    EXPECT_EQ(0, b->layer());
    EXPECT_TRUE(Ex_Node::SetLayer(root, 8, 1));
    EXPECT_EQ(8, a->layer());
    EXPECT_EQ(8, b->layer());
    test::ConsoleCapture console;
    // Layer 32 is refused with false and one console error, and the 8 set before stays. The
    // capture has to exist before this call to collect the message.
    EXPECT_FALSE(Ex_Node::SetLayer(root, 32, 1));
    EXPECT_EQ(8, b->layer());
    EXPECT_EQ(1u, console.Messages(ConsoleMessageType::Error).size());

    EXPECT_EQ(b, Ex_Node::Find(root, "a/b"));
    EXPECT_EQ(nullptr, Ex_Node::Find(root, "a/c"));
    EXPECT_EQ(nullptr, Ex_Node::Find(nullptr, "a"));
    auto* sr = b->AddComponent<SpriteRenderer>();
    // A base class name such as "Renderer" also finds the component. An unknown type name gives
    // null, just like a component that is not there.
    EXPECT_EQ(sr, Ex_Node::FindChildComponent(root, "a/b", "SpriteRenderer"));
    EXPECT_EQ(sr, Ex_Node::FindChildComponent(root, "a/b", "Renderer"));
    EXPECT_EQ(nullptr, Ex_Node::FindChildComponent(root, "a/b", "BoxCollider2D"));
    EXPECT_EQ(nullptr, Ex_Node::FindChildComponent(root, "a/b", "NoSuchType"));
}

}  // namespace
}  // namespace cove
