#include "widgets/ui_capture.h"

#include <algorithm>

#include "base/console.h"
#include "engine/material.h"
#include "engine/node.h"
#include "engine/texture.h"
#include "render/screen_renderer.h"

namespace cove {

COVE_REGISTER_COMPONENT(UICapture) {
    type.Field("m_DownSampleNum", &UICapture::m_DownSampleNum)
        .Field("m_BlurSpreadSize", &UICapture::m_BlurSpreadSize)
        .Field("m_BlurIterations", &UICapture::m_BlurIterations);
}

std::pair<int, int> UICapture::DownSampledSize(int width, int height, int n) {
    n = std::clamp(n, 0, 30);
    return {std::max(1, width >> n), std::max(1, height >> n)};
}

void UICapture::Init() {
    m_StartSample = false;
    m_Ratio = 1;
    m_CurRenderMat = Material::Create(BuiltinShaders::kBlur);
    SetEnabled(false);
}

void UICapture::GetBlurImage(OnGet onGet) {
    if (!m_CurRenderMat) m_CurRenderMat = Material::Create(BuiltinShaders::kBlur);
    SetEnabled(true);
    if (onGet) m_OnGet.push_back(std::move(onGet));
    m_StartSample = true;
    render::ScreenRenderer* renderer = render::ScreenRenderer::Current();
    if (renderer && renderer != hookedOn_) {
        Unhook();
        Ref<UICapture> self(this);
        hookId_ = renderer->AddPostProcess([self](render::DrawList& list) {
            if (UICapture* capture = self.Get()) capture->OnFrame(list);
        });
        hookedOn_ = renderer;
    }
}

void UICapture::LateUpdate() {
    // Nothing draws in this run: the capture can never come.
    if (m_StartSample && !render::ScreenRenderer::Current()) Deliver(nullptr);
}

void UICapture::OnFrame(render::DrawList& list) {
    if (!m_StartSample) return;
    m_StartSample = false;
    const float spread = m_BlurSpreadSize / static_cast<float>(1 << std::clamp(m_DownSampleNum, 0, 30));
    const auto [w, h] = DownSampledSize(list.width, list.height, m_DownSampleNum);
    m_CurRenderMat->SetFloat("_DownSampleValue", spread);
    int current = list.AddTarget(w, h, true);
    list.Blit(0, current, m_CurRenderMat, 0);
    for (int i = 0; i < m_BlurIterations; ++i) {
        // Each round spreads further; the material's value is read when the
        // list runs, so each round draws with its own copy.
        auto round = m_CurRenderMat->Clone();
        round->SetFloat("_DownSampleValue", spread + static_cast<float>(i));
        int across = list.AddTarget(w, h, true);
        list.Blit(current, across, round, 1);
        current = list.AddTarget(w, h, true);
        list.Blit(across, current, round, 2);
    }
    Ref<UICapture> self(this);
    list.ReadBack(current, [self](render::ReadBackImage image) {
        UICapture* capture = self.Get();
        if (!capture) return;
        // Opaque RGB: the alpha of the screen is not part of the picture.
        for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
        auto texture =
            std::make_shared<Texture>(kImageName, image.width, image.height, std::move(image.rgba));
        capture->Deliver(texture->width() > 0 ? std::move(texture) : nullptr);
    });
}

void UICapture::Deliver(std::shared_ptr<Texture> image) {
    m_StartSample = false;
    Unhook();
    SetEnabled(false);
    auto waiting = std::move(m_OnGet);
    m_OnGet.clear();
    for (const OnGet& onGet : waiting) onGet(image);
}

void UICapture::Unhook() {
    if (hookId_ && hookedOn_ && hookedOn_ == render::ScreenRenderer::Current())
        hookedOn_->RemovePostProcess(hookId_);
    hookId_ = 0;
    hookedOn_ = nullptr;
}

void UICapture::OnDestroy() {
    Unhook();
}

}  // namespace cove
