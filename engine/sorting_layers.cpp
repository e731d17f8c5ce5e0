#include "engine/sorting_layers.h"

#include <rapidjson/document.h>

#include <algorithm>

namespace cove {

namespace {

bool Fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

bool ReadLayer(const rapidjson::Value& v, size_t index, SortingLayer& out, std::string* error) {
    std::string where = "sorting layer " + std::to_string(index);
    if (!v.IsObject()) return Fail(error, where + ": not an object");
    auto id = v.FindMember("id");
    auto name = v.FindMember("name");
    auto order = v.FindMember("order");
    if (id == v.MemberEnd() || !id->value.IsInt()) return Fail(error, where + ": \"id\" must be an integer");
    if (name == v.MemberEnd() || !name->value.IsString() || name->value.GetStringLength() == 0)
        return Fail(error, where + ": \"name\" must be a non-empty string");
    if (order != v.MemberEnd() && !order->value.IsInt())
        return Fail(error, where + ": \"order\" must be an integer");
    out.id = id->value.GetInt();
    out.name = name->value.GetString();
    out.order = order != v.MemberEnd() ? order->value.GetInt() : static_cast<int>(index);
    return true;
}

SortingLayers& CurrentTable() {
    static SortingLayers table;
    return table;
}

}  // namespace

SortingLayers::SortingLayers() : layers_{{kDefaultId, kDefaultName, 0}} {}

std::optional<SortingLayers> SortingLayers::Parse(std::string_view json, std::string* error) {
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size());
    if (doc.HasParseError()) {
        Fail(error, "sorting layers: not valid JSON");
        return std::nullopt;
    }
    if (!doc.IsArray()) {
        Fail(error, "sorting layers: the file must hold an array");
        return std::nullopt;
    }
    std::vector<SortingLayer> layers;
    for (rapidjson::SizeType i = 0; i < doc.Size(); ++i) {
        SortingLayer layer;
        if (!ReadLayer(doc[i], i, layer, error)) return std::nullopt;
        for (const SortingLayer& seen : layers)
            if (seen.id == layer.id || seen.name == layer.name) {
                Fail(error, "sorting layer " + std::to_string(i) + ": duplicate " +
                                (seen.id == layer.id ? "id " + std::to_string(layer.id) : "name " + layer.name));
                return std::nullopt;
            }
        layers.push_back(std::move(layer));
    }
    bool hasDefault = std::any_of(layers.begin(), layers.end(),
                                  [](const SortingLayer& l) { return l.name == kDefaultName; });
    if (!hasDefault) {
        if (std::any_of(layers.begin(), layers.end(), [](const SortingLayer& l) { return l.id == kDefaultId; })) {
            Fail(error, "sorting layers: id 0 belongs to \"Default\"");
            return std::nullopt;
        }
        layers.insert(layers.begin(), SortingLayer{kDefaultId, kDefaultName, 0});
    }
    std::stable_sort(layers.begin(), layers.end(),
                     [](const SortingLayer& a, const SortingLayer& b) { return a.order < b.order; });
    SortingLayers table;
    table.layers_ = std::move(layers);
    return table;
}

const SortingLayer* SortingLayers::FindById(int id) const {
    for (const SortingLayer& l : layers_)
        if (l.id == id) return &l;
    return nullptr;
}

const SortingLayer* SortingLayers::FindByName(std::string_view name) const {
    for (const SortingLayer& l : layers_)
        if (l.name == name) return &l;
    return nullptr;
}

std::optional<int> SortingLayers::IdOf(std::string_view name) const {
    const SortingLayer* l = FindByName(name);
    return l ? std::optional<int>(l->id) : std::nullopt;
}

const std::string& SortingLayers::NameOf(int id) const {
    const SortingLayer* l = FindById(id);
    return l ? l->name : FindByName(kDefaultName)->name;
}

int SortingLayers::RankOf(int id) const {
    const SortingLayer* l = FindById(id);
    if (!l) l = FindByName(kDefaultName);
    return static_cast<int>(l - layers_.data());
}

const SortingLayers& SortingLayers::Current() {
    return CurrentTable();
}

void SortingLayers::SetCurrent(SortingLayers layers) {
    CurrentTable() = std::move(layers);
}

}  // namespace cove
