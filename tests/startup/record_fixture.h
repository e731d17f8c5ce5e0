#pragma once
// Package records for tests: a section's JSON, the record of one or more
// packages, and its cipher text under a record key, as a packer writes them.
#include <string>
#include <vector>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "core/rijndael.h"

namespace cove::test {

inline constexpr const char* kRecordKey = "record-key-16byt";
inline constexpr const char* kPackageId = "com.cove.boot";
inline constexpr const char* kAppVersion = "1.0.3";

// The keys and content-server address of one package's section.
struct RecordSection {
    std::string ftp = "http://127.0.0.1:9";
    std::string bundleKey = "bundle-key";
    std::string scriptSign = "COVESIGN";
    std::string scriptKey = "script-key-16byt";
    std::string configKey = "config-key-16byt";
    std::string textKey = "text-key-16bytes";
    bool withConfigKey = true;
    // The server selectors of "server_info"; every entry of selector n has
    // the channel "test", or "test-n" past selector 0.
    std::vector<std::string> selectors{"0"};
};

inline std::string SectionJson(const RecordSection& s) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    auto member = [&](const char* name, const std::string& value) {
        w.Key(name);
        w.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
    };
    member("ftp", s.ftp);
    member("encrypt_key_ab", s.bundleKey);
    member("xxtea_sign", s.scriptSign);
    member("xxtea_key", s.scriptKey);
    if (s.withConfigKey) member("aes_key", s.configKey);
    member("encrypt_key", s.textKey);
    w.Key("server_info");
    w.StartObject();
    for (const std::string& selector : s.selectors) {
        w.Key(selector.c_str());
        w.StartObject();
        for (const char* endpoint : {"1", "2", "3", "4"}) {
            w.Key(endpoint);
            w.StartObject();
            member("channel", selector == "0" ? "test" : "test-" + selector);
            member("secret", "server-secret");
            member("url", s.ftp);
            member("sign", "sig");
            w.Key("flag");
            w.Int(0);
            w.EndObject();
        }
        w.EndObject();
    }
    w.EndObject();
    w.EndObject();
    return buffer.GetString();
}

inline std::string RecordJson(const RecordSection& s, const std::string& package = kPackageId) {
    return "{\"" + package + "\": " + SectionJson(s) + ", \"com.other.game\": {}}";
}

// The record file's text: Base64 of the record cipher under `recordKey`.
inline std::string EncryptRecord(const std::string& json, const std::string& recordKey = kRecordKey) {
    return Rijndael::Instance().EncryptBase64(json, std::string(recordKey)).value_or("");
}

}  // namespace cove::test
