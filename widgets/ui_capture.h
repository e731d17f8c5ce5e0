#pragma once
// Grabs the rendered screen once, blurs it on the graphics card and hands
// the result back as a texture ("MaskBg"): shrunk by 2^m_DownSampleNum on
// each axis (at least one pixel), copied down with the blur shader's pass
// 0, then blurred m_BlurIterations times with passes 1 and 2, read back as
// opaque RGB. The screen itself is not changed.
//
// Every GetBlurImage before the capture is taken waits for the same
// capture, and each caller gets it. The component is enabled while a
// capture is wanted. A run that draws nothing (no screen renderer) answers
// at the end of the frame with no texture.
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/component.h"
#include "engine/reflection.h"

namespace cove {

class Material;
class Texture;

namespace render {
class DrawList;
class ScreenRenderer;
}  // namespace render

class UICapture : public Component {
    COVE_COMPONENT(UICapture)

public:
    using OnGet = std::function<void(std::shared_ptr<Texture> image)>;
    static constexpr const char* kImageName = "MaskBg";

    int m_DownSampleNum = 6;
    float m_BlurSpreadSize = 3;
    int m_BlurIterations = 1;
    // A capture is wanted for the next drawn frame.
    bool m_StartSample = false;
    float m_Ratio = 1;
    // The blur material ("Custom/Blur/BlurEffect"), made by Init.
    std::shared_ptr<Material> m_CurRenderMat;
    // The callers waiting for the capture.
    std::vector<OnGet> m_OnGet;

    // Resets the request, makes the blur material and disables the component.
    void Init();
    bool Initialised() const { return static_cast<bool>(m_CurRenderMat); }
    // Enables the component and asks for a capture of the next drawn frame;
    // onGet runs after it has been drawn, with the blurred image (or none).
    void GetBlurImage(OnGet onGet);

    // The capture's size for a screen: each side shifted right by n, at least 1.
    static std::pair<int, int> DownSampledSize(int width, int height, int n);

protected:
    void LateUpdate() override;
    void OnDestroy() override;

private:
    void OnFrame(render::DrawList& list);
    void Deliver(std::shared_ptr<Texture> image);
    void Unhook();

    int hookId_ = 0;
    render::ScreenRenderer* hookedOn_ = nullptr;
};

}  // namespace cove
