#pragma once
// The headless UI kit: rectangle layout, images, texts, buttons, input
// fields, canvases, canvas scalers and opacity groups. Nothing is drawn; the
// components keep the state that UI templates set and that screens and
// scripts read and change, and buttons and input fields raise their events.
#include <functional>
#include <memory>
#include <string>

#include "engine/component.h"
#include "engine/event_system.h"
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

// Shared by everything that draws: tint and whether it takes pointer hits.
class Graphic : public Component {
    COVE_COMPONENT(Graphic)
public:
    Color color;
    bool raycastTarget = true;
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
    // The path that names the sprite in templates (an asset path, or a
    // built-in resource path); resolved when the image awakes if no sprite
    // is set by then.
    std::string spritePath;
    float fillAmount = 1;
    bool preserveAspect = false;
    std::shared_ptr<Sprite> sprite;

protected:
    void Awake() override;
};

class RawImage : public Graphic {
    COVE_COMPONENT(RawImage)
public:
    std::string texturePath;  // as Image::spritePath, resolved the same way
    Rect uvRect{0, 0, 1, 1};
    std::shared_ptr<Texture> texture;

protected:
    void Awake() override;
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

    std::string text;
    std::string font;
    int fontSize = 14;
    int alignment = UpperLeft;
    bool richText = true;
};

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
class Canvas : public Component {
    COVE_COMPONENT(Canvas)
public:
    enum RenderMode : int { ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace };

    int renderMode = ScreenSpaceOverlay;
    bool overrideSorting = false;
    int sortingOrder = 0;
    std::string sortingLayerName = "Default";
    Vec2 size;  // in pixels; (0, 0): the screen size

    // In UI units: the pixel size over the scaler's factor.
    Vec2 Size() const;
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

// Clips its children to its rectangle: drawn, and for hits (its node and
// the nodes below take hits only inside the mask's rectangle).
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
