#pragma once
// The shared animation curves of the game: a component on the first scene's
// node "Static_Curves", kept by the game shell for its whole life. Tweens
// with an ease type above 999 take curve (ease type - 1000) of this list.
#include <vector>

#include "engine/animation_curve.h"
#include "engine/component.h"
#include "engine/reflection.h"

namespace cove {

class AniCurves : public Component {
    COVE_COMPONENT(AniCurves)

public:
    std::vector<AnimationCurve> m_Curves;

    // Curve `index` - 1: the index counts from 1. nullptr for an index of 0
    // or less and for one past the end.
    const AnimationCurve* GetCurveByIndex(int index) const;
};

}  // namespace cove
