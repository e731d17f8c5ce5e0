#pragma once
// The fixed names of game request parameters; each is its own name.
namespace cove::net {

struct HttpParamField {
    static constexpr const char* channel = "channel";
    static constexpr const char* lang = "lang";
    static constexpr const char* sig = "sig";
    static constexpr const char* timestamp = "timestamp";
    static constexpr const char* net = "net";
    static constexpr const char* res = "res";
    static constexpr const char* os = "os";
    static constexpr const char* device = "device";
    static constexpr const char* model = "model";
    static constexpr const char* systemMemorySize = "systemMemorySize";
    static constexpr const char* deviceUniqueIdentifier = "deviceUniqueIdentifier";
    static constexpr const char* graphicsDeviceName = "graphicsDeviceName";
    static constexpr const char* graphicsDeviceVersion = "graphicsDeviceVersion";
    static constexpr const char* graphicsMemorySize = "graphicsMemorySize";
    static constexpr const char* maxTextureSize = "maxTextureSize";
};

}  // namespace cove::net
