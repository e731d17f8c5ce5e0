#pragma once
// Makes a background picture cover the UI root's normal layer without
// distortion: the node's size becomes whole numbers at the picture's aspect
// that cover the layer, the longer side overflowing. It fits in its first
// three frames, so that it catches the layer's size once layout has settled.
// A picture or a layer of zero width or height leaves the node as it was.
#include "engine/component.h"
#include "engine/math.h"
#include "engine/reflection.h"

namespace cove {

class UIBGScaler : public Component {
    COVE_COMPONENT(UIBGScaler)
public:
    // The picture's own size in pixels.
    Vec2 textureOriginSize{2048, 1024};

    // Fits the node now.
    void Fit();

protected:
    void Update() override;

private:
    int count = 0;  // frames fitted so far
};

}  // namespace cove
