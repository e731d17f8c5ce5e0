#pragma once
// The headless UI kit: rectangle layout, images, texts, buttons, input
// fields, canvases, canvas scalers and opacity groups. The engine draws
// nothing (the render layer draws them); the components keep the state that UI templates set and that screens and
// scripts read and change, and buttons and input fields raise their events.
#include <functional>
#include <memory>
#include <string>

#include "engine/camera.h"
#include "engine/component.h"
#include "engine/event_system.h"
#include "engine/material.h"
#include "engine/math.h"
#include "engine/reflection.h"
#include "engine/texture.h"
#include "engine/ui_event.h"

namespace cove {

// Rectangle layout relative to the parent's rectangle: anchors (normalised
// corners in the parent), pivot, position of the pivot from the anchors,
// and the size beyond the anchors' span.
class RectTransform : public Component {
    COVE_COMPONENT(RectTransform)
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition;
    Vec2 sizeDelta{100, 100};

    // The rectangle in the node's own space, relative to its pivot. A canvas
    // without a parent rectangle spans the canvas size.
    Rect rect() const;
    float width() const { return rect().width; }
    float height() const { return rect().height; }
    // Sets the size along one axis (0 horizontal, 1 vertical) keeping the anchors.
    void SetSizeWithCurrentAnchors(int axis, float size);
    // The parent's rectangle size; (0, 0) without a parent rectangle.
    Vec2 ParentSize() const;
};

class VertexHelper;

// Shared by everything that draws: tint, whether it takes pointer hits, the
// material it draws with, and the mesh it draws.
class Graphic : public Component {
    COVE_COMPONENT(Graphic)
public:
    Color color;
    bool raycastTarget = true;
    // The material set in code, else the one named by "material" in a
    // template, else "UI/Default"'s shared one.
    std::shared_ptr<Material> material;
    std::string materialName;
    std::shared_ptr<Material> materialForRendering() const;
    // The texture the mesh samples; nullptr draws white.
    virtual std::shared_ptr<Texture> mainTexture() const { return nullptr; }

    // Fills `vh` with the graphic's mesh in the node's space (then the node's
    // mesh effects run over it).
    void BuildMesh(VertexHelper& vh);

protected:
    // The graphic's own mesh: by default its rectangle in its colour.
    virtual void PopulateMesh(VertexHelper& vh);
    virtual const char* DefaultShaderName() const { return BuiltinShaders::kUiDefault; }
};

// Where images find the sprites and textures that their paths name. Without
// one installed they come from the engine's built-in resources; the asset
// layer (which sits above the engine) installs one that asks its bundles
// first, as the resource mode says.
struct UiImageResolver {
    std::function<std::shared_ptr<Sprite>(const std::string& path, Engine& engine)> sprite;
    std::function<std::shared_ptr<Texture>(const std::string& path, Engine& engine)> texture;
};
// Installs `resolver` (an empty one restores the built-in resources) and
// returns the one it replaces.
UiImageResolver SetUiImageResolver(UiImageResolver resolver);
// What a sprite path names: through the installed resolver, else from the
// built-in resources; nullptr when neither has it.
std::shared_ptr<Sprite> ResolveSprite(const std::string& path, const Node& node);

class Image : public Graphic {
    COVE_COMPONENT(Image)
public:
    // How the sprite fills the rectangle.
    enum Type : int { Simple, Sliced, Tiled, Filled };
    enum FillMethod : int { Horizontal, Vertical, Radial90, Radial180, Radial360 };
    // fillOrigin's values, by fill method.
    enum OriginHorizontal : int { OriginLeft, OriginRight };
    enum OriginVertical : int { OriginBottom, OriginTop };
    enum Origin90 : int { BottomLeft, TopLeft, TopRight, BottomRight };
    enum Origin180 : int { Origin180Bottom, Origin180Left, Origin180Top, Origin180Right };
    enum Origin360 : int { Origin360Bottom, Origin360Right, Origin360Top, Origin360Left };
    // Sprites are drawn at this many pixels per UI unit times the sprite's
    // own density over it (a sprite of 100 pixels per unit draws 1:1).
    static constexpr float kReferencePixelsPerUnit = 100;

