#pragma once
// The terms acceptance of the login SDK view: the accept button reports 1
// to the stored callback and closes the view; the links of its hyperlink
// text open the agreement texts ("fuwu" the first, "yinsi" the second).
#include <functional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/reflection.h"
#include "engine/ui.h"

namespace cove {

class UI_LoginSDK;

class UI_AcceptView : public Component {
    COVE_COMPONENT(UI_AcceptView)

public:
    // The link markup in the hyperlink text.
    static constexpr const char* RegexHashtag = R"(<a href=([^>\n\s]+)>(.*?)(</a>))";

    struct Link {
        std::string href;
        std::string label;
    };

    std::function<void(int)> OnClick;
    Ref<Button> m_AcceptBtn;
    Ref<Text> text;
    Ref<UI_LoginSDK> m_ParentView;

    // The links of the hyperlink text, in order.
    std::vector<Link> Links() const;
    // A tap on a link of the text.
    void OnLinkClicked(const std::string& href);

protected:
    void Awake() override;

private:
    void OnAccept();
};

}  // namespace cove
