#include "login/ui_xie_yi_view.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/resources.h"
#include "login/sdk_language_manager.h"
#include "login/ui_login_sdk.h"

namespace cove {

COVE_REGISTER_COMPONENT(UI_XieYiView) {
    type.Field("m_Title", &UI_XieYiView::m_Title)
        .Field("m_Content", &UI_XieYiView::m_Content)
        .Field("m_CloseBtn", &UI_XieYiView::m_CloseBtn)
        .Field("m_Parent", &UI_XieYiView::m_Parent)
        .Field("m_ParentView", &UI_XieYiView::m_ParentView);
}

void UI_XieYiView::Awake() {
    if (Node* title = node()->Find("TitleText")) m_Title = title->GetComponent<Text>();
    if (Node* content = node()->Find("Scroll View/Viewport/Content"))
        m_Parent = content->GetComponent<RectTransform>();
    if (Node* body = node()->Find("Scroll View/Viewport/Content/Text"))
        m_Content = body->GetComponent<Text>();
    if (Node* close = node()->Find("CloseBtn")) m_CloseBtn = close->GetComponent<Button>();
    if (Button* button = m_CloseBtn.Get()) {
        Ref<Node> self(node());
        button->onClick.RemoveAllListeners();
        button->onClick.AddListener([self] {
            if (Node* n = self.Get()) n->SetActive(false);
        });
    }
}

void UI_XieYiView::InitText(int type) {
    RectTransform* content = m_Parent.Get();
    if (content) content->anchoredPosition.y = 0;  // back to the top
    if (Text* title = m_Title.Get())
        title->text = SDKLanguageManager::Instance()->GetLang(type == 1 ? kTitleFirst : kTitleOther);
    Engine* engine = node()->engine();
    Resources* resources = engine ? engine->BuiltinResources() : nullptr;
    std::string body;
    if (resources)
        body =
            resources
                ->LoadText(std::string(SDKLanguageManager::kFolder) + (type == 1 ? kFirstText : kOtherText))
                .value_or(std::string());
    Text* shown = m_Content.Get();
    if (!shown) return;
    shown->text = body;
    // The content grows with the text so that the scroll view can reach its end.
    if (content) {
        const auto lines = static_cast<float>(std::count(body.begin(), body.end(), '\n') + 1);
        content->sizeDelta.y = lines * static_cast<float>(shown->fontSize) * 1.2f;
    }
}

}  // namespace cove
