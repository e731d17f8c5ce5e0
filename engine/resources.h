#pragma once
// Built-in resources: a folder in the app package from which texts,
// templates, textures and sprites load by extension-less path
// ("Config/record_list", "Prefabs/UIRoot", "prefabs/UI_PageLogin").
//
// A path names a file by its folder and base name; the extension decides
// the kind:
//   text      the first of .txt .bytes .json .csv .xml .lua (bytes as is)
//   template  .prefab (JSON, see engine/scene_loader.h)
//   texture   .png .jpg .jpeg
//   sprite    a texture file; the sprite covers the whole image
// Folder and file names match case-insensitively when no exact match
// exists, so content named with another case still loads. Paths that climb
// out of the folder ("..", absolute paths) are refused.
//
// Loaded templates, textures and sprites are cached by path until Clear.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/node.h"
#include "engine/texture.h"

namespace cove {

class Resources {
public:
    explicit Resources(std::filesystem::path root);

    const std::filesystem::path& Root() const { return root_; }

    std::optional<std::string> LoadText(std::string_view path);
    // The template as a detached tree owned by the cache; instantiate it with
    // Engine::Instantiate. nullptr when missing or invalid (error printed).
    const Node* LoadTemplate(std::string_view path);
    std::shared_ptr<Texture> LoadTexture(std::string_view path);
    std::shared_ptr<Sprite> LoadSprite(std::string_view path);

    // Instantiates a template into `engine` under `parent`; nullptr when the
    // template cannot be loaded.
    Node* InstantiateTemplate(Engine& engine, std::string_view path, Node* parent = nullptr,
                              bool worldPositionStays = false);

    // The file that a path and one of the extensions resolve to, if any.
    std::optional<std::filesystem::path> Resolve(std::string_view path,
                                                 std::initializer_list<std::string_view> extensions) const;
    void Clear();

private:
    std::filesystem::path root_;
    std::map<std::string, std::unique_ptr<Node>, std::less<>> templates_;
    std::map<std::string, std::shared_ptr<Texture>, std::less<>> textures_;
    std::map<std::string, std::shared_ptr<Sprite>, std::less<>> sprites_;
};

}  // namespace cove
