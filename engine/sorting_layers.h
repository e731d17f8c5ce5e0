#pragma once
// The project's sorting layers: the drawing order of renderers and canvases
// comes first from their layer's `order`, then from their own sorting order.
// A project lists them in "sorting_layers.json":
//
//     [{"id": 0, "name": "Default", "order": 0}, {"id": 7, "name": "Sea", "order": -1}, ...]
//
// "Default" (id 0) is always present, added in front when a file leaves it
// out. Renderers keep a layer id; names are looked up here.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cove {

struct SortingLayer {
    int id = 0;
    std::string name;
    int order = 0;
    friend bool operator==(const SortingLayer&, const SortingLayer&) = default;
};

class SortingLayers {
public:
    static constexpr int kDefaultId = 0;
    static constexpr const char* kDefaultName = "Default";

    // Only "Default".
    SortingLayers();

    // Parses the file's text. nullopt, with the fault in `error`, for text
    // that is not an array of layers or has a duplicate id or name.
    static std::optional<SortingLayers> Parse(std::string_view json, std::string* error = nullptr);

    // The layers in drawing order (by `order`, ties by their place in the file).
    const std::vector<SortingLayer>& layers() const { return layers_; }
    const SortingLayer* FindById(int id) const;
    const SortingLayer* FindByName(std::string_view name) const;
    bool IsValid(int id) const { return FindById(id) != nullptr; }
    // The id of the named layer; nullopt when there is none.
    std::optional<int> IdOf(std::string_view name) const;
    // The name of a layer id; "Default"'s name for an unknown id (it draws there).
    const std::string& NameOf(int id) const;
    // The drawing rank of a layer id: its place in layers(); an unknown id
    // ranks as "Default".
    int RankOf(int id) const;

    // The table the running project uses (set when its package loads; main thread).
    static const SortingLayers& Current();
    static void SetCurrent(SortingLayers layers);

private:
    std::vector<SortingLayer> layers_;
};

}  // namespace cove
