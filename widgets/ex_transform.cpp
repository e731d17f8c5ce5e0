#include "widgets/ex_transform.h"

#include <cmath>

#include "engine/ui.h"
#include "shell/shell.h"

namespace cove {

void Ex_Transform::SetRTScaleSuit(RectTransform* trans, int x, int y) {
    Shell* shell = CurrentShell();
    const Vec2 res = shell ? shell->UIResolution() : Vec2{0, 0};
    if (!trans || x <= 0 || y <= 0 || res.x <= 0 || res.y <= 0) return;
    const double px = x, py = y, rx = res.x, ry = res.y;
    double width = 0, height = 0;
    if (rx / ry < px / py) {
        height = std::ceil(ry);
        width = std::ceil(height * px / py);  // multiplied first: whole results stay whole
    } else {
        width = std::ceil(rx);
        height = std::ceil(width * py / px);
    }
    trans->SetSizeWithCurrentAnchors(0, static_cast<float>(width));
    trans->SetSizeWithCurrentAnchors(1, static_cast<float>(height));
}

}  // namespace cove