    // The path that names the sprite in templates (an asset path, or a
    // built-in resource path); resolved when the image awakes if no sprite
    // is set by then.
    std::string spritePath;
    bool preserveAspect = false;
    std::shared_ptr<Sprite> sprite;
    int type = Simple;
    int fillMethod = Radial360;
    int fillOrigin = 0;
    bool fillClockwise = true;
    // Whether a sliced or tiled image draws its centre cell.
    bool fillCenter = true;
    float pixelsPerUnitMultiplier = 1;

    // 0..1: values outside are clamped (NaN reads as 0).
    float fillAmount() const { return fillAmount_; }
    void SetFillAmount(float amount);
    // The sprite's pixels per unit over the reference, times the multiplier:
    // how many sprite pixels cover one unit of the rectangle.
    float pixelsPerUnit() const;
    bool hasBorder() const { return sprite && sprite->HasBorder(); }
    std::shared_ptr<Texture> mainTexture() const override { return sprite ? sprite->texture() : nullptr; }
    // Sizes the rectangle to the sprite's pixels over pixelsPerUnit.
    void SetNativeSize();

protected:
    void Awake() override;
    void PopulateMesh(VertexHelper& vh) override;

private:
    float fillAmount_ = 1;
};

class RawImage : public Graphic {
    COVE_COMPONENT(RawImage)
public:
    std::string texturePath;  // as Image::spritePath, resolved the same way
    Rect uvRect{0, 0, 1, 1};
    std::shared_ptr<Texture> texture;
    std::shared_ptr<Texture> mainTexture() const override { return texture; }

protected:
    void Awake() override;
    void PopulateMesh(VertexHelper& vh) override;
};

class Text : public Graphic {
    COVE_COMPONENT(Text)
public:
    enum Alignment : int {
        UpperLeft,
        UpperCenter,
        UpperRight,
        MiddleLeft,
        MiddleCenter,
        MiddleRight,
        LowerLeft,
        LowerCenter,
        LowerRight
    };

    enum HorizontalWrapMode : int { Wrap, Overflow };
    enum VerticalWrapMode : int { Truncate, OverflowVertical };

    std::string text;
    std::string font;
    int fontSize = 14;
    int alignment = UpperLeft;
    bool richText = true;
    int horizontalOverflow = Wrap;
    int verticalOverflow = Truncate;
    float lineSpacing = 1;
    // Best fit: the largest size from min to max at which the text fits.
    bool resizeTextForBestFit = false;
    int resizeTextMinSize = 10;
    int resizeTextMaxSize = 40;
    // An outline around each glyph, `outlineWidth` pixels of the font size wide (0: none).
    float outlineWidth = 0;
    Color outlineColor{0, 0, 0, 1};
    // A vertical gradient on every glyph: its top edge `gradientTop`, its
    // bottom edge `gradientBottom`, each multiplied by the colour.
    bool gradient = false;
    Color gradientTop{1, 1, 1, 1};
    Color gradientBottom{1, 1, 1, 1};

    std::shared_ptr<Texture> mainTexture() const override;

protected:
    void PopulateMesh(VertexHelper& vh) override;
    const char* DefaultShaderName() const override { return BuiltinShaders::kText; }
};

// How texts become meshes: shaping and glyphs live in the render layer,
// which installs this; without one a text draws nothing.
struct TextMeshBuilder {
    std::function<void(const Text& text, VertexHelper& vh)> populate;
    // The glyph atlas the meshes sample.
    std::function<std::shared_ptr<Texture>()> atlas;
};
// Installs `builder` and returns the one it replaces.
TextMeshBuilder SetTextMeshBuilder(TextMeshBuilder builder);

// True when the node and every CanvasGroup above it allow interaction.
bool GroupsAllowInteraction(const Node* node);

class Selectable : public Component {
    COVE_COMPONENT(Selectable)
public:
    bool interactable = true;
    Ref<Graphic> targetGraphic;

