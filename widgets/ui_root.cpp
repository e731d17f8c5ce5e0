#include "widgets/ui_root.h"

#include "engine/engine.h"
#include "engine/node.h"

namespace cove {

COVE_REGISTER_COMPONENT(UIRoot) {
    type.Field("m_Capture", &UIRoot::m_Capture)
        .Field("m_BackgroundLayer", &UIRoot::m_BackgroundLayer)
        .Field("m_NormalLayer", &UIRoot::m_NormalLayer)
        .Field("m_TopLayer", &UIRoot::m_TopLayer)
        .Field("m_LockLayer", &UIRoot::m_LockLayer)
        .Field("m_UICamera", &UIRoot::m_UICamera);
}

void UIRoot::InitRoot() {
    node()->SetName(DEF_ROOT_NAME);
    if (UICapture* capture = m_Capture.Get()) capture->Init();
}

EventSystem* UIRoot::UIEventSystem() {
    Engine* engine = node()->engine();
    return engine ? &engine->Events() : nullptr;
}

std::vector<Canvas*> UIRoot::UICanvas() const {
    return node()->GetComponentsInChildren<Canvas>(true);
}

std::vector<CanvasScaler*> UIRoot::UIScaler() const {
    return node()->GetComponentsInChildren<CanvasScaler>(true);
}

}  // namespace cove
