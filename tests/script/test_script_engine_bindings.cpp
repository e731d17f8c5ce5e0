// Engine bindings that need what cove-lua does not give a bare script: the
// built-in resources of a package.
#include "engine/resources.h"
#include "tests/script/script_host_fixture.h"

namespace cove {
namespace {

class EngineBindings : public test::ScriptHostTest {
protected:
    void SetUp() override {
        ScriptHostTest::SetUp();
        test::WriteFileBytes(home / "Resources/Prefabs/UI_Panel.prefab", R"({ "root": {
            "name": "UI_Panel", "components": [ { "type": "RectTransform" } ],
            "children": [ { "name": "btn_ok", "components": [
                { "type": "RectTransform", "fields": { "sizeDelta": [120, 40] } },
                { "type": "Image" }, { "type": "Button" },
                { "type": "UserDataComponent", "fields": { "ParamString": "from the template" } } ] } ] } })");
        test::WriteFileBytes(home / "Resources/Config/greeting.txt", "hello");
    }
    Resources resources{home / "Resources"};
};

TEST_F(EngineBindings, ScriptsInstantiateTemplatesAndLoadTextsFromTheBuiltInResources) {
    ASSERT_EQ("", Run("ok, why = pcall(Resources.LoadText, 'Config/greeting')"));
    EXPECT_EQ("false", Global("ok"));
    EXPECT_NE(Global("why").find("Resources.LoadText: no built-in resources are set"), std::string::npos);

    engine->SetBuiltinResources(&resources);
    ASSERT_EQ("", Run(R"(
        local canvas = Node.New("Canvas")
        canvas:AddComponent("RectTransform"); canvas:AddComponent("Canvas")
        local a = Resources.Instantiate("prefabs/ui_panel", canvas)
        local b = Resources.Instantiate("Prefabs/UI_Panel", canvas)
        assert(a ~= b and a.parent == canvas and a.name == "UI_Panel")
        local button = a:Find("btn_ok"):GetComponent("Button")
        assert(a:Find("btn_ok"):GetComponent("UserDataComponent").ParamString == "from the template")
        clicked = 0
        button.onClick:AddListener(function() clicked = clicked + 1 end)
        assert(EventSystem.Click(a:Find("btn_ok")))  -- the later copy lies on top
        assert(clicked == 0)
        b:SetActive(false)
        assert(EventSystem.Click(a:Find("btn_ok")))
        greeting = Resources.LoadText("Config/greeting")
        missing = tostring(Resources.Instantiate("Prefabs/Nope"))
        exists = tostring(Resources.Exists("config/GREETING")) .. tostring(Resources.Exists("Config/none"))
    )"));
    EXPECT_EQ("1", Global("clicked"));
    EXPECT_EQ("hello", Global("greeting"));
    EXPECT_EQ("nil", Global("missing"));
    EXPECT_EQ("truefalse", Global("exists"));
}

TEST_F(EngineBindings, TweenHandlesOutliveTheirTargetQuietly) {
    ASSERT_EQ("", Run(R"(
        local n = Node.New("n")
        t = Tweens.LocalMove(n, 1, 2, 3, 1)
        n:DestroyImmediate()
    )"));
    Frames(2);
    ASSERT_EQ("", Run("active = t:IsActive(); t:Kill(true)"));
    EXPECT_EQ("false", Global("active"));
    ASSERT_EQ("", Run("ok, why = pcall(Tweens.LocalMove, nil, 1, 2, 3, 1)"));
    EXPECT_EQ("false", Global("ok"));
}

}  // namespace
}  // namespace cove
