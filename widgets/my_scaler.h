#pragma once
// Scales a sprite to a fixed size in pixels when enabled: the node's scale
// becomes (m_Width / sprite width, m_Height / sprite height, 1), both in the
// sprite's pixels. A renderer without a sprite, or a sprite of zero width or
// height, leaves the scale as it was.
#include "engine/component.h"
#include "engine/reflection.h"

namespace cove {

class MyScaler : public Component {
    COVE_COMPONENT(MyScaler)
public:
    float m_Width = 100;
    float m_Height = 100;

    // Applies the scale now.
    void Apply();

protected:
    void OnEnable() override { Apply(); }
};

}  // namespace cove
