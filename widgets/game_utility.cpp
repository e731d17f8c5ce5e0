#include "widgets/game_utility.h"

#include <cmath>
#include <typeinfo>

#include "assets/asset_manager.h"
#include "base/console.h"
#include "base/random_source.h"
#include "base/time_stamp.h"
#include "base/utf8.h"
#include "core/log_man.h"
#include "engine/animation.h"
#include "engine/engine.h"
#include "engine/material.h"
#include "engine/mesh.h"
#include "engine/mono_singleton.h"
#include "engine/node.h"
#include "engine/physics.h"
#include "engine/renderer.h"
#include "engine/scene_2d.h"
#include "engine/skeleton_renderer.h"
#include "engine/slider.h"
#include "engine/toggle.h"
#include "engine/touch_input.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "engine/ui_effects.h"
#include "platform/services.h"
#include "render/text_layout.h"
#include "shell/shell.h"
#include "widgets/ex_string.h"
#include "widgets/sorting_layer_mono.h"
#include "widgets/ui_capture.h"
#include "widgets/ui_root.h"

namespace cove {

namespace {

// Skeleton materials by shader and texture object: a texture's name does
// not tell two textures apart.
std::map<std::pair<std::string, std::shared_ptr<Texture>>, std::shared_ptr<Material>>& SkeletonMaterials() {
    static std::map<std::pair<std::string, std::shared_ptr<Texture>>, std::shared_ptr<Material>> cache;
    return cache;
}

Color HsvToColor(float hue, float saturation, float value) {
    float h = hue - std::floor(hue);  // a turn and more wraps
    h *= 6;
    const int sector = static_cast<int>(h) % 6;
    const float f = h - std::floor(h);
    const float p = value * (1 - saturation), q = value * (1 - saturation * f),
                t = value * (1 - saturation * (1 - f));
    switch (sector) {
        case 0:
            return {value, t, p, 1};
        case 1:
            return {q, value, p, 1};
        case 2:
            return {p, value, t, 1};
        case 3:
            return {p, q, value, 1};
        case 4:
            return {t, p, value, 1};
        default:
            return {value, p, q, 1};
    }
}

// Colours as 8 bits per channel hold them.
Color Quantised(Color c) {
    return Color32::From(c).ToColor();
}

const Touch* TouchZero() {
    Engine* engine = Engine::Current();
    return engine ? engine->Touches().GetTouch(0) : nullptr;
}

template <typename T>
bool ExactlyA(const Component* c) {
    return typeid(*c) == typeid(T);
}

}  // namespace

// ---------------------------------------------------------------- nodes

void GameUtility::Init() {
    AddToManagerTrans(nullptr);
}

void GameUtility::AddToManagerTrans(Node* trans) {
    Engine* engine = Engine::Current();
    if (!engine) return;
    Node* managers = detail::ManagersNode(*engine);
    if (trans && managers && trans != managers) trans->SetParent(managers, true);
}

Node* GameUtility::Instantiate(const Node* prefab) {
    Engine* engine = Engine::Current();
    if (!engine) return nullptr;
    return prefab ? engine->Instantiate(*prefab, nullptr, false) : engine->CreateNode("New Game Object");
}

std::vector<Node*> GameUtility::InstantiateAllWithPos(const Node* prefab, Node* parent,
                                                      const std::vector<std::vector<float>>& positions) {
    std::vector<Node*> made;
    Engine* engine = Engine::Current();
    if (!prefab || !engine) return made;
    for (const auto& p : positions) {
        if (p.size() < 3) continue;
        Node* copy = engine->Instantiate(*prefab, parent, false);
        if (!copy) continue;
        copy->SetLocalPosition({p[0], p[1], p[2]});
        made.push_back(copy);
    }
    return made;
}

void GameUtility::SetActive(Node* go, bool isActive) {
    if (go) go->SetActive(isActive);
}

void GameUtility::SetActiveAll(const std::vector<Node*>& list, bool isActive) {
    for (Node* go : list) SetActive(go, isActive);
}

void GameUtility::SetRecycleAll(const std::vector<Node*>& list) {
    Node* recycle = AssetManager::GetRecycleTrans();
    for (Node* go : list) {
        if (!go) continue;
        Tweens::Kill(go);
        if (recycle) go->SetParent(recycle, true);
    }
}

RectTransform* GameUtility::GetRectTransformWithOffsetAndAnchor(Node* go, Vec3 position, Vec3 scale,
                                                                Vec2 offsetMin, Vec2 offsetMax,
                                                                Vec2 anchorMin, Vec2 anchorMax) {
    if (!go) return nullptr;
    auto* rt = go->GetComponent<RectTransform>();
    if (!rt) rt = go->AddComponent<RectTransform>();
    rt->anchoredPosition = {position.x, position.y};
    Vec3 local = go->localPosition();
    go->SetLocalPosition({local.x, local.y, position.z});
    rt->anchorMin = anchorMin;
    rt->anchorMax = anchorMax;
    // The offsets are the rectangle's corners from its anchors' corners.
    {
        Vec2 current{rt->anchoredPosition.x - rt->sizeDelta.x * rt->pivot.x,
                     rt->anchoredPosition.y - rt->sizeDelta.y * rt->pivot.y};
        Vec2 d{offsetMin.x - current.x, offsetMin.y - current.y};
        rt->sizeDelta = {rt->sizeDelta.x - d.x, rt->sizeDelta.y - d.y};
        rt->anchoredPosition = {rt->anchoredPosition.x + d.x * (1 - rt->pivot.x),
                                rt->anchoredPosition.y + d.y * (1 - rt->pivot.y)};
    }
    {
        Vec2 current{rt->anchoredPosition.x + rt->sizeDelta.x * (1 - rt->pivot.x),
                     rt->anchoredPosition.y + rt->sizeDelta.y * (1 - rt->pivot.y)};
        Vec2 d{offsetMax.x - current.x, offsetMax.y - current.y};
        rt->sizeDelta = {rt->sizeDelta.x + d.x, rt->sizeDelta.y + d.y};
        rt->anchoredPosition = {rt->anchoredPosition.x + d.x * rt->pivot.x,
                                rt->anchoredPosition.y + d.y * rt->pivot.y};
    }
    go->SetLocalScale(scale);
    return rt;
}

bool GameUtility::PointInbounds(const Node* go, Vec2 tPos) {
    if (!go) return false;
    const auto* rt = go->GetComponent<RectTransform>();
    if (!rt) return false;
    const Vec3 p = go->localPosition();
    const Rect r = rt->rect();
    const float w = r.width, h = r.height;
    return p.x - w * rt->pivot.x <= tPos.x && tPos.x <= p.x + w * (1 - rt->pivot.x) &&
           p.y - h * rt->pivot.y <= tPos.y && tPos.y <= p.y + h * (1 - rt->pivot.y);
}

Vec3 GameUtility::RotateVectorWithDegree(float angle, Vec3 target, Vec3 axis) {
    return Quat::AngleAxis(angle, axis) * target;
}

// ---------------------------------------------------------------- colliders

void GameUtility::UpdateBoxColliderSize(Node* go) {
    auto* box = go ? go->GetComponent<BoxCollider>() : nullptr;
    const auto* rt = go ? go->GetComponent<RectTransform>() : nullptr;
    if (!box || !rt) return;
    const Rect r = rt->rect();
    box->size = {r.width, r.height, 0};
    box->center = {(0.5f - rt->pivot.x) * r.width, (0.5f - rt->pivot.y) * r.height, 0};
}

bool GameUtility::ColliderIntersects(const Node* go1, const Node* go2) {
    const auto* a = go1 ? go1->GetComponent<BoxCollider>() : nullptr;
    const auto* b = go2 ? go2->GetComponent<BoxCollider>() : nullptr;
    if (!a || !b) return false;
    const Bounds p = a->bounds(), q = b->bounds();
    auto axis = [](float c1, float e1, float c2, float e2) {
        return c1 - e1 <= c2 + e2 && c1 + e1 >= c2 - e2;
    };
    return axis(p.center.x, p.extents.x, q.center.x, q.extents.x) &&
           axis(p.center.y, p.extents.y, q.center.y, q.extents.y) &&
           axis(p.center.z, p.extents.z, q.center.z, q.extents.z);
}

bool GameUtility::ColliderContains(const Node* go, Vec3 point) {
    const auto* box = go ? go->GetComponent<BoxCollider>() : nullptr;
    if (!box) return false;
    const Vec3 lo = box->bounds().min(), hi = box->bounds().max();
    return lo.x <= point.x && point.x <= hi.x && lo.y <= point.y && point.y <= hi.y && lo.z <= point.z &&
           point.z <= hi.z;
}

// ---------------------------------------------------------------- random numbers

int GameUtility::GetRandomInt(int minimum, int maximum) {
    return RandomSource::Shared().Range(minimum, maximum);
}

float GameUtility::GetRandomFloat(float minimum, float maximum) {
    return RandomSource::Shared().Range(minimum, maximum);
}

// ---------------------------------------------------------------- materials and orders

std::map<std::string, std::shared_ptr<Material>>& GameUtility::Materials() {
    static std::map<std::string, std::shared_ptr<Material>> cache;
    return cache;
}

std::string GameUtility::MaterialKey(const std::string& shaderName, const std::string& txtName) {
    // The shader name's length in front keeps the boundary between the parts.
    return std::to_string(shaderName.size()) + ":" + shaderName + txtName;
}

void GameUtility::SetMaterialCache(const std::string& saveKey, std::shared_ptr<Material> mat) {
    if (mat) Materials().emplace(saveKey, std::move(mat));
}

std::shared_ptr<Material> GameUtility::GetMaterial(const std::string& shaderName,
                                                   const std::string& txtName) {
    const std::string key = MaterialKey(shaderName, txtName);
    auto& cache = Materials();
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    auto shader = ShaderRegistry::Find(shaderName);
    if (!shader) return nullptr;
    auto mat = std::make_shared<Material>(shader, shaderName);
    cache.emplace(key, mat);
    return mat;
}

void GameUtility::ClearMaterialCache() {
    Materials().clear();
    SkeletonMaterials().clear();
}

void GameUtility::SetSprite(SpriteRenderer* renderer, std::shared_ptr<Sprite> sp) {
    if (renderer) renderer->sprite = std::move(sp);
}

void GameUtility::SetOrder(Renderer* render, int layerId, int64_t orderInLayer) {
    if (!render) return;
    render->SetSortingLayerID(layerId);
    if (orderInLayer < INT16_MIN || orderInLayer > INT16_MAX) {
        const std::string name = render->node() ? render->node()->name() : std::string();
        LogMan::Error("###### OrderInLayer Limited !! " + name + " Num:" + std::to_string(orderInLayer));
    }
    render->SetSortingOrder(orderInLayer);
}

SortingLayerMono* GameUtility::SetOrderScript(Node* go, int type, int flag, int layerId, int order) {
    if (!go) return nullptr;
    auto* mono = go->GetComponent<SortingLayerMono>();
    if (!mono) mono = go->AddComponent<SortingLayerMono>();
    mono->Setup(type, flag, layerId, order);
    return mono;
}

void GameUtility::SetColorSpriteRenderer(SpriteRenderer* renderer, Color c) {
    if (renderer) renderer->color = c;
}

void GameUtility::SetColorSpriteRendererAll(Node* tParent, Color c) {
    if (!tParent) return;
    for (const auto& child : tParent->Children())
        SetColorSpriteRenderer(child->GetComponent<SpriteRenderer>(), c);
}

void GameUtility::SetSpriteRendererSMaterial(SpriteRenderer* render, const std::string& name) {
    if (!render) return;
    if (auto current = render->sharedMaterial(); current && current->shaderName() == name) return;
    if (auto mat = GetMaterial(name, "shared")) render->SetSharedMaterial(std::move(mat));
}

void GameUtility::SetSpriteRendererSMaterialAll(Node* tParent, const std::string& name) {
    if (!tParent) return;
    for (const auto& child : tParent->Children())
        SetSpriteRendererSMaterial(child->GetComponent<SpriteRenderer>(), name);
}

// ---------------------------------------------------------------- skeletons

void GameUtility::SetSkeletonMaterial(Node* go, const std::string& msg) {
    auto* skeleton = go ? go->GetComponent<SkeletonRenderer>() : nullptr;
    Renderer* drawing = skeleton ? skeleton->DrawingRenderer() : nullptr;
    if (!drawing) return;
    for (const auto& [replaced, by] : skeleton->CustomMaterialOverride)
        if (replaced && replaced->name() == msg) return;
    std::shared_ptr<Material> shared = drawing->material();
    std::shared_ptr<Texture> texture = shared ? shared->mainTexture() : nullptr;
    if (!texture) return;
    auto& cache = SkeletonMaterials();
    auto key = std::make_pair(msg, texture);
    std::shared_ptr<Material> mat;
    if (auto it = cache.find(key); it != cache.end()) {
        mat = it->second;
    } else {
        auto shader = ShaderRegistry::Find(msg);
        if (!shader) return;
        mat = std::make_shared<Material>(shader, msg);
        cache.emplace(std::move(key), mat);
    }
    mat->SetMainTexture(texture);
    skeleton->CustomMaterialOverride.clear();
    skeleton->CustomMaterialOverride[shared] = mat;
}

void GameUtility::SetSkeletonColor(Node* go, Color c, float phase) {
    auto* skeleton = go ? go->GetComponent<SkeletonRenderer>() : nullptr;
    Renderer* drawing = skeleton ? skeleton->DrawingRenderer() : nullptr;
    if (!drawing) return;
    MaterialPropertyBlock block = drawing->propertyBlock();
    block.SetColor("_FillColor", c);
    block.SetFloat("_FillPhase", phase);
    drawing->SetPropertyBlock(std::move(block));
}

void GameUtility::SetSkeletonGray(Node* go, int isGray, float phase) {
    auto* skeleton = go ? go->GetComponent<SkeletonRenderer>() : nullptr;
    Renderer* drawing = skeleton ? skeleton->DrawingRenderer() : nullptr;
    if (!drawing) return;
    MaterialPropertyBlock block = drawing->propertyBlock();
    block.SetInt("_GrayMode", isGray);
    block.SetFloat("_FillPhase", phase);
    drawing->SetPropertyBlock(std::move(block));
}

// ---------------------------------------------------------------- the blurred backdrop

void GameUtility::AddRawImageMaskBlur(Node* go, std::function<void(int)> tFun) {
    auto report = [&tFun](int code) {
        if (tFun) tFun(code);
    };
    if (!go) return report(kBlurNoNode);
    auto* raw = go->GetComponent<RawImage>();
    if (!raw) return report(kBlurNoRawImage);
    Node* shellRoot = CurrentShell() ? CurrentShell()->UIRootNode() : nullptr;
    auto* root = shellRoot ? shellRoot->GetComponent<UIRoot>() : nullptr;
    UICapture* capture = root ? root->GetCapture() : nullptr;
    if (!capture) return report(kBlurNoCapture);
    Ref<RawImage> target(raw);
    const bool asked = capture->GetBlurImage([target, tFun](std::shared_ptr<Texture> image) {
        RawImage* shown = target.Get();
        if (!image || !shown) {
            if (tFun) tFun(kBlurNoImage);
            return;
        }
        shown->texture = std::move(image);
        if (tFun) tFun(kBlurDone);
    });
    // Nothing draws frames in this run: no capture will come.
    if (!asked) report(kBlurNoImage);
}

// ---------------------------------------------------------------- pointers

bool GameUtility::IsPointerOverNode() {
    Engine* engine = Engine::Current();
    const Touch* touch = TouchZero();
    return engine && touch && engine->Events().IsPointerOverUI(touch->fingerId);
}

bool GameUtility::GetPointerOverNode(Node*& pressObject) {
    pressObject = nullptr;
    if (!IsPointerOverNode()) return false;
    const Touch* touch = TouchZero();
    const Vec2 at = touch ? touch->position : Vec2{0, 0};
    std::vector<Node*> hits = Engine::Current()->Events().RaycastAll(at);
    if (hits.empty()) return false;
    pressObject = hits.front();
    return true;
}

bool GameUtility::IsPointerDownOverNode() {
    const Touch* touch = TouchZero();
    return touch && touch->phase == TouchPhase::Began && IsPointerOverNode();
}

bool GameUtility::GetPointerDownOverNode(Node*& pressObject) {
    pressObject = nullptr;
    return IsPointerDownOverNode() && GetPointerOverNode(pressObject);
}

bool GameUtility::IsPointInParent(const std::string& name) {
    Node* pointed = nullptr;
    if (!GetPointerOverNode(pointed)) return false;
    for (Node* n = pointed; n; n = n->parent())
        if (n->name() == name) return true;
    return false;
}

std::vector<Node*> GameUtility::GraphicRaycaster(Vec2 pos, const Node* targetGraphic) {
    std::vector<Node*> hits;
    Engine* engine = Engine::Current();
    if (!engine || !targetGraphic) return hits;
    // The canvas the raycaster serves: the nearest one at or above the node.
    const Node* canvas = targetGraphic;
    while (canvas && !canvas->GetComponent<Canvas>()) canvas = canvas->parent();
    if (!canvas) return hits;
    for (Node* hit : engine->Events().RaycastAll(pos)) {
        const Node* own = hit;
        while (own && !own->GetComponent<Canvas>()) own = own->parent();
        if (own == canvas) hits.push_back(hit);
    }
    return hits;
}

// ---------------------------------------------------------------- UI wiring

void GameUtility::UIAddListeners(const std::vector<Component*>& coms, ListenerCall call) {
    if (!call) return;
    for (Component* c : coms) {
        if (!c) return;
        Ref<Node> owner(c->node());
        if (ExactlyA<Button>(c)) {
            auto& event = static_cast<Button*>(c)->onClick;
            event.RemoveAllListeners();
            event.AddListener([call, owner] { call(owner.Get(), std::monostate{}); });
        } else if (ExactlyA<Toggle>(c)) {
            auto& event = static_cast<Toggle*>(c)->onValueChanged;
            event.RemoveAllListeners();
            event.AddListener([call, owner](bool on) { call(owner.Get(), on); });
        } else if (ExactlyA<InputField>(c)) {
            auto& event = static_cast<InputField*>(c)->onEndEdit;
            event.RemoveAllListeners();
            event.AddListener([call, owner](const std::string& text) { call(owner.Get(), text); });
        } else if (ExactlyA<Slider>(c)) {
            auto& event = static_cast<Slider*>(c)->onValueChanged;
            event.RemoveAllListeners();
            event.AddListener([call, owner](float v) { call(owner.Get(), v); });
        }
    }
}

// ---------------------------------------------------------------- colours, time, text

std::vector<Color> GameUtility::GenerateColors(int listNum, int Offset) {
    std::vector<Color> colors;
    if (listNum <= 0) return colors;
    const int64_t step = (static_cast<int64_t>(360 / listNum) + Offset) % 360;
    for (int i = 0; i < listNum; ++i)
        colors.push_back(HsvToColor(static_cast<float>(step * i) / 360.0f, 1, 1));
    return colors;
}

std::vector<Color> GameUtility::GenerateColorsW() {
    std::vector<Color> colors;
    for (float turn : {0.0f, 0.625f, 0.875f, 0.375f, 0.5f}) colors.push_back(HsvToColor(turn, 1, 1));
    return colors;
}

int64_t GameUtility::GetTimeStamp() {
    return UnixTimeSeconds();
}

std::string GameUtility::ToLiteralStr(const std::string& str) {
    return Ex_String::ToLiteralStr(str);
}

std::string GameUtility::HandleTextContentFormat(const std::string& content) {
    std::string out;
    out.reserve(content.size());
    for (char ch : content) {
        if (ch == ' ')
            out += "\xC2\xA0";
        else
            out += ch;
    }
    return out;
}

void GameUtility::SetTextWithEllipsis(Text* text, const std::string& content) {
    if (!text) return;
    render::TextSettings settings;
    settings.fontSize = text->fontSize;
    if (const auto* rt = text->node() ? text->node()->GetComponent<RectTransform>() : nullptr) {
        const Rect r = rt->rect();
        settings.width = r.width;
        settings.height = r.height;
    }
    settings.alignment = text->alignment;
    settings.wrap = text->horizontalOverflow == Text::Wrap;
    settings.truncate = text->verticalOverflow == Text::Truncate;
    settings.lineSpacing = text->lineSpacing;
    settings.bestFit = text->resizeTextForBestFit;
    settings.minSize = text->resizeTextMinSize;
    settings.maxSize = text->resizeTextMaxSize;
    const render::TextLayoutResult laid = render::TextLayout().Layout(content, settings);
    const uint32_t visible = laid.charactersShown;
    if (visible > 0 && visible < laid.characterCount) {
        std::u32string kept = utf8::ToUtf32(content).substr(0, visible - 1);
        std::string shown;
        for (char32_t cp : kept) shown += utf8::FromCodePoint(cp);
        text->text = shown + "\xE2\x80\xA6";
        return;
    }
    text->text = content;
}

void GameUtility::SetOutlineColor(Node* go, Color c) {
    if (auto* outline = go ? go->GetComponent<Outline>() : nullptr) outline->effectColor = c;
}

void GameUtility::SetShadowColor(Node* go, Color c) {
    if (!go) return;
    // The shadow itself: an outline is a kind of shadow, and keeps its colour.
    for (Shadow* shadow : go->GetComponents<Shadow>())
        if (typeid(*shadow) == typeid(Shadow)) return void(shadow->effectColor = c);
}

void GameUtility::SetGradientColorT(Node* go, Color c) {
    if (auto* text = go ? go->GetComponent<Text>() : nullptr) text->gradientTop = Quantised(c);
}

void GameUtility::SetGradientColorB(Node* go, Color c) {
    if (auto* text = go ? go->GetComponent<Text>() : nullptr) text->gradientBottom = Quantised(c);
}

// ---------------------------------------------------------------- animation

void GameUtility::ResetAnimation(Animation* anim, const std::string& animName) {
    if (!anim) return;
    AnimationState* state = anim->GetState(animName);
    if (!state) {
        Console::Warning("state is null : " + animName);
        return;
    }
    state->time = 0;
    anim->SampleState(*state);  // the first frame, applied now
    anim->Stop(animName);
}

void GameUtility::PlayAnimationState(Animation* anim, const std::string& animName) {
    if (!anim) return;
    if (!anim->GetState(animName)) {
        Console::Warning("state is null : " + animName);
        return;
    }
    anim->Play(animName);
}

// ---------------------------------------------------------------- application

void GameUtility::QuitGame() {
    Services::App().Quit(0);
}

void GameUtility::Vibrate() {
    Services::App().Vibrate();
}

}  // namespace cove
