#pragma once
// The e-mail login page: filled with the remembered account, it logs in
// with the address and the password's digest.
#include "login/go_panel_base.h"

namespace cove {

class GoAccountLoginPanel : public GoPanelBase {
public:
    void OnButtonClicked(Node* go) override;
    void OnInit() override;
    void OnRefresh() override;

    void OnLogin();

    Ref<InputField> InputFieldEmail;
    // kept: templates and scripts name the field this way
    Ref<InputField> InputFieldPassward;
};

}  // namespace cove
