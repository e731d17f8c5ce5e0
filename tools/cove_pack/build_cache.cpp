#include "tools/cove_pack/build_cache.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "tools/cove_pack/pack_files.h"

namespace cove::pack {
namespace fs = std::filesystem;

namespace {

constexpr int kCacheFormat = 1;
using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

}  // namespace

CacheState LoadCache(const fs::path& out, const std::string& fingerprint) {
    CacheState state;
    auto text = ReadFileBytes(out / kCacheState);
    rapidjson::Document doc;
    if (!text || doc.Parse<rapidjson::kParseIterativeFlag>(text->data(), text->size()).HasParseError() ||
        !doc.IsObject())
        return state;
    if (!doc.HasMember("format") || !doc["format"].IsInt() || doc["format"].GetInt() != kCacheFormat ||
        !doc.HasMember("fingerprint") || !doc["fingerprint"].IsString() ||
        fingerprint != doc["fingerprint"].GetString() || !doc.HasMember("sources") ||
        !doc["sources"].IsObject())
        return state;
    state.fingerprint = fingerprint;
    for (const auto& m : doc["sources"].GetObject()) {
        const auto& v = m.value;
        if (!v.IsObject() || !v.HasMember("size") || !v.HasMember("mtime") || !v.HasMember("src") ||
            !v.HasMember("out") || !v.HasMember("crc") || !v["size"].IsUint64() || !v["mtime"].IsInt64() ||
            !v["src"].IsString() || !v["out"].IsString() || !v["crc"].IsUint())
            continue;
        state.sources[m.name.GetString()] = {v["size"].GetUint64(), v["mtime"].GetInt64(),
                                             v["src"].GetString(), v["out"].GetString(), v["crc"].GetUint()};
    }
    if (doc.HasMember("assets") && doc["assets"].IsObject()) {
        const auto& a = doc["assets"];
        if (a.HasMember("signature") && a["signature"].IsString() && a.HasMember("bundles") &&
            a["bundles"].IsObject()) {
            state.assetsSignature = a["signature"].GetString();
            for (const auto& b : a["bundles"].GetObject())
                if (b.value.IsString())
                    state.bundles.push_back({b.name.GetString(), b.value.GetString(), std::nullopt});
        }
    }
    return state;
}

std::string CacheJson(const CacheState& state) {
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    w.Key("format");
    w.Int(kCacheFormat);
    w.Key("fingerprint");
    w.String(state.fingerprint.c_str());
    w.Key("sources");
    w.StartObject();
    for (const auto& [rel, s] : state.order) {
        w.Key(rel.c_str());
        w.StartObject();
        w.Key("size");
        w.Uint64(s.size);
        w.Key("mtime");
        w.Int64(s.mtime);
        w.Key("src");
        w.String(s.srcDigest.c_str());
        w.Key("out");
        w.String(s.outDigest.c_str());
        w.Key("crc");
        w.Uint(s.crc);
        w.EndObject();
    }
    w.EndObject();
    w.Key("assets");
    w.StartObject();
    w.Key("signature");
    w.String(state.assetsSignature.c_str());
    w.Key("bundles");
    w.StartObject();
    for (const auto& b : state.bundles) {
        w.Key(b.name.c_str());
        w.String(b.digest.c_str());
    }
    w.EndObject();
    w.EndObject();
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace cove::pack
