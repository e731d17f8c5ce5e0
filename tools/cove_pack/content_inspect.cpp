#include "tools/cove_pack/content_inspect.h"

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <set>

#include "assets/bundle_file.h"
#include "core/kv_text_tool.h"
#include "core/md5_tools.h"
#include "files/package_files.h"
#include "files/un_zip.h"
#include "tools/cove_pack/bundle_packer.h"
#include "tools/cove_pack/content_ciphers.h"
#include "tools/cove_pack/pack_files.h"
#include "tools/cove_pack/zip_writer.h"

namespace cove::pack {
namespace fs = std::filesystem;

namespace {

constexpr const char* kRecordKeys[] = {"encrypt_key_ab", "xxtea_sign", "xxtea_key", "aes_key", "encrypt_key"};
constexpr const char* kVersionNames[] = {package::kAppVersionFile, package::kResVersionFile, package::kResListFile,
                                         package::kResListFileOld};

bool IsVersionName(const std::string& name) {
    return std::find(std::begin(kVersionNames), std::end(kVersionNames), name) != std::end(kVersionNames);
}

void MaskString(rapidjson::Value& v, rapidjson::Document::AllocatorType& alloc) {
    if (!v.IsString()) return;
    std::string masked = MaskedKey(std::string(v.GetString(), v.GetStringLength()));
    v.SetString(masked.c_str(), static_cast<rapidjson::SizeType>(masked.size()), alloc);
}

// The record with every key text and endpoint secret replaced by its length.
std::string MaskedRecord(const std::string& json) {
    rapidjson::Document doc;
    std::string error;
    if (!ParseJson(doc, json, "the record", error) || !doc.IsObject())
        return "(the record does not hold a JSON object)";
    auto& alloc = doc.GetAllocator();
    for (auto& package : doc.GetObject()) {
        if (!package.value.IsObject()) continue;
        for (const char* key : kRecordKeys)
            if (auto it = package.value.FindMember(key); it != package.value.MemberEnd())
                MaskString(it->value, alloc);
        auto info = package.value.FindMember("server_info");
        if (info == package.value.MemberEnd() || !info->value.IsObject()) continue;
        for (auto& selector : info->value.GetObject()) {
            if (!selector.value.IsObject()) continue;
            for (auto& endpoint : selector.value.GetObject()) {
                if (!endpoint.value.IsObject()) continue;
                for (const char* key : {"secret", "sign"})
                    if (auto it = endpoint.value.FindMember(key); it != endpoint.value.MemberEnd())
                        MaskString(it->value, alloc);
            }
        }
    }
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> w(buffer);
    w.SetIndent(' ', 2);
    doc.Accept(w);
    return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

Inspection Make(ContentKind kind, const char* name, std::string text) {
    if (!text.empty() && text.back() != '\n') text += '\n';
    return {kind, name, std::move(text)};
}

std::string DescribeArchive(const fs::path& path) {
    auto entries = ReadZipEntries(path);
    if (!entries) return "(not a zip archive)\n";
    std::string out;
    for (const auto& [name, e] : *entries)
        out += name + "\t" + std::to_string(e.size) + " bytes" +
               (unzip::ContainedEntryPath(name) == name ? "" : "\t(path leaves the folder)") + "\n";
    return out + std::to_string(entries->size()) + " entries\n";
}

std::string DescribeBundle(const fs::path& path, const PackSecrets& secrets, const std::string& platformName,
                           std::string& error) {
    auto listing = ListBundle(path, secrets.encrypt_key_ab, platformName, error);
    if (!listing) return {};
    std::string out;
    for (const auto& item : listing->items)
        out += std::string(item.depth ? "  " : "") + item.name + "\t" + item.kind + "\t" +
               std::to_string(item.size) + " bytes\n";
    for (const auto& [name, deps] : listing->dependencies) {
        out += "depends " + name + ":";
        for (const auto& d : deps) out += " " + d;
        out += "\n";
    }
    return out;
}

}  // namespace

std::optional<Inspection> InspectFile(const fs::path& path, const PackSecrets& secrets, std::string& error,
                                      const std::string& platformName) {
    auto bytes = ReadFileBytes(path);
    if (!bytes) {
        error = "cannot read " + path.string();
        return std::nullopt;
    }
    const std::string name = path.filename().string();
    if (name == package::kRecordFile) {
        auto json = DecryptRecordText(*bytes, secrets.record_key);
        if (!json) return error = name + " does not decrypt with the record key", std::nullopt;
        return Make(ContentKind::Record, "package record", MaskedRecord(*json));
    }
    if (name == package::kRunSettingsFile) return Make(ContentKind::RunSettings, "run settings", *bytes);
    if (IsVersionName(name)) {
        auto text = DecryptRecordText(*bytes, secrets.encrypt_key);
        if (!text) return error = name + " does not decrypt with the record's \"encrypt_key\"", std::nullopt;
        if (name == package::kResListFile || name == package::kResListFileOld)
            return Make(ContentKind::ResourceList, "resource list", *text);
        return Make(ContentKind::VersionFile, "version file", *text);
    }
    if (name.ends_with(".zip")) return Make(ContentKind::Archive, "zip archive", DescribeArchive(path));
    if (bytes->starts_with(BundleFile::kMagic)) {
        std::string text = DescribeBundle(path, secrets, platformName, error);
        if (!error.empty()) return std::nullopt;
        return Make(ContentKind::Bundle, "bundle", text);
    }
    if (name.ends_with(package::kScriptExtension)) {
        if (!bytes->starts_with(secrets.xxtea_sign))
            return Make(ContentKind::Script, "script (plain, not encrypted)", *bytes);
        auto source = DecryptScript(*bytes, secrets.xxtea_sign, secrets.xxtea_key);
        if (!source) return error = name + " does not decrypt with the script key", std::nullopt;
        return Make(ContentKind::Script, "script", *source);
    }
    if (name.ends_with(".bytes")) {
        auto json = DecryptTable(*bytes, secrets.aes_key);
        rapidjson::Document doc;
        if (!json || doc.Parse<rapidjson::kParseIterativeFlag>(json->data(), json->size()).HasParseError())
            return error = name + " does not decrypt with the config key to JSON", std::nullopt;
        std::string rows = doc.IsArray() ? std::to_string(doc.Size()) + " rows\n" : "";
        return Make(ContentKind::Table, "config table", *json + "\n" + rows);
    }
    error = name + ": not a kind of file the packer writes";
    return std::nullopt;
}

namespace {

class Verifier {
public:
    Verifier(fs::path dir, const std::optional<PackSecrets>& secrets)
        : dir_(std::move(dir)), secrets_(secrets) {}

