#pragma once
// What the account panels (login/) ask of the game login screen (UILogin,
// startup/, which derives from this): tips, the waiting indicator, the
// silent sign-in and the hand-over of a login token. A component type of its
// own, so that a scene's reference to the login screen names this type.
// Main thread only.
#include <string>

#include "engine/component.h"
#include "engine/reflection.h"

namespace cove {

class LoginScreen : public Component {
    COVE_COMPONENT(LoginScreen)

public:
    virtual void SetWaitingUI(bool isShow) = 0;
    // Signs in again the way the screen's login button does.
    virtual void AutoLogin() = 0;
    // Exchanges a login token for the game token; the token is never printed.
    virtual void SendTokenToServer(const std::string& token, int type) = 0;
    // A floating notice that rises and fades.
    virtual void OnTipMessage(const std::string& msg) = 0;
};

}  // namespace cove
