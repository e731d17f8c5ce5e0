#pragma once
// The social SDK (sign-in, sharing) as the shell starts it. The desktop form
// has none: it logs one line and does nothing.
namespace cove {

class SocialSdk {
public:
    virtual ~SocialSdk() = default;
    virtual void Initialize() = 0;

    // The installed backend (Services::Set<SocialSdk>), else the desktop form.
    static SocialSdk& Current();
};

}  // namespace cove
