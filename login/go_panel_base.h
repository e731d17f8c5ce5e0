#pragma once
// The controller of one page of the account panel. OnCreate wires every
// button under the page (hidden ones too) to OnButtonClicked, which tells
// them apart by node name; the pages validate their input, call the login
// SDK and report through the login screen (tips, waiting indicator, token
// hand-over).
#include <string>

#include "engine/object.h"

namespace cove {

class InputField;
class Node;
class LoginScreen;
class UI_AccountLoginPanel;

class GoPanelBase {
public:
    virtual ~GoPanelBase() = default;

    void OnCreate(UI_AccountLoginPanel* loginPanel, Node* obj);

    virtual void OnButtonClicked(Node* go) {}
    virtual void OnInit() {}
    virtual void OnRefresh() {}
    virtual void OnUpdate(float dt) {}

    Ref<Node> m_Go;
    Ref<UI_AccountLoginPanel> uI_AccountLoginPanel;

protected:
    // The login screen the panel reports to; nullptr when it is gone.
    LoginScreen* Login() const;
    // A tip with the game text `langId`, or with `text`.
    void Tip(int langId) const;
    void TipText(const std::string& text) const;
    void SetWaiting(bool on) const;
    // Requests go out only in SDK builds.
    static bool IsSDKBuild();
    InputField* FindInput(const char* path) const;
    // The input's text without surrounding white space (e-mail addresses).
    static std::string Trimmed(const InputField* input);
    static std::string TextOf(const InputField* input);
};

}  // namespace cove
