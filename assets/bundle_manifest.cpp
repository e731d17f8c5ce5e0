#include "assets/bundle_manifest.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace cove {
namespace {

std::optional<std::vector<std::string>> StringArray(const rapidjson::Value& v) {
    if (!v.IsArray()) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& item : v.GetArray()) {
        if (!item.IsString()) return std::nullopt;
        out.emplace_back(item.GetString(), item.GetStringLength());
    }
    return out;
}

std::optional<std::vector<std::string>> MemberArray(const rapidjson::Value& object, const char* name) {
    auto it = object.FindMember(name);
    if (it == object.MemberEnd()) return std::vector<std::string>{};
    return StringArray(it->value);
}

void WriteArray(rapidjson::Writer<rapidjson::StringBuffer>& w, const std::vector<std::string>& items) {
    w.StartArray();
    for (const auto& s : items) w.String(s.c_str(), static_cast<rapidjson::SizeType>(s.size()));
    w.EndArray();
}

}  // namespace

BundleManifest::BundleManifest(std::string name, std::string json,
                               std::map<std::string, Dependencies> bundles, std::vector<std::string> variants)
    : Asset(AssetType::Manifest, std::move(name), std::move(json)),
      bundles_(bundles.begin(), bundles.end()),
      variants_(std::move(variants)) {}

std::shared_ptr<BundleManifest> BundleManifest::Parse(std::string name, std::string json) {
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size());
    if (doc.HasParseError() || !doc.IsObject()) return nullptr;
    std::map<std::string, Dependencies> bundles;
    auto bundlesIt = doc.FindMember("bundles");
    if (bundlesIt != doc.MemberEnd()) {
        if (!bundlesIt->value.IsObject()) return nullptr;
        for (const auto& m : bundlesIt->value.GetObject()) {
            if (!m.value.IsObject()) return nullptr;
            auto direct = MemberArray(m.value, "direct");
            auto all = MemberArray(m.value, "all");
            if (!direct || !all) return nullptr;
            bundles[std::string(m.name.GetString(), m.name.GetStringLength())] = {std::move(*direct),
                                                                                  std::move(*all)};
        }
    }
    auto variants = MemberArray(doc, "variants");
    if (!variants) return nullptr;
    return std::make_shared<BundleManifest>(std::move(name), std::move(json), std::move(bundles),
                                            std::move(*variants));
}

std::string BundleManifest::ToJson(const std::map<std::string, Dependencies>& bundles,
                                   const std::vector<std::string>& variants) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("bundles");
    w.StartObject();
    for (const auto& [name, deps] : bundles) {
        w.Key(name.c_str(), static_cast<rapidjson::SizeType>(name.size()));
        w.StartObject();
        w.Key("direct");
        WriteArray(w, deps.direct);
        w.Key("all");
        WriteArray(w, deps.all);
        w.EndObject();
    }
    w.EndObject();
    w.Key("variants");
    WriteArray(w, variants);
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::vector<std::string> BundleManifest::GetAllAssetBundles() const {
    std::vector<std::string> out;
    for (const auto& [name, deps] : bundles_) out.push_back(name);
    return out;
}

std::vector<std::string> BundleManifest::GetDirectDependencies(std::string_view bundle) const {
    auto it = bundles_.find(bundle);
    return it == bundles_.end() ? std::vector<std::string>{} : it->second.direct;
}

std::vector<std::string> BundleManifest::GetAllDependencies(std::string_view bundle) const {
    auto it = bundles_.find(bundle);
    return it == bundles_.end() ? std::vector<std::string>{} : it->second.all;
}

}  // namespace cove
