#include "assets/utility.h"

namespace cove {

std::optional<std::string> Utility::GetPlatformName(RuntimePlatform platform) {
    switch (platform) {
        case RuntimePlatform::Android:
            return "Android";
        case RuntimePlatform::OSX:
            return "OSX";
        case RuntimePlatform::Windows:
            return "Windows";
        case RuntimePlatform::IOS:
            return "iOS";
        case RuntimePlatform::WebGL:
            return "WebGL";
        case RuntimePlatform::Other:
            break;
    }
    return std::nullopt;
}

}  // namespace cove
