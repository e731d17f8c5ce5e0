#include "login/ui_binding_view.h"

namespace cove {

COVE_REGISTER_COMPONENT(UI_BindingView) {
    type.Field("m_CloseBtn", &UI_BindingView::m_CloseBtn)
        .Field("m_FbLoginBtn", &UI_BindingView::m_FbLoginBtn)
        .Field("m_GoogleLoginBtn", &UI_BindingView::m_GoogleLoginBtn)
        .Field("m_AppleLoginBtn", &UI_BindingView::m_AppleLoginBtn);
}

namespace {
Button* ButtonAt(Node* root, const char* path) {
    Node* node = root->Find(path);
    return node ? node->GetComponent<Button>() : nullptr;
}
}  // namespace

void UI_BindingView::Awake() {
    m_CloseBtn = ButtonAt(node(), "bg/CloseBtn");
    m_FbLoginBtn = ButtonAt(node(), "bg/ButtonParent/FbLoginBtn");
    m_GoogleLoginBtn = ButtonAt(node(), "bg/ButtonParent/GoogleLoginBtn");
    m_AppleLoginBtn = ButtonAt(node(), "bg/ButtonParent/AppleLoginBtn");
}

}  // namespace cove
