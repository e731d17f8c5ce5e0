#include "tests/assets/bundle_fixture.h"

#include <chrono>
#include <cstring>
#include <thread>

#include <stb/stb_image_write.h>

#include "assets/asset_bundle_config.h"

namespace cove::test {

std::string LogText(const std::string& line) {
    std::string text = line;
    size_t last = text.rfind('\n');
    if (last == std::string::npos) return text;
    static const char* kLevels[] = {"DEBUG ", "INFO ", "WARNING ", "ERROR ", "EXCEPT ", "CRITICAL "};
    bool entry = false;
    for (const char* level : kLevels) entry = entry || text.compare(last + 1, std::strlen(level), level) == 0;
    if (!entry) return text;
    text.erase(last);
    size_t caller = text.rfind('\n');
    if (caller != std::string::npos && text.ends_with("(): ")) text.erase(caller);
    return text;
}

std::vector<std::string> Logged(const ConsoleCapture& capture, ConsoleMessageType type) {
    std::vector<std::string> out;
    for (const auto& line : capture.Messages(type)) out.push_back(LogText(line));
    return out;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::string MakePng(int width, int height, uint32_t rgba) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, rgba);
    std::string out;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<char*>(data), size);
        },
        &out, width, height, 4, pixels.data(), width * 4);
    return out;
}

BundleTree::BundleTree() {
    AssetBundleConfig::SetPlatformPaths((dir_ / "persistent").string(), (dir_ / "shipped").string(),
                                        (dir_ / "data").string());
    AssetBundleConfig::SetPlatformName("Android");
    AssetBundleConfig::ECode = kBundleKey;
}

BundleTree::~BundleTree() = default;

void BundleTree::Add(const std::string& relativePath, const std::string& content) {
    auto path = dir_ / "src" / "Assets" / "ResPackage" / relativePath;
    std::filesystem::create_directories(path.parent_path());
    WriteFileBytes(path, content);
}

pack::BundlePackResult BundleTree::Pack(bool intoPersistent, const std::string& key) {
    pack::BundlePackOptions options{dir_ / "src", intoPersistent ? PersistentRoot() : ShippedRoot(), key,
                                    "Android"};
    return pack::PackBundles(options);
}

std::filesystem::path BundleTree::ShippedRoot() const {
    return dir_ / "shipped" / "HotData" / "Android";
}
std::filesystem::path BundleTree::PersistentRoot() const {
    return dir_ / "persistent" / "HotData" / "Android";
}

class GatedLoader::Gate : public BundleOpenRequest {
public:
    Gate(std::string path, std::shared_ptr<BundleOpenRequest> inner)
        : path(std::move(path)), inner(std::move(inner)) {}
    bool IsDone() const override { return released && inner->IsDone(); }
    BundlePtr Bundle() const override { return IsDone() ? inner->Bundle() : nullptr; }
    std::string Error() const override { return IsDone() ? inner->Error() : std::string(); }

    std::string path;
    std::shared_ptr<BundleOpenRequest> inner;
    bool released = false;
};

std::shared_ptr<BundleOpenRequest> GatedLoader::OpenAsync(const std::string& path) {
    ++openAsyncCount_;
    auto gate = std::make_shared<Gate>(path, inner_->OpenAsync(path));
    gates_.push_back(gate);
    return gate;
}

void GatedLoader::Release(const std::string& suffix) {
    for (auto& gate : gates_)
        if (gate->path.ends_with(suffix)) gate->released = true;
    WaitReleasedDone();
}

void GatedLoader::ReleaseAll() {
    for (auto& gate : gates_) gate->released = true;
    WaitReleasedDone();
}

bool GatedLoader::WaitReleasedDone() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        bool all = true;
        for (auto& gate : gates_)
            if (gate->released && !gate->inner->IsDone()) all = false;
        if (all) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace cove::test