    VerifyReport Run() {
        std::error_code ec;
        if (fs::is_regular_file(dir_ / package::kResListFile, ec)) {
            CheckHotData(dir_, dir_.string());
        } else {
            bool any = false;
            for (const auto& folder : HotDataFolders(dir_ / "content"))
                any = true, CheckHotData(folder, Rel(folder));
            const fs::path shipped = dir_ / "package" / "StreamingAssets" / "HotData";
            if (fs::is_directory(shipped, ec))
                for (const auto& platform : fs::directory_iterator(shipped, ec))
                    if (platform.is_directory())
                        any = true, CheckHotData(platform.path(), Rel(platform.path()));
            if (fs::is_regular_file(dir_ / "servers" / "config_files.json", ec))
                any = true, CheckConfigListing();
            if (!any) report_.problems.push_back(dir_.string() + " holds no built content");
        }
        return std::move(report_);
    }

private:
    std::string Rel(const fs::path& p) const { return RelativeGeneric(p, dir_); }

    static std::vector<fs::path> HotDataFolders(const fs::path& content) {
        std::vector<fs::path> out;
        std::error_code ec;
        if (!fs::is_directory(content, ec)) return out;
        for (auto it = fs::recursive_directory_iterator(content, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file() && it->path().filename() == package::kResListFile)
                out.push_back(it->path().parent_path());
        std::sort(out.begin(), out.end());
        return out;
    }

    static bool Contained(const std::string& path) {
        return path.find('\\') == std::string::npos && unzip::ContainedEntryPath(path) == path;
    }

    void Problem(std::string text) { report_.problems.push_back(std::move(text)); }

    // The files an archive of the folder holds, by path below the folder.
    void AddArchive(const fs::path& zip, const std::string& where,
                    std::map<std::string, std::string>& files) {
        std::error_code ec;
        if (!fs::is_regular_file(zip, ec)) return;
        auto contents = ReadZipContents(zip);
        if (!contents)
            return Problem(where + ": " + zip.filename().string() + " is not a readable zip archive");
        for (auto& [name, bytes] : *contents) {
            if (!Contained(name)) {
                Problem(where + "/" + zip.filename().string() + ": entry " + name + " leaves the folder");
                continue;
            }
            files[name] = MD5Tools::MD5Bytes(bytes);
        }
    }

    void CheckHotData(const fs::path& folder, const std::string& where) {
        if (!secrets_) {
            report_.notes.push_back(where + ": lists not checked (they are encrypted; give --secrets)");
            return;
        }
        std::string text;
        for (const char* name : {package::kAppVersionFile, package::kResVersionFile, package::kResListFile}) {
            auto bytes = ReadFileBytes(folder / name);
            if (!bytes) {
                Problem(where + ": no " + name);
                continue;
            }
            auto plain = DecryptRecordText(*bytes, secrets_->encrypt_key);
            if (!plain) Problem(where + "/" + name + " does not decrypt with the record's \"encrypt_key\"");
            if (plain && std::string(name) == package::kResListFile) text = *plain;
        }
        std::map<std::string, std::string> archived;  // entries of the shipped archives
        AddArchive(folder / package::kScriptArchive, where, archived);
        AddArchive(folder / "Config.zip", where, archived);
        KVTextTool list(text);
        size_t count = 0;
        for (const auto& entry : list.GetDict()) {
            const std::string path(entry.key), digest(entry.value);
            ++count;
            if (!Contained(path)) {
                Problem(where + "/vcom.bytes: " + path + " leaves the folder");
                continue;
            }
            ++report_.filesChecked;
            std::string actual;
            if (auto bytes = ReadFileBytes(folder / path)) {
                actual = MD5Tools::MD5Bytes(*bytes);
            } else if (auto it = archived.find(path); it != archived.end()) {
                actual = it->second;
            } else {
                Problem(where + "/vcom.bytes lists " + path + ", which is missing");
                continue;
            }
            if (actual != digest)
                Problem(where + "/vcom.bytes lists " + path + " with digest " + digest + ", the file has " +
                        actual);
        }
        report_.notes.push_back(where + ": " + std::to_string(count) + " listed files");
    }

    void CheckConfigListing() {
        const std::string where = "servers/config_files.json";
        auto text = ReadFileBytes(dir_ / "servers" / "config_files.json");
        rapidjson::Document doc;
        if (!text || doc.Parse<rapidjson::kParseIterativeFlag>(text->data(), text->size()).HasParseError() ||
            !doc.IsObject() || !doc.HasMember("folders") || !doc["folders"].IsObject())
            return Problem(where + " is not a config listing");
        size_t count = 0;
        for (const auto& folder : doc["folders"].GetObject()) {
            if (!folder.value.IsObject()) continue;
            for (const auto& file : folder.value.GetObject()) {
                const std::string path = std::string(folder.name.GetString()) + "/" + file.name.GetString();
                ++count;
                if (!Contained(path) || !file.value.IsString()) {
                    Problem(where + ": " + path + " leaves the folder or has no digest");
                    continue;
                }
                ++report_.filesChecked;
                auto bytes = ReadFileBytes(dir_ / "servers" / "config" / path);
                if (!bytes) {
                    Problem(where + " lists " + path + ", which is missing");
                    continue;
                }
                if (MD5Tools::MD5Bytes(*bytes) != file.value.GetString())
                    Problem(where + " lists " + path + " with another digest than the file's");
            }
        }
        report_.notes.push_back(where + ": " + std::to_string(count) + " listed files");
    }

    fs::path dir_;
    const std::optional<PackSecrets>& secrets_;
    VerifyReport report_;
};

}  // namespace

VerifyReport VerifyOutput(const fs::path& dir, const std::optional<PackSecrets>& secrets) {
    return Verifier(dir, secrets).Run();
}

}  // namespace cove::pack
