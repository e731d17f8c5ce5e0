#include "engine/resources.h"

#include <algorithm>
#include <cctype>

#include "base/ascii.h"
#include "base/console.h"
#include "engine/engine.h"
#include "engine/scene_loader.h"
#include "files/file_utility.h"

namespace cove {

namespace fs = std::filesystem;

namespace {

// The entry of `dir` named `name`: exact first, else ignoring case.
std::optional<fs::path> Entry(const fs::path& dir, std::string_view name) {
    std::error_code ec;
    fs::path exact = dir / std::string(name);
    if (fs::exists(exact, ec)) return exact;
    for (auto& e : fs::directory_iterator(dir, ec))
        if (AsciiEqualsIgnoreCase(e.path().filename().string(), name)) return e.path();
    return std::nullopt;
}

std::vector<std::string_view> Split(std::string_view path) {
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        size_t slash = path.find_first_of("/\\");
        std::string_view part = path.substr(0, slash);
        if (!part.empty() && part != ".") parts.push_back(part);
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return parts;
}

std::string CacheKey(std::string_view path) {
    std::string key;
    for (auto part : Split(path)) {
        if (!key.empty()) key += '/';
        key += AsciiLower(part);
    }
    return key;
}

}  // namespace

Resources::Resources(fs::path root) : root_(std::move(root)) {}

std::optional<fs::path> Resources::Resolve(std::string_view path,
                                           std::initializer_list<std::string_view> extensions) const {
    auto parts = Split(path);
    if (parts.empty() || (!path.empty() && (path.front() == '/' || path.front() == '\\')))
        return std::nullopt;
    for (auto part : parts)
        if (part == "..") return std::nullopt;
    fs::path dir = root_;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        auto next = Entry(dir, parts[i]);
        if (!next) return std::nullopt;
        dir = *next;
    }
    std::error_code ec;
    for (auto ext : extensions) {
        std::string file = std::string(parts.back()) + std::string(ext);
        if (auto found = Entry(dir, file); found && fs::is_regular_file(*found, ec)) return found;
    }
    return std::nullopt;
}

std::optional<std::string> Resources::LoadText(std::string_view path) {
    auto file = Resolve(path, {".txt", ".bytes", ".json", ".csv", ".xml", ".lua"});
    if (!file) return std::nullopt;
    return FileUtility::ReadWholeFile(file->string());
}

const Node* Resources::LoadTemplate(std::string_view path) {
    std::string key = CacheKey(path);
    if (auto it = templates_.find(key); it != templates_.end()) return it->second.get();
    auto file = Resolve(path, {".prefab"});
    if (!file) return nullptr;
    auto text = FileUtility::ReadWholeFile(file->string());
    if (!text) {
        Console::Error("Resources: cannot read " + file->string());
        return nullptr;
    }
    auto root = SceneLoader::ParseTemplate(*text, file->string());
    if (!root) return nullptr;
    const Node* raw = root.get();
    templates_[key] = std::move(root);
    return raw;
}

std::shared_ptr<Texture> Resources::LoadTexture(std::string_view path) {
    std::string key = CacheKey(path);
    if (auto it = textures_.find(key); it != textures_.end()) return it->second;
    auto file = Resolve(path, {".png", ".jpg", ".jpeg"});
    if (!file) return nullptr;
    auto bytes = FileUtility::ReadWholeFile(file->string());
    if (!bytes) return nullptr;
    auto parts = Split(path);
    auto texture = Texture::Decode(*bytes, std::string(parts.back()));
    if (texture) textures_[key] = texture;
    return texture;
}

std::shared_ptr<Sprite> Resources::LoadSprite(std::string_view path) {
    std::string key = CacheKey(path);
    if (auto it = sprites_.find(key); it != sprites_.end()) return it->second;
    auto sprite = Sprite::FromTexture(LoadTexture(path));
    if (sprite) sprites_[key] = sprite;
    return sprite;
}

Node* Resources::InstantiateTemplate(Engine& engine, std::string_view path, Node* parent,
                                     bool worldPositionStays) {
    const Node* source = LoadTemplate(path);
    if (!source) return nullptr;
    return engine.Instantiate(*source, parent, worldPositionStays);
}

void Resources::Clear() {
    templates_.clear();
    textures_.clear();
    sprites_.clear();
}

}  // namespace cove
