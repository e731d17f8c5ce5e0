#pragma once
// Screen capture and blur for the UI: grabs the next drawn frame once,
// shrinks it by 2^m_DownSampleNum on each axis, blurs it on the graphics
// card and hands the result back as a texture named "MaskBg" (opaque RGB).
// The screen itself is not changed. It runs only while a capture is asked
// for: the component is disabled otherwise. A run without a renderer has no
// frames to capture: GetBlurImage then gives false and keeps no callback.
#include <functional>
#include <memory>
#include <vector>

#include "engine/component.h"
#include "engine/material.h"
#include "engine/reflection.h"
#include "engine/texture.h"

namespace cove {

class UICapture : public Component {
    COVE_COMPONENT(UICapture)
public:
    static constexpr const char* kBlurShader = "Custom/Blur/BlurEffect";
    static constexpr const char* kImageName = "MaskBg";

    int m_DownSampleNum = 6;
    float m_BlurSpreadSize = 3;
    int m_BlurIterations = 1;
    bool m_StartSample = false;
    float m_Ratio = 1;
    std::shared_ptr<Material> m_CurRenderMat;
    // Every caller waiting for the capture: each gets the same one.
    std::vector<std::function<void(std::shared_ptr<Texture>)>> m_OnGet;

    // Resets the request, makes the blur material and disables the component.
    void Init();
    bool Initialised() const { return m_CurRenderMat != nullptr; }
    // Asks for a capture of the next drawn frame; `onGet` waits for it
    // beside any caller already waiting, and all get the same capture. False
    // when nothing draws frames (nothing is kept), or while the node is
    // inactive (the capture then waits until it is active).
    bool GetBlurImage(std::function<void(std::shared_ptr<Texture>)> onGet);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void Hook();
    void Unhook();
    void Deliver(std::shared_ptr<Texture> image);
    int hookId_ = 0;
};

}  // namespace cove
