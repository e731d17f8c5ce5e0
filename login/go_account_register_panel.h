#pragma once
// The registration page: a new account from an e-mail address and a
// password typed twice; on success the login page opens filled with it.
#include "login/go_panel_base.h"

namespace cove {

class GoAccountRegisterPanel : public GoPanelBase {
public:
    void OnButtonClicked(Node* go) override;
    void OnInit() override;

    void OnRegister();

    Ref<InputField> InputFieldEmail;
    Ref<InputField> InputFieldPassward;     // kept: templates and scripts name the field this way
    Ref<InputField> InputFieldPasswardTwo;  // kept: as above
};

}  // namespace cove
