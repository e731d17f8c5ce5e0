#pragma once
// What the screens that start-up opens (the account panels of login/, the
// update screen of hotupdate/, the widgets) ask of the game shell. The shell
// itself (Game, startup/) sits above those folders; it implements this
// interface and installs it before its first screen opens, so the folders
// below include this header instead of reaching up.
//
// Main thread only.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "engine/animation_curve.h"
#include "engine/math.h"

namespace cove {

class Node;
class Text;

class Shell {
public:
    virtual ~Shell() = default;

    // The standard message box: the message and two buttons labelled by
    // localised ids (an id <= 0 hides its button); a given action replaces
    // the button's listeners. An open box is reused.
    virtual void ShowMsgBox(const std::string& strDes, int langLeft, int langRight, std::function<void()> tFunLeft,
                            std::function<void()> tFunRight) = 0;
    virtual void CloseMsgBox() = 0;

    // Each non-empty argument replaces its version text.
    virtual void SetVer(const std::string& appVer, const std::string& resVer) = 0;
    // "<app>_<res>_<group>" into the text (nothing for no text).
    virtual void SetUIVer(Text* txt) const = 0;
    // The player's group, "0" before any login.
    virtual std::string GetGroup() const = 0;
    // Whether the login goes through the login SDK.
    virtual bool SdkLogin() const = 0;
    // The UI reference resolution, fitted to the screen's aspect.
    virtual Vec2 UIResolution() const = 0;
    // The content server's base address (the package record's "ftp"), empty
    // when the record names none.
    virtual std::string ContentServerUrl() const = 0;
    // The boot scene's shared curve at `index` (0-based); none past the end
    // or before the shell has the curves.
    virtual std::optional<AnimationCurve> SharedCurve(size_t index) const = 0;
    // The node of the shell's UI root; nullptr before the shell built it.
    virtual Node* UIRootNode() const = 0;

    // The update screen reports that the update pipeline is done (the
    // bundles and the script environment are ready): the shell goes on with
    // the next step of the boot order, the start of the script program.
    virtual void OnUpdateDone() = 0;
};

// The installed shell; nullptr before start-up installs one.
Shell* CurrentShell();
// Installs `shell` (nullptr removes it) and returns the one it replaces.
Shell* InstallShell(Shell* shell);

}  // namespace cove
