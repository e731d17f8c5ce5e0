#pragma once
// A camera in the 2D scene: what part of the world the screen (or a target
// texture) shows, and the conversions between screen pixels and world
// points. Orthographic cameras show `orthographicSize` world units above and
// below their centre; perspective ones a vertical `fieldOfView`. The camera
// looks along its node's forward axis (+z when unrotated), so a point's
// screen z is its distance in front of the camera.
//
// Screen pixels run from the bottom-left corner, as the UI event system's.
#include <memory>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/physics.h"
#include "engine/reflection.h"
#include "engine/texture.h"

namespace cove {

class Camera : public Component {
    COVE_COMPONENT(Camera)
public:
    bool orthographic = true;
    // Half the view's height in world units (orthographic).
    float orthographicSize = 5;
    // The vertical view angle in degrees (perspective).
    float fieldOfView = 60;
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    // Cameras draw in ascending depth; the main camera is the lowest one
    // that draws to the screen.
    float depth = 0;
    Color backgroundColor{0, 0, 0, 1};
    // Where it draws instead of the screen; its size is the view's.
    std::shared_ptr<Texture> targetTexture;

    // The view in pixels: the target texture's size, else the screen's.
    int pixelWidth() const;
    int pixelHeight() const;
    // Width over height; 1 for an empty view.
    float aspect() const;

    // A screen point (pixels, z = distance in front of the camera) as a world point.
    Vec3 ScreenToWorldPoint(Vec3 screen) const;
    // A world point as screen pixels, z its distance in front of the camera.
    Vec3 WorldToScreenPoint(Vec3 world) const;
    // The same over the view's unit square (0..1 on each axis).
    Vec3 ViewportToWorldPoint(Vec3 viewport) const;
    Vec3 WorldToViewportPoint(Vec3 world) const;
    // The ray through a screen point, from the near plane into the view (its
    // direction of unit length), as the physics queries take it.
    Ray ScreenPointToRay(Vec2 screen) const;

    // The engine's main camera (see `depth`); nullptr when it has none.
    static Camera* Main(Engine& engine);
    // The running engine's main camera.
    static Camera* main();
    // Every enabled camera on an active node, in ascending depth (ties in scene order).
    static std::vector<Camera*> AllCameras(Engine& engine);

private:
    // Half the view's height in world units at `distance` in front.
    float HalfHeightAt(float distance) const;
    Vec3 ToCamera(Vec3 world) const;
    Vec3 FromCamera(Vec3 local) const;
};

}  // namespace cove
