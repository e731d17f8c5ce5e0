#pragma once
// The app's phone-layer tools as the login SDK asks them: the layer's own
// device identifier, the operating-system version and the advertising id.
// The desktop form has no such layer: empty texts and no advertising
// information (the device identifier of the runtime comes from the app
// services either way).
#include <optional>
#include <string>

namespace cove {

class ActivityTools {
public:
    virtual ~ActivityTools() = default;

    virtual std::string GetDeviceUID() = 0;
    virtual std::string GetOsVersion() = 0;
    // The advertising id (possibly empty); none when no advertising
    // information is available at all.
    virtual std::optional<std::string> GetAdvertisingId() = 0;

    // The installed backend (Services::Set<ActivityTools>), else the desktop form.
    static ActivityTools& Current();
};

}  // namespace cove
