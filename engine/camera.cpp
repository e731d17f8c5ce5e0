#include "engine/camera.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/node.h"
#include "platform/services.h"

namespace cove {

COVE_REGISTER_COMPONENT(Camera) {
    type.Field("orthographic", &Camera::orthographic)
        .Field("orthographicSize", &Camera::orthographicSize)
        .Field("fieldOfView", &Camera::fieldOfView)
        .Field("nearClipPlane", &Camera::nearClipPlane)
        .Field("farClipPlane", &Camera::farClipPlane)
        .Field("depth", &Camera::depth)
        .Field("backgroundColor", &Camera::backgroundColor);
}

namespace {
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
}

int Camera::pixelWidth() const {
    return targetTexture ? targetTexture->width() : Services::App().ScreenWidth();
}

int Camera::pixelHeight() const {
    return targetTexture ? targetTexture->height() : Services::App().ScreenHeight();
}

float Camera::aspect() const {
    int w = pixelWidth(), h = pixelHeight();
    return w > 0 && h > 0 ? static_cast<float>(w) / static_cast<float>(h) : 1.0f;
}

float Camera::HalfHeightAt(float distance) const {
    if (orthographic) return orthographicSize;
    return distance * static_cast<float>(std::tan(fieldOfView * 0.5 * kDegToRad));
}

// Camera space: the node's position and rotation undone (its scale plays no part).
Vec3 Camera::ToCamera(Vec3 world) const {
    Node* n = node();
    if (!n) return world;
    return n->rotation().Inverse() * (world - n->position());
}

Vec3 Camera::FromCamera(Vec3 local) const {
    Node* n = node();
    if (!n) return local;
    return n->position() + n->rotation() * local;
}

Vec3 Camera::ViewportToWorldPoint(Vec3 viewport) const {
    float half = HalfHeightAt(viewport.z);
    Vec3 local{(viewport.x * 2 - 1) * half * aspect(), (viewport.y * 2 - 1) * half, viewport.z};
    return FromCamera(local);
}

Vec3 Camera::WorldToViewportPoint(Vec3 world) const {
    Vec3 local = ToCamera(world);
    float half = HalfHeightAt(local.z);
    if (half == 0) return {0.5f, 0.5f, local.z};
    return {(local.x / (half * aspect()) + 1) / 2, (local.y / half + 1) / 2, local.z};
}

Vec3 Camera::ScreenToWorldPoint(Vec3 screen) const {
    float w = static_cast<float>(std::max(1, pixelWidth())),
          h = static_cast<float>(std::max(1, pixelHeight()));
    return ViewportToWorldPoint({screen.x / w, screen.y / h, screen.z});
}

Vec3 Camera::WorldToScreenPoint(Vec3 world) const {
    Vec3 v = WorldToViewportPoint(world);
    return {v.x * static_cast<float>(pixelWidth()), v.y * static_cast<float>(pixelHeight()), v.z};
}

Ray Camera::ScreenPointToRay(Vec2 screen) const {
    Vec3 nearPoint = ScreenToWorldPoint({screen.x, screen.y, nearClipPlane});
    if (orthographic) {
        Vec3 forward = node() ? node()->rotation() * Vec3{0, 0, 1} : Vec3{0, 0, 1};
        return {nearPoint, forward};
    }
    Vec3 eye = node() ? node()->position() : Vec3{};
    Vec3 d = nearPoint - eye;
    float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return {nearPoint, len > 0 ? d * (1 / len) : Vec3{0, 0, 1}};
}

std::vector<Camera*> Camera::AllCameras(Engine& engine) {
    std::vector<Camera*> cameras;
    for (const auto& root : engine.Roots())
        for (Camera* c : root->GetComponentsInChildren<Camera>(false))
            if (c->IsActiveAndEnabled() && !c->node()->PendingDestroy()) cameras.push_back(c);
    std::stable_sort(cameras.begin(), cameras.end(),
                     [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    return cameras;
}

Camera* Camera::Main(Engine& engine) {
    for (Camera* c : AllCameras(engine))
        if (!c->targetTexture) return c;
    return nullptr;
}

Camera* Camera::main() {
    Engine* engine = Engine::Current();
    return engine ? Main(*engine) : nullptr;
}

}  // namespace cove
