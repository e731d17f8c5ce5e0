#pragma once
// The password recovery page: "Btn_SendCode" asks the server to mail a code
// and then counts down SUB_TIME seconds on its label before it can be used
// again; the reset sends the address, the code and the new password's digest.
#include "login/go_panel_base.h"

namespace cove {

class Button;
class Text;

class GoAccountForgetPanel : public GoPanelBase {
public:
    explicit GoAccountForgetPanel(float subTime) : SUB_TIME(subTime) {}

    void OnButtonClicked(Node* go) override;
    void OnInit() override;
    void OnUpdate(float dt) override;

    void OnGetMsgCode();
    void OnForgetPassword();

    Ref<InputField> InputFieldEmail;
    Ref<InputField> InputFieldCode;
    Ref<InputField> InputFieldPassward;     // kept: templates and scripts name the field this way
    Ref<InputField> InputFieldPasswardTwo;  // kept: as above
    Ref<Button> Btn_SendCode;
    Ref<Text> m_SendCodeTxt;
    bool isUpdateTxt = false;
    const float SUB_TIME;
    float m_Ticker = 0;

private:
    void OnCodeSent();
    void SetSendCodeLabel();
};

}  // namespace cove
