/*
 * Sizes a background node from its picture's size and the normal layer's rectangle, a few times
 * through Update and whenever Fit is called directly.
 */
#include "widgets/ui_bg_scaler.h"

#include "engine/node.h"
#include "engine/ui.h"
#include "shell/shell.h"
#include "widgets/detail/cover_size.h"
#include "widgets/ui_root.h"

namespace cove {

COVE_REGISTER_COMPONENT(UIBGScaler) {
    type.Field("textureOriginSize", &UIBGScaler::textureOriginSize);
}

namespace {
constexpr int kFitFrames = 3;
}

void UIBGScaler::Update() {
    // Nothing resets count, so after the third update only a direct Fit() follows a later change
    // of the layer's size; such a call does not use up one of the three.
    if (count >= kFitFrames) return;
    ++count;
    Fit();
}

void UIBGScaler::Fit() {
    auto* rt = GetComponent<RectTransform>();
    // The shell's root; a background in another root's tree fits that one.
    Node* shellRoot = CurrentShell() ? CurrentShell()->UIRootNode() : nullptr;
    auto* root = shellRoot ? shellRoot->GetComponent<UIRoot>() : nullptr;
    if (!root) root = node()->GetComponentInParent<UIRoot>();
    Node* layer = root ? root->NormalLayer() : nullptr;
    auto* layerRect = layer ? layer->GetComponent<RectTransform>() : nullptr;
    if (!rt || !layerRect) return;
    const double W = layerRect->width(), H = layerRect->height();
    const double tw = textureOriginSize.x, th = textureOriginSize.y;
    // Written as !(x > 0) rather than x <= 0 so that NaN is turned away along with zero and
    // negative sizes.
    if (!(W > 0) || !(H > 0) || !(tw > 0) || !(th > 0)) return;
    const auto [width, height] = detail::CoverSize(tw, th, W, H);
    rt->SetSizeWithCurrentAnchors(0, static_cast<float>(width));
    rt->SetSizeWithCurrentAnchors(1, static_cast<float>(height));
}

}  // namespace cove
