#include "startup/ani_curves.h"

namespace cove {

COVE_REGISTER_COMPONENT(AniCurves) {
    type.Field("m_Curves", &AniCurves::m_Curves);
}

const AnimationCurve* AniCurves::GetCurveByIndex(int index) const {
    if (index <= 0 || static_cast<size_t>(index) > m_Curves.size()) return nullptr;
    return &m_Curves[static_cast<size_t>(index) - 1];
}

}  // namespace cove