    // Interactable, active and enabled, and not blocked by a CanvasGroup.
    bool IsInteractable() const;
};

class Button : public Selectable, public PointerClickHandler {
    COVE_COMPONENT(Button)
public:
    UIEvent<> onClick;

    // A completed click (press and release over the button). False, with
    // nothing raised, when the button cannot be interacted with.
    bool Click();
    void OnPointerClick(const PointerEvent&) override { Click(); }
};

class InputField : public Selectable {
    COVE_COMPONENT(InputField)
public:
    enum ContentType : int {
        Standard,
        IntegerNumber,
        DecimalNumber,
        Alphanumeric,
        EmailAddress,
        Password = 7
    };

    int characterLimit = 0;  // 0: none (counted in code points)
    int contentType = Standard;
    Ref<Text> textComponent;
    Ref<Text> placeholder;
    UIEvent<const std::string&> onValueChanged;
    UIEvent<const std::string&> onEndEdit;

    const std::string& text() const { return text_; }
    // Sets the text as code does: cut to the limit, onValueChanged when it
    // changed, the text component updated (masked for passwords).
    void SetText(std::string value);
    // Typing: appends characters the content type allows, as a user would.
    void Type(const std::string& characters);
    // Ends editing: onEndEdit with the text.
    void EndEdit();

protected:
    void Awake() override { Refresh(); }

private:
    void Refresh();
    std::string text_;
};

// The root of a UI tree. Its size is the screen's (from the app services)
// unless set, divided by the scale factor of a CanvasScaler on its node.
//
// Where it is drawn: an overlay canvas on the screen, on top of the scene.
// A root canvas in another render mode whose `worldCamera` has a target
// texture is drawn by that camera into the texture instead (and only
// there: it takes no touches on the screen); its pixel size is then the
// texture's. With no camera, or one that draws to the screen, it shows on
// the screen as an overlay does. Nested canvases go where their root goes.
class Canvas : public Component {
    COVE_COMPONENT(Canvas)
public:
    enum RenderMode : int { ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace };

    int renderMode = ScreenSpaceOverlay;
    bool overrideSorting = false;
    int sortingOrder = 0;
    std::string sortingLayerName = "Default";
    Vec2 size;  // in pixels; (0, 0): the screen size
    // The camera that draws it (render modes other than the overlay).
    Ref<Camera> worldCamera;

    // In UI units: the pixel size over the scaler's factor.
    Vec2 Size() const;
    // In pixels: the target texture's when a camera draws the canvas into
    // one, else `size`, else the screen's.
    Vec2 PixelSize() const;
    // The camera that draws this canvas into its target texture; nullptr
    // when the canvas shows on the screen.
    Camera* TargetCamera() const;
};

class CanvasScaler : public Component {
    COVE_COMPONENT(CanvasScaler)
public:
    enum ScaleMode : int { ConstantPixelSize, ScaleWithScreenSize, ConstantPhysicalSize };

    int uiScaleMode = ScaleWithScreenSize;
    Vec2 referenceResolution{800, 600};
    float matchWidthOrHeight = 0;  // 0: match width, 1: match height

    // The scale factor for a screen size: width and height ratios mixed
    // logarithmically by matchWidthOrHeight.
    float ScaleFactor(Vec2 screen) const;
};

class CanvasGroup : public Component {
    COVE_COMPONENT(CanvasGroup)
public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;
};

// Clips its children: when drawn, to its image's sprite shape when it shows
// one, else to its rectangle; for hits, to its rectangle (its node and the
// nodes below take hits only inside it).
class Mask : public Component, public RaycastFilter {
    COVE_COMPONENT(Mask)
public:
    bool showMaskGraphic = true;

    bool IsRaycastLocationValid(Vec2 screenPoint, const EventSystem& events) const override;
};

// Registers the kit's component types, so that templates can name them even
// when no code refers to the classes (part of RegisterEngineComponents).
void RegisterUiComponents();

}  // namespace cove
