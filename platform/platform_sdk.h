#pragma once
// The app's platform layer as the shell starts it (advertising, push notices
// and the other services of the app's phone layer). The desktop form has no
// such layer: it logs one line and does nothing.
namespace cove {

class PlatformSdk {
public:
    virtual ~PlatformSdk() = default;
    virtual void InitSdk() = 0;

    // The installed backend (Services::Set<PlatformSdk>), else the desktop form.
    static PlatformSdk& Current();
};

}  // namespace cove
