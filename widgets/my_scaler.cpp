#include "widgets/my_scaler.h"

#include "engine/node.h"
#include "engine/scene_2d.h"

namespace cove {

COVE_REGISTER_COMPONENT(MyScaler) {
    type.Field("m_Width", &MyScaler::m_Width).Field("m_Height", &MyScaler::m_Height);
}

void MyScaler::Apply() {
    auto* sr = GetComponent<SpriteRenderer>();
    if (!sr || !sr->sprite) return;
    Rect r = sr->sprite->rect();
    if (!(r.width > 0) || !(r.height > 0)) return;
    node()->SetLocalScale({m_Width / r.width, m_Height / r.height, 1});
}

}  // namespace cove
