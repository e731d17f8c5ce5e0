#include "widgets/suit_screen.h"

#include "core/log_man.h"
#include "engine/camera.h"
#include "engine/scene_2d.h"
#include "engine/ui.h"
#include "shell/shell.h"

namespace cove {

COVE_REGISTER_COMPONENT(SuitScreen) {
    type.Field("m_Type", &SuitScreen::m_Type)
        .Field("m_ObjType", &SuitScreen::m_ObjType)
        .Field("m_Param0", &SuitScreen::m_Param0);
}

namespace {

// The reference resolution, else the size of the nearest canvas above.
Vec2 ReferenceSize(const Component& c) {
    const Vec2 res = CurrentShell() ? CurrentShell()->UIResolution() : Vec2{};
    if (res.x != 0 || res.y != 0) return res;
    auto* canvas = c.node()->GetComponentInParent<Canvas>();
    return canvas ? canvas->Size() : Vec2{};
}

void SetSize(RectTransform* rt, float w, float h) {
    rt->SetSizeWithCurrentAnchors(0, w);
    rt->SetSizeWithCurrentAnchors(1, h);
}

}  // namespace

void SuitScreen::Setup() {
    switch (m_ObjType) {
        case ObjType::UI_Graphic: {
            auto* graphic = GetComponent<Graphic>();
            if (!graphic) {
                LogMan::Warning("****** SuitScreen not a graphic ui !");
                return;
            }
            if (auto* image = dynamic_cast<Image*>(graphic)) image->SetNativeSize();
            if (auto* raw = dynamic_cast<RawImage*>(graphic); raw && raw->texture) {
                auto* rt = GetComponent<RectTransform>();
                if (rt && raw->texture->width() > 0 && raw->texture->height() > 0) {
                    rt->anchorMax = rt->anchorMin;
                    rt->sizeDelta = {static_cast<float>(raw->texture->width()) * raw->uvRect.width,
                                     static_cast<float>(raw->texture->height()) * raw->uvRect.height};
                }
            }
            SuitRT(GetComponent<RectTransform>());
            return;
        }
        case ObjType::UI_RectNode:
            SuitRT(GetComponent<RectTransform>());
            return;
        case ObjType::SpriteRenderer:
            FitSprite();
            return;
        default:
            return;
    }
}

void SuitScreen::FitSprite() {
    Camera* camera = m_Param0.Get() ? m_Param0.Get()->GetComponent<Camera>() : Camera::main();
    if (!camera) {
        LogMan::Warning("****** SuitScreen has not camera !");
        return;
    }
    if (!camera->orthographic) return;
    auto* sr = GetComponent<SpriteRenderer>();
    if (!sr) {
        LogMan::Warning("****** SuitScreen not a SpriteRenderer !");
        return;
    }
    float height = sr->sprite ? sr->sprite->UnitSize().y : 0;
    if (!(height > 0)) return;
    float s = 2 * camera->orthographicSize / height;
    node()->SetLocalScale({s, s, 1});
}

void SuitScreen::SuitRT(RectTransform* rt) {
    if (!rt) return;
    const Vec2 ref = ReferenceSize(*this);
    const float rx = ref.x, ry = ref.y;
    const Rect r = rt->rect();
    const float w = r.width, h = r.height;
    if (!(w > 0) || !(h > 0) || !(rx > 0) || !(ry > 0)) return;
    const float a = w / h;
    Vec3 scale = node()->localScale();
    switch (m_Type) {
        case SuitType::Stretch:
            SetSize(rt, rx, ry);
            break;
        case SuitType::FitWidth:
            SetSize(rt, rx, rx / a);
            break;
        case SuitType::FitHeight:
            SetSize(rt, ry * a, ry);
            break;
        case SuitType::FitWHMin:
            if (w / rx > h / ry)
                SetSize(rt, ry * a, ry);
            else
                SetSize(rt, rx, rx / a);
            break;
        case SuitType::ScaleX:
            node()->SetLocalScale({rx / w, rx / w, scale.z});
            break;
        case SuitType::ScaleY:
            node()->SetLocalScale({ry / h, ry / h, scale.z});
            break;
        default:
            break;  // Center: nothing
    }
}

}  // namespace cove
