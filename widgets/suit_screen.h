#pragma once
// Screen fitting for one element: SuitScreen sizes or scales a UI element to
// the UI's reference resolution (Game::Resolution), or a sprite to the
// camera's view height. It fits at its first frame, and again on Setup().
// An element with a zero width or height, a zero resolution or a sprite of
// zero height is left as it was.
#include "engine/component.h"
#include "engine/node.h"
#include "engine/reflection.h"

namespace cove {

class RectTransform;

// How to fit (scoped, so that the names stay the ones scripts use).
struct SuitType {
    enum Value : int {
        Center = 0,
        Stretch = 1,
        FitWidth = 2,
        FitHeight = 3,
        FitWHMin = 4,
        ScaleX = 5,
        ScaleY = 6
    };
};
// What kind of element the component sits on.
struct ObjType {
    enum Value : int { UI_Graphic = 0, UI_RectNode = 1, SpriteRenderer = 2 };
};

class SuitScreen : public Component {
    COVE_COMPONENT(SuitScreen)
public:
    int m_Type = SuitType::FitHeight;     // a SuitType
    int m_ObjType = ObjType::UI_Graphic;  // an ObjType
    // The node whose camera fits a sprite; none: the main camera.
    Ref<Node> m_Param0;

    // Fits the element now, by m_ObjType.
    void Setup();
    // Fits `rt` by m_Type.
    void SuitRT(RectTransform* rt);

protected:
    void Start() override { Setup(); }

private:
    void FitSprite();
};

}  // namespace cove
