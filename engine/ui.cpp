#include "engine/ui.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include "base/utf8.h"
#include "engine/layout_group.h"
#include "engine/node.h"
#include "engine/resources.h"
#include "engine/vertex_helper.h"
#include "platform/services.h"

namespace cove {

COVE_REGISTER_COMPONENT(RectTransform) {
    type.Field("anchorMin", &RectTransform::anchorMin)
        .Field("anchorMax", &RectTransform::anchorMax)
        .Field("pivot", &RectTransform::pivot)
        .Field("anchoredPosition", &RectTransform::anchoredPosition)
        .Field("sizeDelta", &RectTransform::sizeDelta);
}

COVE_REGISTER_COMPONENT(Graphic) {
    type.Field("color", &Graphic::color)
        .Field("raycastTarget", &Graphic::raycastTarget)
        .Field("material", &Graphic::materialName);
}

COVE_REGISTER_COMPONENT(Image) {
    type.Base<Graphic>()
        .Field("spritePath", &Image::spritePath)
        .Property<float>(
            "fillAmount", [](const Image& i) { return i.fillAmount(); },
            [](Image& i, float v) { i.SetFillAmount(v); })
        .Field("preserveAspect", &Image::preserveAspect)
        .Field("type", &Image::type)
        .Field("fillMethod", &Image::fillMethod)
        .Field("fillOrigin", &Image::fillOrigin)
        .Field("fillClockwise", &Image::fillClockwise)
        .Field("fillCenter", &Image::fillCenter)
        .Field("pixelsPerUnitMultiplier", &Image::pixelsPerUnitMultiplier);
}

COVE_REGISTER_COMPONENT(RawImage) {
    type.Base<Graphic>().Field("texturePath", &RawImage::texturePath).Field("uvRect", &RawImage::uvRect);
}

COVE_REGISTER_COMPONENT(Text) {
    type.Base<Graphic>()
        .Field("text", &Text::text)
        .Field("font", &Text::font)
        .Field("fontSize", &Text::fontSize)
        .Field("alignment", &Text::alignment)
        .Field("richText", &Text::richText)
        .Field("horizontalOverflow", &Text::horizontalOverflow)
        .Field("verticalOverflow", &Text::verticalOverflow)
        .Field("lineSpacing", &Text::lineSpacing)
        .Field("resizeTextForBestFit", &Text::resizeTextForBestFit)
        .Field("resizeTextMinSize", &Text::resizeTextMinSize)
        .Field("resizeTextMaxSize", &Text::resizeTextMaxSize)
        .Field("outlineWidth", &Text::outlineWidth)
        .Field("outlineColor", &Text::outlineColor)
        .Field("gradient", &Text::gradient)
        .Field("gradientTop", &Text::gradientTop)
        .Field("gradientBottom", &Text::gradientBottom);
}

COVE_REGISTER_COMPONENT(Selectable) {
    type.Field("interactable", &Selectable::interactable).Field("targetGraphic", &Selectable::targetGraphic);
}

COVE_REGISTER_COMPONENT(Button) {
    type.Base<Selectable>();
}

COVE_REGISTER_COMPONENT(InputField) {
    type.Base<Selectable>()
        .Property<std::string>(
            "text", [](const InputField& f) { return f.text(); },
            [](InputField& f, std::string v) { f.SetText(std::move(v)); })
        .Field("characterLimit", &InputField::characterLimit)
        .Field("contentType", &InputField::contentType)
        .Field("textComponent", &InputField::textComponent)
        .Field("placeholder", &InputField::placeholder);
}

COVE_REGISTER_COMPONENT(Canvas) {
    type.Field("renderMode", &Canvas::renderMode)
        .Field("overrideSorting", &Canvas::overrideSorting)
        .Field("sortingOrder", &Canvas::sortingOrder)
        .Field("sortingLayerName", &Canvas::sortingLayerName)
        .Field("size", &Canvas::size)
        .Field("worldCamera", &Canvas::worldCamera);
}

COVE_REGISTER_COMPONENT(CanvasScaler) {
    type.Field("uiScaleMode", &CanvasScaler::uiScaleMode)
        .Field("referenceResolution", &CanvasScaler::referenceResolution)
        .Field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight);
}

COVE_REGISTER_COMPONENT(CanvasGroup) {
    type.Field("alpha", &CanvasGroup::alpha)
        .Field("interactable", &CanvasGroup::interactable)
        .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
        .Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
}

COVE_REGISTER_COMPONENT(Mask) {
    type.Field("showMaskGraphic", &Mask::showMaskGraphic);
}

void RegisterUiComponents() {
    RegisterComponentTypes<RectTransform, Graphic, Image, RawImage, Text, Selectable, Button, InputField, Canvas,
                           CanvasScaler, CanvasGroup, Mask>();
    RegisterScrollingUiComponents();
}

// ---------------------------------------------------------------- layout

Vec2 RectTransform::ParentSize() const {
    Node* parent = node() ? node()->parent() : nullptr;
    auto* rt = parent ? parent->GetComponent<RectTransform>() : nullptr;
    if (!rt) return {0, 0};
    Rect r = rt->rect();
    return {r.width, r.height};
}

