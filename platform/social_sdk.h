#pragma once
// The social SDK (Facebook) as the runtime starts it: initialise with a
// completion, whether it is initialised and signed in, app activation and
// the app id. Sign-in itself goes through platform/social_sign_in.h.
//
// The desktop form has no SDK: Init completes at once (initialised, not
// signed in), the app id is the build setting "facebook.app_id", and
// activation logs one line.
#include <functional>
#include <string>

namespace cove {

class SocialSdk {
public:
    virtual ~SocialSdk() = default;

    virtual bool IsInitialized() const = 0;
    // Starts initialisation; `done` runs once it has ended (possibly at once).
    virtual void Init(std::function<void()> done) = 0;
    virtual bool IsLoggedIn() const = 0;
    virtual void ActivateApp() = 0;
    virtual std::string AppId() const = 0;

    // The installed backend (Services::Set<SocialSdk>), else the desktop form.
    static SocialSdk& Current();
};

}  // namespace cove
