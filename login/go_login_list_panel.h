#pragma once
// The page of login buttons: quick play (the silent sign-in), Facebook
// sign-in, the e-mail login page, and close.
#include <string>

#include "login/go_panel_base.h"
#include "platform/social_sign_in.h"

namespace cove {

class GoLoginListPanel : public GoPanelBase {
public:
    void OnButtonClicked(Node* go) override;
    void OnInit() override;

    void OnFaceBookSignIn();
    // The social sign-in's answer: on success the login SDK login with the
    // hashed user id (Facebook) or token (Google).
    void OnFaceBookSignInResult(const SocialSignInResult& result);
    void OnGoogleSignInResult(const SocialSignInResult& result);

private:
    void SocialLogin(int loginType, const char* signKey, const std::string& signValue,
                     const std::string& remembered);
};

}  // namespace cove
