#include "tools/cove_pack/pack_secrets.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tools/cove_pack/pack_files.h"

namespace cove::pack {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr const char* kEndpoints[] = {"1", "2", "3", "4"};

struct KeyMember {
    const char* name;
    std::string PackSecrets::*field;
    std::vector<size_t> lengths;  // allowed UTF-8 lengths; empty: any non-empty text
};

const std::vector<KeyMember>& KeyMembers() {
    static const std::vector<KeyMember> members = {
        {"record_key", &PackSecrets::record_key, {16, 24, 32}},
        {"encrypt_key", &PackSecrets::encrypt_key, {16, 24, 32}},
        {"aes_key", &PackSecrets::aes_key, {}},
        {"xxtea_sign", &PackSecrets::xxtea_sign, {}},
        {"xxtea_key", &PackSecrets::xxtea_key, {}},
        {"encrypt_key_ab", &PackSecrets::encrypt_key_ab, {}},
    };
    return members;
}

}  // namespace

std::string RandomKeyText(size_t length) {
    std::string out;
    out.reserve(length);
    unsigned char byte = 0;
    while (out.size() < length) {
        if (RAND_bytes(&byte, 1) != 1) continue;
        // 62 * 4 = 248: bytes above that would favour the first letters.
        if (byte >= 248) continue;
        out.push_back(kAlphabet[byte % kAlphabet.size()]);
    }
    return out;
}

PackSecrets PackSecrets::Generate(const std::vector<std::string>& selectors) {
    PackSecrets s;
    s.record_key = RandomKeyText(32);
    s.encrypt_key = RandomKeyText(32);
    s.aes_key = RandomKeyText(16);
    s.xxtea_sign = "cove" + RandomKeyText(4);
    s.xxtea_key = RandomKeyText(16);
    s.encrypt_key_ab = RandomKeyText(32);
    for (const auto& selector : selectors)
        for (const char* endpoint : kEndpoints)
            s.server_info[selector][endpoint] = {RandomKeyText(32), RandomKeyText(16)};
    return s;
}

std::string PackSecrets::ToJson() const {
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> w(buffer);
    w.SetIndent(' ', 2);
    w.StartObject();
    for (const auto& m : KeyMembers()) {
        w.Key(m.name);
        w.String((this->*m.field).c_str());
    }
    w.Key("server_info");
    w.StartObject();
    for (const auto& [selector, endpoints] : server_info) {
        w.Key(selector.c_str());
        w.StartObject();
        for (const auto& [endpoint, e] : endpoints) {
            w.Key(endpoint.c_str());
            w.StartObject();
            w.Key("secret");
            w.String(e.secret.c_str());
            w.Key("sign");
            w.String(e.sign.c_str());
            w.EndObject();
        }
        w.EndObject();
    }
    w.EndObject();
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

bool WriteSecretsFile(const fs::path& path, const PackSecrets& secrets, std::string& error) {
    if (fs::exists(path)) {
        error = "the secrets file " + path.string() + " exists already; keys are never replaced in place";
        return false;
    }
    return WritePrivateFile(path, secrets.ToJson(), error);
}

std::optional<PackSecrets> ParseSecrets(const std::string& json, const std::string& source,
                                        std::string& error) {
    rapidjson::Document doc;
    if (doc.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size()).HasParseError() ||
        !doc.IsObject()) {
        error = source + ": not a JSON object";
        return std::nullopt;
    }
    PackSecrets s;
    for (const auto& m : KeyMembers()) {
        auto it = doc.FindMember(m.name);
        if (it == doc.MemberEnd() || !it->value.IsString() || it->value.GetStringLength() == 0) {
            error = source + ": no text member \"" + m.name + "\"";
            return std::nullopt;
        }
        std::string value(it->value.GetString(), it->value.GetStringLength());
        if (!m.lengths.empty() &&
            std::find(m.lengths.begin(), m.lengths.end(), value.size()) == m.lengths.end()) {
            error = source + ": \"" + m.name + "\" must be 16, 24 or 32 bytes long";
            return std::nullopt;
        }
        s.*m.field = std::move(value);
    }
    auto info = doc.FindMember("server_info");
    if (info != doc.MemberEnd() && info->value.IsObject()) {
        for (const auto& selector : info->value.GetObject()) {
            if (!selector.value.IsObject()) continue;
            for (const auto& endpoint : selector.value.GetObject()) {
                if (!endpoint.value.IsObject()) continue;
                EndpointSecret e;
                if (auto sec = endpoint.value.FindMember("secret");
                    sec != endpoint.value.MemberEnd() && sec->value.IsString())
                    e.secret = sec->value.GetString();
                if (auto sign = endpoint.value.FindMember("sign");
                    sign != endpoint.value.MemberEnd() && sign->value.IsString())
                    e.sign = sign->value.GetString();
                s.server_info[selector.name.GetString()][endpoint.name.GetString()] = std::move(e);
            }
        }
    }
    return s;
}

std::optional<PackSecrets> ReadSecretsFile(const fs::path& path, std::string& error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = "cannot read the secrets file " + path.string();
        return std::nullopt;
    }
    if ((st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        error = "the secrets file " + path.string() + " is open to other users (mode " + mode +
                "); make it private with chmod 600 and consider making new keys";
        return std::nullopt;
    }
    auto text = ReadFileBytes(path);
    if (!text) {
        error = "cannot read the secrets file " + path.string();
        return std::nullopt;
    }
    return ParseSecrets(*text, path.string(), error);
}

std::string MaskedKey(const std::string& key) {
    return "**** (" + std::to_string(key.size()) + " characters)";
}

}  // namespace cove::pack
