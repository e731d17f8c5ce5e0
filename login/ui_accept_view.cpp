#include "login/ui_accept_view.h"

#include "login/text_pattern_private.h"
#include "login/ui_login_sdk.h"

namespace cove {

COVE_REGISTER_COMPONENT(UI_AcceptView) {
    type.Field("m_AcceptBtn", &UI_AcceptView::m_AcceptBtn)
        .Field("text", &UI_AcceptView::text)
        .Field("m_ParentView", &UI_AcceptView::m_ParentView);
}

void UI_AcceptView::Awake() {
    if (Node* accept = node()->Find("AcceptBtn")) m_AcceptBtn = accept->GetComponent<Button>();
    if (Node* link = node()->Find("pretxt175")) text = link->GetComponent<Text>();
    if (Button* button = m_AcceptBtn.Get()) {
        Ref<UI_AcceptView> self(this);
        button->onClick.RemoveAllListeners();
        button->onClick.AddListener([self] {
            if (UI_AcceptView* view = self.Get()) view->OnAccept();
        });
    }
}

std::vector<UI_AcceptView::Link> UI_AcceptView::Links() const {
    std::vector<Link> out;
    const Text* shown = text.Get();
    if (!shown) return out;
    for (auto& groups : login_detail::FindAllUnicode(RegexHashtag, shown->text))
        if (groups.size() >= 3) out.push_back({groups[1], groups[2]});
    return out;
}

void UI_AcceptView::OnLinkClicked(const std::string& href) {
    UI_LoginSDK* parent = m_ParentView.Get();
    if (!parent) return;
    if (href == "fuwu") {
        parent->ShowXieYiView(1);
    } else if (href == "yinsi") {
        parent->ShowXieYiView(2);
    }
}

void UI_AcceptView::OnAccept() {
    if (OnClick) OnClick(1);
    if (UI_LoginSDK* parent = m_ParentView.Get()) parent->DisposeView();
}

}  // namespace cove