Rect RectTransform::rect() const {
    Node* parent = node() ? node()->parent() : nullptr;
    bool hasParentRect = parent && parent->GetComponent<RectTransform>();
    Vec2 size;
    if (auto* canvas = GetComponent<Canvas>(); canvas && !hasParentRect) {
        size = canvas->Size();
    } else {
        Vec2 p = ParentSize();
        size = {(anchorMax.x - anchorMin.x) * p.x + sizeDelta.x,
                (anchorMax.y - anchorMin.y) * p.y + sizeDelta.y};
    }
    return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

void RectTransform::SetSizeWithCurrentAnchors(int axis, float size) {
    Vec2 parent = ParentSize();
    if (axis == 0)
        sizeDelta.x = size - (anchorMax.x - anchorMin.x) * parent.x;
    else
        sizeDelta.y = size - (anchorMax.y - anchorMin.y) * parent.y;
}

Camera* Canvas::TargetCamera() const {
    if (renderMode == ScreenSpaceOverlay) return nullptr;
    Camera* camera = worldCamera.Get();
    return camera && camera->targetTexture ? camera : nullptr;
}

Vec2 Canvas::PixelSize() const {
    if (Camera* camera = TargetCamera())
        return {static_cast<float>(camera->targetTexture->width()),
                static_cast<float>(camera->targetTexture->height())};
    if (size.x > 0 && size.y > 0) return size;
    AppServices& app = Services::App();
    return {static_cast<float>(app.ScreenWidth()), static_cast<float>(app.ScreenHeight())};
}

Vec2 Canvas::Size() const {
    Vec2 pixels = PixelSize();
    auto* scaler = GetComponent<CanvasScaler>();
    if (!scaler || !scaler->enabled()) return pixels;
    float factor = scaler->ScaleFactor(pixels);
    return factor > 0 ? Vec2{pixels.x / factor, pixels.y / factor} : pixels;
}

float CanvasScaler::ScaleFactor(Vec2 screen) const {
    if (uiScaleMode != ScaleWithScreenSize || referenceResolution.x <= 0 || referenceResolution.y <= 0)
        return 1;
    float logW = std::log2(screen.x / referenceResolution.x);
    float logH = std::log2(screen.y / referenceResolution.y);
    float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    return std::exp2(logW + (logH - logW) * m);
}

// ---------------------------------------------------------------- images

namespace {
UiImageResolver& Resolver() {
    static UiImageResolver resolver;
    return resolver;
}
}  // namespace

UiImageResolver SetUiImageResolver(UiImageResolver resolver) {
    return std::exchange(Resolver(), std::move(resolver));
}

std::shared_ptr<Sprite> ResolveSprite(const std::string& path, const Node& node) {
    Engine* engine = node.engine();
    if (!engine) return nullptr;
    if (Resolver().sprite) return Resolver().sprite(path, *engine);
    if (Resources* res = node.BuiltinResources()) return res->LoadSprite(path);
    return nullptr;
}

void Image::Awake() {
    if (!sprite && !spritePath.empty()) sprite = ResolveSprite(spritePath, *node());
}

void RawImage::Awake() {
    Engine* engine = node()->engine();
    if (texture || texturePath.empty() || !engine) return;
    if (Resolver().texture)
        texture = Resolver().texture(texturePath, *engine);
    else if (Resources* res = node()->BuiltinResources())
        texture = res->LoadTexture(texturePath);
}

// ---------------------------------------------------------------- interaction

bool Mask::IsRaycastLocationValid(Vec2 screenPoint, const EventSystem& events) const {
    Rect r = events.ScreenRect(*node());
    return screenPoint.x >= r.x && screenPoint.x <= r.x + r.width && screenPoint.y >= r.y &&
           screenPoint.y <= r.y + r.height;
}

bool GroupsAllowInteraction(const Node* node) {
    for (const Node* n = node; n; n = n->parent()) {
        auto* group = n->GetComponent<CanvasGroup>();
        if (!group || !group->enabled()) continue;
        if (!group->interactable) return false;
        if (group->ignoreParentGroups) return true;
    }
    return true;
}

bool Selectable::IsInteractable() const {
    return interactable && IsActiveAndEnabled() && GroupsAllowInteraction(node());
}

bool Button::Click() {
    if (!IsInteractable()) return false;
    onClick.Invoke();
    return true;
}

namespace {
bool Allowed(int contentType, char32_t c, const std::u32string& sofar) {
    switch (contentType) {
        case InputField::IntegerNumber:
            return (c >= '0' && c <= '9') || (c == '-' && sofar.empty());
        case InputField::DecimalNumber:
            return (c >= '0' && c <= '9') || (c == '-' && sofar.empty()) ||
                   (c == '.' && sofar.find(U'.') == std::u32string::npos);
        case InputField::Alphanumeric:
            return c < 128 && std::isalnum(static_cast<int>(c));
        case InputField::EmailAddress:
            return c < 128 && c > ' ' && c != 127;
        default:
            return c != '\n' && c != '\r';
    }
}

std::string Encode(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) out += utf8::FromCodePoint(c);
    return out;
}
}  // namespace

void InputField::SetText(std::string value) {
    std::u32string points = utf8::ToUtf32(value);
    if (characterLimit > 0 && points.size() > static_cast<size_t>(characterLimit)) {
        points.resize(static_cast<size_t>(characterLimit));
        value = Encode(points);
    }
    if (value == text_) return Refresh();
    text_ = std::move(value);
    Refresh();
    onValueChanged.Invoke(text_);
}

void InputField::Type(const std::string& characters) {
    if (!IsInteractable()) return;
    std::u32string current = utf8::ToUtf32(text_);
    for (char32_t c : utf8::ToUtf32(characters)) {
        if (characterLimit > 0 && current.size() >= static_cast<size_t>(characterLimit)) break;
        if (Allowed(contentType, c, current)) current += c;
    }
    SetText(Encode(current));
}

void InputField::EndEdit() {
    onEndEdit.Invoke(text_);
}

void InputField::Refresh() {
    if (Text* shown = textComponent.Get()) {
        shown->text = contentType == Password ? std::string(utf8::ToUtf32(text_).size(), '*') : text_;
    }
    if (Text* hint = placeholder.Get()) hint->SetEnabled(text_.empty());
}

}  // namespace cove
