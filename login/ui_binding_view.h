#pragma once
// The account binding choices of the login SDK view: a close button and one
// button per sign-in kind. It has no behaviour of its own; scripts wire the
// buttons.
#include "engine/component.h"
#include "engine/reflection.h"
#include "engine/ui.h"

namespace cove {

class UI_BindingView : public Component {
    COVE_COMPONENT(UI_BindingView)

public:
    Ref<Button> m_CloseBtn;
    Ref<Button> m_FbLoginBtn;
    Ref<Button> m_GoogleLoginBtn;
    Ref<Button> m_AppleLoginBtn;

protected:
    void Awake() override;
};

}  // namespace cove
