// The UI kit for scripts: rectangle layout, graphics, texts, buttons, input
// fields, canvases and opacity groups. What images show (sprites, textures)
// is bound by the asset layer, which resolves them.
//   local rt = node:GetComponent("RectTransform")
//   rt:SetAnchoredPosition(0, -120); rt.sizeDelta = Vector2.New(300, 80)
//   local id = button.onClick:AddListener(function() ... end)
//   button.onClick:RemoveListener(id)
//   input.onEndEdit:AddListener(function(text) ... end)
#include <functional>
#include <tuple>

#include "engine/detail/engine_bindings.h"
#include "engine/ui.h"

namespace cove::detail {

namespace {

using lua::AnyComponent;
using Pair = std::tuple<float, float>;

// A component's event as scripts hold it: using it after the component is
// destroyed is an error, as for the component itself.
template <typename... A>
struct EventRef {
    Ref<Component> owner;
    UIEvent<A...>* event = nullptr;

    UIEvent<A...>& Get() const {
        if (!owner.Alive()) throw lua::ScriptError("attempt to use the event of a destroyed component");
        return *event;
    }
};
using ClickEvent = EventRef<>;
using TextEvent = EventRef<const std::string&>;

template <typename E, typename Listener, typename Wrap>
void BindEvent(lua_State* L, const char* name, Wrap wrap) {
    lua::Class<E>(L, name)
        // The listener's id, for RemoveListener.
        .Method("AddListener",
                [wrap](const E& e, Listener fn) -> int64_t {
                    if (!fn) throw lua::ScriptError("AddListener: a function is needed");
                    return static_cast<int64_t>(e.Get().AddListener(wrap(std::move(fn))));
                })
        .Method("RemoveListener",
                [](const E& e, int64_t id) { e.Get().RemoveListener(static_cast<uint64_t>(id)); })
        .Method("RemoveAllListeners", [](const E& e) { e.Get().RemoveAllListeners(); })
        .Property("listenerCount", [](const E& e) { return static_cast<int64_t>(e.Get().ListenerCount()); });
}

void BindEvents(lua_State* L) {
    BindEvent<ClickEvent, std::function<void()>>(L, "UIEvent", [](std::function<void()> fn) { return fn; });
    lua::Class<ClickEvent>(L, "UIEvent").Method("Invoke", [](const ClickEvent& e) { e.Get().Invoke(); });
    BindEvent<TextEvent, std::function<void(std::string)>>(
        L, "UIEventString", [](std::function<void(std::string)> fn) {
            return [fn = std::move(fn)](const std::string& text) { fn(text); };
        });
    lua::Class<TextEvent>(L, "UIEventString")
        .Method("Invoke", [](const TextEvent& e, const std::string& text) { e.Get().Invoke(text); });
}

template <typename T, typename V>
auto Get(V T::*member) {
    return [member](const T& o) { return o.*member; };
}
template <typename T, typename V>
auto Set(V T::*member) {
    return [member](T& o, V v) { o.*member = std::move(v); };
}

void BindRectTransform(lua_State* L) {
    using R = RectTransform;
    lua::BindComponentType<R>("RectTransform");
    lua::Class<R>(L, "RectTransform")
        .Base<Component>()
        .Enum<int>("Axis", {{"Horizontal", 0}, {"Vertical", 1}})
        .Property("anchorMin", Get(&R::anchorMin), Set(&R::anchorMin))
        .Property("anchorMax", Get(&R::anchorMax), Set(&R::anchorMax))
        .Property("pivot", Get(&R::pivot), Set(&R::pivot))
        .Property("anchoredPosition", Get(&R::anchoredPosition), Set(&R::anchoredPosition))
        .Property("sizeDelta", Get(&R::sizeDelta), Set(&R::sizeDelta))
        .Property("rect", &R::rect)
        .Property("width", &R::width)
        .Property("height", &R::height)
        .Method("SetSizeWithCurrentAnchors", &R::SetSizeWithCurrentAnchors)
        // Plain numbers, cheaper than values across the bridge.
        .Method("GetAnchoredPosition",
                [](const R& r) {
                    return Pair{r.anchoredPosition.x, r.anchoredPosition.y};
                })
        .Method("SetAnchoredPosition",
                [](R& r, float x, float y) {
                    r.anchoredPosition = {x, y};
                })
        .Method("GetSizeDelta",
                [](const R& r) {
                    return Pair{r.sizeDelta.x, r.sizeDelta.y};
                })
        .Method("SetSizeDelta",
                [](R& r, float w, float h) {
                    r.sizeDelta = {w, h};
                })
        .Method("GetSize",
                [](const R& r) {
                    return Pair{r.width(), r.height()};
                })
        .Method("SetPivot",
                [](R& r, float x, float y) {
                    r.pivot = {x, y};
                })
        .Method("SetAnchors",
                [](R& r, float minX, float minY, float maxX, float maxY) {
                    r.anchorMin = {minX, minY};
                    r.anchorMax = {maxX, maxY};
                })
        .Method("GetRect", [](const R& r) {
            Rect rc = r.rect();
            return std::tuple<float, float, float, float>{rc.x, rc.y, rc.width, rc.height};
        });
}

void BindGraphics(lua_State* L) {
    lua::BindComponentType<Graphic>("Graphic");
    lua::Class<Graphic>(L, "Graphic")
        .Base<Component>()
        .Property("color", Get(&Graphic::color), Set(&Graphic::color))
        .Property(
            "alpha", [](const Graphic& g) { return g.color.a; }, [](Graphic& g, float a) { g.color.a = a; })
        .Property("raycastTarget", Get(&Graphic::raycastTarget), Set(&Graphic::raycastTarget))
        .Property("material", Get(&Graphic::material), Set(&Graphic::material))
        .Property("materialForRendering", &Graphic::materialForRendering)
        .Method("SetColor", [](Graphic& g, float r, float gr, float b, std::optional<float> a) {
            g.color = {r, gr, b, a.value_or(g.color.a)};
        });
    lua::BindComponentType<Image>("Image");
    lua::Class<Image>(L, "Image")
        .Base<Graphic>()
        .Property("spritePath", Get(&Image::spritePath), Set(&Image::spritePath))
        .Enum<int>("Type", {{"Simple", Image::Simple},
                            {"Sliced", Image::Sliced},
                            {"Tiled", Image::Tiled},
                            {"Filled", Image::Filled}})
        .Enum<int>("FillMethod", {{"Horizontal", Image::Horizontal},
                                  {"Vertical", Image::Vertical},
                                  {"Radial90", Image::Radial90},
                                  {"Radial180", Image::Radial180},
                                  {"Radial360", Image::Radial360}})
        .Property(
            "fillAmount", [](const Image& i) { return i.fillAmount(); },
            [](Image& i, float v) { i.SetFillAmount(v); })
        .Property("preserveAspect", Get(&Image::preserveAspect), Set(&Image::preserveAspect))
        .Property("type", Get(&Image::type), Set(&Image::type))
        .Property("fillMethod", Get(&Image::fillMethod), Set(&Image::fillMethod))
        .Property("fillOrigin", Get(&Image::fillOrigin), Set(&Image::fillOrigin))
        .Property("fillClockwise", Get(&Image::fillClockwise), Set(&Image::fillClockwise))
        .Property("fillCenter", Get(&Image::fillCenter), Set(&Image::fillCenter))
        .Property("pixelsPerUnitMultiplier", Get(&Image::pixelsPerUnitMultiplier),
                  Set(&Image::pixelsPerUnitMultiplier))
        .Property("pixelsPerUnit", &Image::pixelsPerUnit)
        .Property("hasBorder", &Image::hasBorder)
        .Method("SetNativeSize", &Image::SetNativeSize);
    lua::BindComponentType<RawImage>("RawImage");
    lua::Class<RawImage>(L, "RawImage")
        .Base<Graphic>()
        .Property("texturePath", Get(&RawImage::texturePath), Set(&RawImage::texturePath))
        .Property("uvRect", Get(&RawImage::uvRect), Set(&RawImage::uvRect));
    lua::BindComponentType<Text>("Text");
    lua::Class<Text>(L, "Text")
        .Base<Graphic>()
        .Enum<int>("Alignment", detail::AlignmentMembers<Text>())
        .Property("text", Get(&Text::text), Set(&Text::text))
        .Property("font", Get(&Text::font), Set(&Text::font))
        .Property("fontSize", Get(&Text::fontSize), Set(&Text::fontSize))
        .Property("alignment", Get(&Text::alignment), Set(&Text::alignment))
        .Property("richText", Get(&Text::richText), Set(&Text::richText))
        .Property("horizontalOverflow", Get(&Text::horizontalOverflow), Set(&Text::horizontalOverflow))
        .Property("verticalOverflow", Get(&Text::verticalOverflow), Set(&Text::verticalOverflow))
        .Property("lineSpacing", Get(&Text::lineSpacing), Set(&Text::lineSpacing))
        .Property("resizeTextForBestFit", Get(&Text::resizeTextForBestFit), Set(&Text::resizeTextForBestFit))
        .Property("resizeTextMinSize", Get(&Text::resizeTextMinSize), Set(&Text::resizeTextMinSize))
        .Property("resizeTextMaxSize", Get(&Text::resizeTextMaxSize), Set(&Text::resizeTextMaxSize))
        .Property("outlineWidth", Get(&Text::outlineWidth), Set(&Text::outlineWidth))
        .Property("outlineColor", Get(&Text::outlineColor), Set(&Text::outlineColor))
        .Property("gradient", Get(&Text::gradient), Set(&Text::gradient))
        .Property("gradientTop", Get(&Text::gradientTop), Set(&Text::gradientTop))
        .Property("gradientBottom", Get(&Text::gradientBottom), Set(&Text::gradientBottom));
}

void BindSelectables(lua_State* L) {
    lua::BindComponentType<Selectable>("Selectable");
    lua::Class<Selectable>(L, "Selectable")
        .Base<Component>()
        .Property("interactable", Get(&Selectable::interactable), Set(&Selectable::interactable))
        .Property(
            "targetGraphic", [](const Selectable& s) { return AnyComponent{s.targetGraphic.Get()}; },
            [](Selectable& s, Graphic* g) { s.targetGraphic = g; })
        .Method("IsInteractable", &Selectable::IsInteractable);
    lua::BindComponentType<Button>("Button");
    lua::Class<Button>(L, "Button")
        .Base<Selectable>()
        .Property("onClick",
                  [](Button& b) {
                      return ClickEvent{Ref<Component>(&b), &b.onClick};
                  })
        // A completed click as code makes one: false when not interactable.
        .Method("Click", &Button::Click);
    using F = InputField;
    lua::BindComponentType<F>("InputField");
    lua::Class<F>(L, "InputField")
        .Base<Selectable>()
        .Enum<int>("ContentType", {{"Standard", F::Standard},
                                   {"IntegerNumber", F::IntegerNumber},
                                   {"DecimalNumber", F::DecimalNumber},
                                   {"Alphanumeric", F::Alphanumeric},
                                   {"EmailAddress", F::EmailAddress},
                                   {"Password", F::Password}})
        .Property("text", &F::text, [](F& f, std::string text) { f.SetText(std::move(text)); })
        .Property("characterLimit", Get(&F::characterLimit), Set(&F::characterLimit))
        .Property("contentType", Get(&F::contentType), Set(&F::contentType))
        .Property(
            "textComponent", [](const F& f) { return AnyComponent{f.textComponent.Get()}; },
            [](F& f, Text* t) { f.textComponent = t; })
        .Property(
            "placeholder", [](const F& f) { return AnyComponent{f.placeholder.Get()}; },
            [](F& f, Text* t) { f.placeholder = t; })
        .Property("onValueChanged",
                  [](F& f) {
                      return TextEvent{Ref<Component>(&f), &f.onValueChanged};
                  })
        .Property("onEndEdit",
                  [](F& f) {
                      return TextEvent{Ref<Component>(&f), &f.onEndEdit};
                  })
        // Typing as a user would: only what the content type allows.
        .Method("Type", [](F& f, const std::string& characters) { f.Type(characters); })
        .Method("EndEdit", &F::EndEdit);
}

void BindCanvases(lua_State* L) {
    lua::BindComponentType<Canvas>("Canvas");
    lua::Class<Canvas>(L, "Canvas")
        .Base<Component>()
        .Enum<int>("RenderMode", {{"ScreenSpaceOverlay", Canvas::ScreenSpaceOverlay},
                                  {"ScreenSpaceCamera", Canvas::ScreenSpaceCamera},
                                  {"WorldSpace", Canvas::WorldSpace}})
        .Property("renderMode", Get(&Canvas::renderMode), Set(&Canvas::renderMode))
        .Property("overrideSorting", Get(&Canvas::overrideSorting), Set(&Canvas::overrideSorting))
        .Property("sortingOrder", Get(&Canvas::sortingOrder), Set(&Canvas::sortingOrder))
        .Property("sortingLayerName", Get(&Canvas::sortingLayerName), Set(&Canvas::sortingLayerName))
        // In pixels; (0, 0): the screen's.
        .Property("size", Get(&Canvas::size), Set(&Canvas::size))
        // The camera that draws it in the camera render modes; one with a
        // target texture draws the canvas into that texture only.
        .Property(
            "worldCamera", [](const Canvas& c) { return c.worldCamera.Get(); },
            [](Canvas& c, Camera* camera) { c.worldCamera = camera; })
        // In pixels: the camera's target texture's, else size, else the screen's.
        .Property("pixelSize", &Canvas::PixelSize)
        // In UI units: the pixel size over the scaler's factor.
        .Property("uiSize", &Canvas::Size);
    using S = CanvasScaler;
    lua::BindComponentType<S>("CanvasScaler");
    lua::Class<S>(L, "CanvasScaler")
        .Base<Component>()
        .Enum<int>("ScaleMode", {{"ConstantPixelSize", S::ConstantPixelSize},
                                 {"ScaleWithScreenSize", S::ScaleWithScreenSize},
                                 {"ConstantPhysicalSize", S::ConstantPhysicalSize}})
        .Property("uiScaleMode", Get(&S::uiScaleMode), Set(&S::uiScaleMode))
        .Property("referenceResolution", Get(&S::referenceResolution), Set(&S::referenceResolution))
        .Property("matchWidthOrHeight", Get(&S::matchWidthOrHeight), Set(&S::matchWidthOrHeight))
        .Method("ScaleFactor", [](const S& s, const Vec2& screen) { return s.ScaleFactor(screen); });
    using G = CanvasGroup;
    lua::BindComponentType<G>("CanvasGroup");
    lua::Class<G>(L, "CanvasGroup")
        .Base<Component>()
        .Property("alpha", Get(&G::alpha), Set(&G::alpha))
        .Property("interactable", Get(&G::interactable), Set(&G::interactable))
        .Property("blocksRaycasts", Get(&G::blocksRaycasts), Set(&G::blocksRaycasts))
        .Property("ignoreParentGroups", Get(&G::ignoreParentGroups), Set(&G::ignoreParentGroups));
    lua::BindComponentType<Mask>("Mask");
    lua::Class<Mask>(L, "Mask").Base<Component>().Property("showMaskGraphic", Get(&Mask::showMaskGraphic),
                                                           Set(&Mask::showMaskGraphic));
}

}  // namespace

void BindUiKit(lua_State* L) {
    BindEvents(L);
    BindRectTransform(L);
    BindGraphics(L);
    BindSelectables(L);
    BindCanvases(L);
}

}  // namespace cove::detail
