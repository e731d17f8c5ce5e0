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

// Cameras draw into render textures only: a script that points one at a
// picture gets an error that says so, and the camera keeps drawing to the screen.
TEST_F(EngineBindings, ACamerasTargetMustBeARenderTexture) {
    const std::string onePixelPng(
        "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08"
        "\x04\x00\x00\x00\xb5\x1c\x0c\x02\x00\x00\x00\x0b\x49\x44\x41\x54\x78\xda\x63\x64\x60\x00\x00\x00\x06"
        "\x00\x02\x30\x81\xd0\x2f\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
        68);
    test::WriteFileBytes(home / "Resources/Textures/dot.png", onePixelPng);
    engine->SetBuiltinResources(&resources);
    ASSERT_EQ("", Run(R"(
        local camera = Node.New("Cam"):AddComponent("Camera")
        local picture = Resources.LoadTexture("Textures/dot")
        assert(picture ~= nil and not picture.isRenderTexture)
        local ok, why = pcall(function() camera.targetTexture = picture end)
        assert(not ok and why:find("'dot' is not a render texture"), why)
        assert(camera.targetTexture == nil)
        camera.targetTexture = Texture.NewRenderTexture(4, 4)
        assert(camera.targetTexture.isRenderTexture and camera.pixelWidth == 4)
    )"));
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

// The shell's own templates, driven from a script as a game's screens are.
TEST_F(EngineBindings, ScriptsDriveTheShellsDialogAndLoginTemplates) {
    Resources shell{std::filesystem::path(COVE_BASE_PACKAGE_DIR) / "Resources"};
    engine->SetBuiltinResources(&shell);
    ASSERT_EQ("", Run(R"(
        local root = Resources.Instantiate("Prefabs/UIRoot")
        local ui = root:GetComponent("UIRoot")
        ui:InitRoot()
        local layer = ui.NormalLayer
        local dialog = Resources.Instantiate("Prefabs/UI_DialogStatic", layer)
        dialog:Find("anim/bg/txtTitle"):GetComponent("Text").text = "Title"
        local left = dialog:Find("anim/horizontal/btn_left")
        local right = dialog:Find("anim/horizontal/btn_right")
        pressed = {}
        left:GetComponent("Button").onClick:AddListener(function() pressed[#pressed + 1] = "left" end)
        right:GetComponent("Button").onClick:AddListener(function() pressed[#pressed + 1] = "right" end)
        assert(EventSystem.Click(right) and EventSystem.Click(left))
        local lx = EventSystem.GetScreenRect(left)
        local rx = EventSystem.GetScreenRect(right)
        assert(lx < rx, "left of right: " .. lx .. " " .. rx)
        -- The dialog pops in: its frame scales up, the shade fades in.
        local anim = dialog:Find("anim")
        anim:SetLocalScale(0.5, 0.5, 1)
        local shade = dialog:GetComponent("Image")
        shade.alpha = 0
        Tweens.Sequence():Append(Tweens.Scale(anim, 1, 1, 1, 0.1)):Join(Tweens.Fade(shade, 0.6, 0.1))
            :OnComplete(function() popped = true end)

        local login = Resources.Instantiate("Prefabs/UI_PageLogin", layer)
        local field = login:Find("m_RTransLocal/m_Input"):GetComponent("InputField")
        field:Type("player-1")
        typed = field.text
        loginButton = tostring(login:Find("m_RTransLocal/btn_login"):GetComponent("Button") ~= nil)
        login:SetActive(false)
        title = dialog:Find("anim/bg/txtTitle"):GetComponent("Text").text
    )")) << "with the shell's templates";
    ASSERT_EQ("", Run("pressed_text = table.concat(pressed, ',')"));
    EXPECT_EQ("right,left", Global("pressed_text"));
    EXPECT_EQ("player-1", Global("typed"));
    EXPECT_EQ("true", Global("loginButton"));
    EXPECT_EQ("Title", Global("title"));
    Frames(10, 0.02);
    EXPECT_EQ("true", Global("popped"));
}

}  // namespace
}  // namespace cove
