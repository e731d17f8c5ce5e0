#pragma once
// The root of the whole UI: four layer nodes (background, normal, top,
// lock), the UI camera, the canvases and canvas scalers of its tree,
// the UI event system and the screen-capture component. The root template
// ("Prefabs/UIRoot") provides the nodes; the shell sets up the scalers.
#include <memory>
#include <vector>

#include "engine/camera.h"
#include "engine/component.h"
#include "engine/event_system.h"
#include "engine/reflection.h"
#include "engine/ui.h"
#include "widgets/ui_capture.h"

namespace cove {

class UIRoot : public Component {
    COVE_COMPONENT(UIRoot)

public:
    static constexpr const char* DEF_ROOT_NAME = "UIRoot";

    // Names the root node "UIRoot" and initialises the capture component.
    void InitRoot();
    Node* Root() const { return node(); }

    UICapture* GetCapture() const { return m_Capture.Get(); }
    Node* BackgroundLayer() const { return m_BackgroundLayer.Get(); }
    Node* NormalLayer() const { return m_NormalLayer.Get(); }
    Node* TopLayer() const { return m_TopLayer.Get(); }
    Node* LockLayer() const { return m_LockLayer.Get(); }
    // The UI's camera component (the template's "UICamera" node carries it).
    Camera* UICamera() const { return m_UICamera.Get(); }
    // The event system of this root's engine (Engine::Events, the one every
    // pointer source uses); nullptr outside a scene.
    EventSystem* UIEventSystem();
    // Every canvas and canvas scaler of the root's tree, inactive ones included.
    std::vector<Canvas*> UICanvas() const;
    std::vector<CanvasScaler*> UIScaler() const;

    Ref<UICapture> m_Capture;
    Ref<Node> m_BackgroundLayer;
    Ref<Node> m_NormalLayer;
    Ref<Node> m_TopLayer;
    Ref<Node> m_LockLayer;
    Ref<Camera> m_UICamera;
};

}  // namespace cove
