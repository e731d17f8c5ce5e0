#pragma once
// The agreement text of the login SDK view: a title, a scrolled body from
// the built-in texts and a close button that hides the view.
#include "engine/component.h"
#include "engine/reflection.h"
#include "engine/ui.h"

namespace cove {

class UI_LoginSDK;

class UI_XieYiView : public Component {
    COVE_COMPONENT(UI_XieYiView)

public:
    static constexpr int kTitleFirst = 177;
    static constexpr int kTitleOther = 178;
    static constexpr const char* kFirstText = "Privacy Policy_en";
    static constexpr const char* kOtherText = "Terms Of Service_en";

    Ref<Text> m_Title;
    Ref<Text> m_Content;
    Ref<Button> m_CloseBtn;
    Ref<RectTransform> m_Parent;  // the scroll content
    Ref<UI_LoginSDK> m_ParentView;

    // Type 1 shows the first agreement, any other type the second.
    void InitText(int type);

protected:
    void Awake() override;
};

}  // namespace cove
