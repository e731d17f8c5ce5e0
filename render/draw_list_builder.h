#pragma once
// Builds a frame's draw list from the engine's scene:
//   0. first a pass for each enabled camera with a render texture as its
//      target, in ascending depth: that texture set as the target, cleared
//      with the camera's background colour, then the root canvases tied to
//      the camera (Canvas::TargetCamera) drawn as in step 3 with the
//      texture's pixel size. Those canvases are left out of the screen's
//      pass. Target cameras draw canvases only: the 2D scene's renderers
//      are drawn by the screen's pass alone. Two cameras with one texture
//      draw in turn, each clearing it first; a camera whose target is a
//      plain (CPU) texture draws nothing;
//   1. the screen target set and cleared;
//   2. the 2D scene's renderers (sprite and mesh renderers), sorted by
//      sorting layer order, then sorting order, then scene order
//      (depth-first from the roots), through an orthographic camera;
//   3. the UI on top, in the order the UI hit test uses, so that what is
//      drawn on top is what takes the touch: by the sorting order of each
//      node's canvas, then depth-first order. Canvas groups multiply their
//      alpha down the tree (ignoreParentGroups starts over); masks clip
//      their children: a mask whose image has a sprite clips to the
//      sprite's shape through a stencil level per nesting depth, any other
//      mask to its rectangle through the scissor.
// Positions follow the hit test's layout (node rotation ignored in the UI).
#include <cstdint>
#include <vector>

#include "render/draw_list.h"

namespace cove {
class Engine;
}

namespace cove::render {

struct WorldCamera {
    Vec2 center;  // the world point at the screen's centre
    // Half the screen's height in world units; 0: 100 pixels per unit.
    float orthographicSize = 0;
};

struct BuildOptions {
    int width = 1080;
    int height = 1920;
    Color clearColor{0, 0, 0, 1};
    WorldCamera camera;
};

class DrawListBuilder {
public:
    // Fills `out` (cleared first) with the frame of `engine`'s scene.
    void Build(Engine& engine, const BuildOptions& options, DrawList& out);

private:
    struct Impl;
};

}  // namespace cove::render
