#pragma once
// Bundle-side constants and the table of platform names used in bundle paths.
#include <cstdint>
#include <optional>
#include <string>

namespace cove {

// The platforms a build may run on, as far as bundle paths care.
enum class RuntimePlatform { Android, OSX, Windows, IOS, WebGL, Other };

class Utility {
public:
    // The folder below the content roots that holds the hot data.
    static constexpr const char* AssetBundlesOutputPath = "HotData";
    static constexpr int64_t KB = 1024;
    static constexpr int64_t MB = 1048576;

    // The name used in bundle paths; none for a platform without one. It is
    // also the name of the manifest bundle.
    static std::optional<std::string> GetPlatformName(RuntimePlatform platform);
};

}  // namespace cove
