#include "widgets/ui_capture.h"

#include <algorithm>
#include <cmath>

#include "render/screen_renderer.h"

namespace cove {

COVE_REGISTER_COMPONENT(UICapture) {
    type.Field("m_DownSampleNum", &UICapture::m_DownSampleNum)
        .Field("m_BlurSpreadSize", &UICapture::m_BlurSpreadSize)
        .Field("m_BlurIterations", &UICapture::m_BlurIterations);
}

namespace {
// Shifts beyond this leave nothing of any screen.
constexpr int kMaxDownSample = 12;
}  // namespace

void UICapture::Init() {
    m_StartSample = false;
    m_Ratio = 1;
    m_CurRenderMat = Material::Create(kBlurShader);
    SetEnabled(false);
}

bool UICapture::GetBlurImage(std::function<void(std::shared_ptr<Texture>)> onGet) {
    if (!render::ScreenRenderer::Current()) return false;
    if (!m_CurRenderMat) m_CurRenderMat = Material::Create(kBlurShader);
    if (onGet) m_OnGet.push_back(std::move(onGet));
    m_StartSample = true;
    SetEnabled(true);
    if (IsActiveAndEnabled()) Hook();
    return hookId_ != 0;
}

void UICapture::OnEnable() {
    if (m_StartSample) Hook();
}

// The blur sees the drawn frames while a capture is asked for (a hook makes
// the renderer draw, so none is kept otherwise): the frame goes to the
// screen unchanged, and the capture is taken from it.
void UICapture::Hook() {
    render::ScreenRenderer* renderer = render::ScreenRenderer::Current();
    if (!renderer || hookId_) return;
    Ref<UICapture> self(this);
    hookId_ = renderer->AddPostProcess([self](render::DrawList& list) {
        UICapture* capture = self.Get();
        if (!capture || !capture->m_StartSample || !capture->m_CurRenderMat) return;
        capture->m_StartSample = false;
        const int n = std::clamp(capture->m_DownSampleNum, 0, kMaxDownSample);
        const float s = 1.0f / static_cast<float>(1 << n);
        auto& mat = capture->m_CurRenderMat;
        mat->SetFloat("_DownSampleValue", s * capture->m_BlurSpreadSize);
        const int w = std::max(1, list.width >> n), h = std::max(1, list.height >> n);
        int current = list.AddTarget(w, h);
        list.Blit(0, current, mat, 0);
        for (int i = 0; i < capture->m_BlurIterations; ++i) {
            // Each round its own spread: the material's value at the time of the blit.
            auto round = mat->Clone();
            round->SetFloat("_DownSampleValue", s * capture->m_BlurSpreadSize + static_cast<float>(i));
            int other = list.AddTarget(w, h);
            list.Blit(current, other, round, 1);
            int next = list.AddTarget(w, h);
            list.Blit(other, next, round, 2);
            current = next;
        }
        list.ReadBack(current, [self](render::ReadBackImage image) {
            for (size_t at = 3; at < image.rgba.size(); at += 4) image.rgba[at] = 255;  // RGB: opaque
            auto texture =
                std::make_shared<Texture>(kImageName, image.width, image.height, std::move(image.rgba));
            if (UICapture* c = self.Get()) c->Deliver(std::move(texture));
        });
    });
}

void UICapture::Deliver(std::shared_ptr<Texture> image) {
    SetEnabled(false);
    auto waiting = std::move(m_OnGet);
    m_OnGet.clear();
    for (const auto& done : waiting) done(image);
}

void UICapture::OnDisable() {
    Unhook();
}

void UICapture::Unhook() {
    if (!hookId_) return;
    if (auto* renderer = render::ScreenRenderer::Current()) renderer->RemovePostProcess(hookId_);
    hookId_ = 0;
}

}  // namespace cove
