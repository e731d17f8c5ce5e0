#include "tools/cove_pack/bundle_packer.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "assets/asset.h"
#include "assets/asset_bundle_config.h"
#include "assets/bundle_file.h"
#include "assets/bundle_manifest.h"
#include "base/ascii.h"
#include "base/console.h"
#include "files/file_utility.h"
#include "tools/cove_pack/pack_files.h"

namespace cove::pack {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kAssetRoot = "Assets/ResPackage/";
constexpr std::string_view kDepsFileName = "bundle.deps";
constexpr std::string_view kSlicesSuffix = ".sprites";

struct KindRule {
    std::string_view extension;
    AssetType type;
};

// The asset kind of a source file by its extension (lower-cased).
std::optional<AssetType> KindOf(const std::string& extension) {
    static constexpr KindRule kRules[] = {
        {".txt", AssetType::Text},
        {".json", AssetType::Text},
        {".xml", AssetType::Text},
        {".csv", AssetType::Text},
        {".lua", AssetType::Text},
        {".bytes", AssetType::Bytes},
        {".png", AssetType::Texture},
        {".jpg", AssetType::Texture},
        {".jpeg", AssetType::Texture},
        {".spriteatlas", AssetType::SpriteAtlas},
        {".prefab", AssetType::Template},
        {".mat", AssetType::Material},
        {".wav", AssetType::AudioClip},
        {".ogg", AssetType::AudioClip},
        {".mp3", AssetType::AudioClip},
        {".anim", AssetType::AnimationClip},
        {".controller", AssetType::AnimatorController},
        {".overridecontroller", AssetType::AnimatorOverrideController},
        {".skel", AssetType::SkeletonData},
        {".skeleton", AssetType::SkeletonData},
        {".ttf", AssetType::Font},
        {".otf", AssetType::Font},
    };
    for (const auto& rule : kRules)
        if (extension == rule.extension) return rule.type;
    return std::nullopt;
}

struct SourceAsset {
    std::string assetPath;  // "Assets/ResPackage/UI/Main/Bg.png"
    fs::path file;
    AssetType type;
};

struct BundlePlan {
    std::vector<SourceAsset> assets;
    std::set<std::string> folders;  // asset folders (relative to ResPackage) feeding the bundle
    std::set<std::string> direct;
};

class Packer {
public:
    explicit Packer(const BundlePackOptions& options) : options_(options) {
        root_ = options.assetRoot.empty() ? options.source / "Assets" / "ResPackage" : options.assetRoot;
        fs::path output = options.output.lexically_normal();
        if (output.filename().empty()) output = output.parent_path();
        staging_ = output.parent_path() / ("." + output.filename().string() + ".staging");
    }

    BundlePackResult Run() {
        if (!fs::is_directory(root_)) {
            result_.errors.push_back(options_.assetRoot.empty()
                                         ? "no Assets/ResPackage folder in " + options_.source.string()
                                         : "no asset folder " + root_.string());
            return std::move(result_);
        }
        // Nothing outside the given folders is read or written: links are refused.
        for (const fs::path& dir : {root_, options_.output})
            for (auto& e : LinkErrors(dir)) result_.errors.push_back(std::move(e));
        if (!result_.errors.empty()) return std::move(result_);
        if (options_.key.empty())
            result_.warnings.push_back("the bundle key is empty: anyone can open these bundles");
        CollectAssets();
        CheckNameCollisions();
        for (auto& [name, plan] : plans_) ReadDependencies(name, plan);
        if (result_.errors.empty()) {
            std::error_code ec;
            fs::remove_all(staging_, ec);
            WriteAll();
            if (result_.errors.empty()) Commit();
            fs::remove_all(staging_, ec);
        }
        result_.ok = result_.errors.empty();
        return std::move(result_);
    }

private:
    std::string RelativeToRoot(const fs::path& file) const { return RelativeGeneric(file, root_); }

    void CollectAssets() {
        PlanAtlases();
        std::vector<fs::path> files;
        for (auto it = fs::recursive_directory_iterator(root_); it != fs::recursive_directory_iterator();
             ++it) {
            if (it->is_regular_file()) files.push_back(it->path());
        }
        std::sort(files.begin(), files.end());
        for (const auto& file : files) AddSource(file);
    }

    void AddSource(const fs::path& file) {
        const std::string name = file.filename().string();
        if (name.starts_with(".") || name.ends_with(".meta") || name == kDepsFileName ||
            name.ends_with(kSlicesSuffix))
            return;
        const std::string rel = RelativeToRoot(file);
        NoteFolders(rel);
        auto type = KindOf(AsciiLower(file.extension().string()));
        if (!type) {
            result_.warnings.push_back("skipped (unknown kind): " + rel);
            return;
        }
        // An atlas's images ship in the atlas only; references to them mean it.
        if (auto atlas = atlasOfFolder_.find(fs::path(rel).parent_path().generic_string());
            atlas != atlasOfFolder_.end() && *type == AssetType::Texture) {
            assetBundles_[AsciiLower(rel)] = atlas->second;
            return;
        }
        const std::string assetPath = std::string(kAssetRoot) + rel;
        std::string bundle = AssetBundleConfig::GetAssetBundleName(assetPath);
        if (bundle.empty()) {
            result_.errors.push_back("asset outside any folder: " + rel);
            return;
        }
        BundlePlan& plan = plans_[bundle];
        plan.assets.push_back({assetPath, file, *type});
        plan.folders.insert(fs::path(rel).parent_path().generic_string());
        assetBundles_[AsciiLower(rel)] = bundle;
    }

    // Folders whose names differ only in case would merge into one bundle on
    // a case-insensitive file system and split on another.
    void NoteFolders(const std::string& rel) {
        for (size_t slash = rel.find('/'); slash != std::string::npos; slash = rel.find('/', slash + 1)) {
            const std::string folder = rel.substr(0, slash);
            auto [it, fresh] = foldersByLowerName_.emplace(AsciiLower(folder), folder);
            if (!fresh && it->second != folder && reportedCase_.insert(AsciiLower(folder)).second)
                result_.errors.push_back("folders differ only in case: " + it->second + " and " + folder);
        }
    }

    // A bundle is a file in the output, so no bundle may also be the folder
    // of another ("ui" beside "ui/main").
    void CheckNameCollisions() {
        for (const auto& [name, plan] : plans_) {
            for (size_t slash = name.find('/'); slash != std::string::npos;
                 slash = name.find('/', slash + 1)) {
                const std::string prefix = name.substr(0, slash);
                if (plans_.contains(prefix))
                    result_.errors.push_back("bundle " + prefix + " is also the folder of bundle " + name +
                                             ": move the assets of " + prefix +
                                             " into a folder of their own");
            }
            if (name == AsciiLower(options_.platformName))
                result_.errors.push_back("bundle " + name + " has the name of the manifest bundle");
        }
    }

    // The bundle that a dependency line or template text names, if any.
    std::optional<std::string> ResolveReference(std::string_view reference) const {
        std::string ref(reference);
        std::replace(ref.begin(), ref.end(), '\\', '/');
        if (ref.starts_with(kAssetRoot)) ref.erase(0, kAssetRoot.size());
        if (auto it = assetBundles_.find(AsciiLower(ref)); it != assetBundles_.end()) return it->second;
        std::string asBundle = AsciiLower(ref);
        if (plans_.contains(asBundle)) return asBundle;
        // A variant base ("ui/common") stands for its first variant.
        for (const auto& [name, plan] : plans_)
            if (name.starts_with(asBundle + ".")) return name;
        return std::nullopt;
    }

    void ReadDependencies(const std::string& bundle, BundlePlan& plan) {
        for (const auto& folder : plan.folders) {
            fs::path depsFile = root_ / folder / kDepsFileName;
            if (!fs::is_regular_file(depsFile)) continue;
            std::istringstream lines(FileUtility::ReadWholeFile(depsFile.string()).value_or(""));
            for (std::string line; std::getline(lines, line);) {
                if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
                line.erase(0, line.find_first_not_of(" \t\r"));
                line.erase(line.find_last_not_of(" \t\r") + 1);
                if (line.empty()) continue;
                auto target = ResolveReference(line);
                if (!target)
                    result_.errors.push_back((fs::path(folder) / kDepsFileName).generic_string() +
                                             ": no bundle or asset named " + line);
                else if (*target != bundle)
                    plan.direct.insert(*target);
            }
        }
        for (const auto& asset : plan.assets)
            if (asset.type == AssetType::Template) ScanTemplate(bundle, asset, plan);
    }

    void ScanTemplate(const std::string& bundle, const SourceAsset& asset, BundlePlan& plan) {
        auto text = FileUtility::ReadWholeFile(asset.file.string());
        rapidjson::Document doc;
        std::string error;
        if (!text) {
            result_.errors.push_back("cannot read " + asset.assetPath);
            return;
        }
        if (!ParseJson(doc, *text, asset.assetPath, error)) {
            result_.errors.push_back("template is not JSON: " + error);
            return;
        }
        if (options_.checkTemplate) {
            if (auto problem = options_.checkTemplate(*text, RelativeToRoot(asset.file))) {
                result_.errors.push_back("template does not load: " + *problem);
                return;
            }
        }
        // Every string that may name an asset, walked with a stack of our own.
        std::vector<const rapidjson::Value*> pending{&doc};
        while (!pending.empty()) {
            const rapidjson::Value& v = *pending.back();
            pending.pop_back();
            if (v.IsString()) {
                std::string_view s(v.GetString(), v.GetStringLength());
                if (s.find('/') == std::string_view::npos) continue;
                if (auto target = ResolveReference(s); target && *target != bundle)
                    plan.direct.insert(*target);
            } else if (v.IsArray()) {
                for (const auto& item : v.GetArray()) pending.push_back(&item);
            } else if (v.IsObject()) {
                for (const auto& m : v.GetObject()) pending.push_back(&m.value);
            }
        }
    }

    std::vector<std::string> AllDependencies(const std::string& bundle) const {
        std::vector<std::string> order;
        std::set<std::string> seen{bundle};
        std::function<void(const std::string&)> visit = [&](const std::string& name) {
            auto it = plans_.find(name);
            if (it == plans_.end()) return;
            for (const auto& dep : it->second.direct) {
                if (!seen.insert(dep).second) continue;
                visit(dep);
                order.push_back(dep);  // deepest first
            }
        };
        visit(bundle);
        return order;
    }

    void WriteAll() {
        std::map<std::string, BundleManifest::Dependencies> graph;
        std::vector<std::string> variants;
        for (const auto& [name, plan] : plans_) {
            PackedBundle packed;
            packed.name = name;
            packed.directDependencies.assign(plan.direct.begin(), plan.direct.end());
            packed.allDependencies = AllDependencies(name);
            for (const auto& asset : plan.assets) packed.assets.push_back(asset.assetPath);
            graph[name] = {packed.directDependencies, packed.allDependencies};
            if (name.find('.') != std::string::npos) variants.push_back(name);
            auto entries = BuildEntries(plan);
            if (!entries) continue;
            packed.fileSize = Write(name, *entries);
            result_.bundles.push_back(std::move(packed));
        }
        std::vector<BundleFile::Entry> manifest{
            {AssetType::Manifest, BundleManifest::kAssetName, BundleManifest::ToJson(graph, variants)}};
        Write(options_.platformName, manifest);
    }

    std::optional<std::vector<BundleFile::Entry>> BuildEntries(const BundlePlan& plan) {
        std::vector<BundleFile::Entry> entries;
        for (const auto& asset : plan.assets) {
            auto bytes = FileUtility::ReadWholeFile(asset.file.string());
            if (!bytes) {
                result_.errors.push_back("cannot read " + asset.file.string());
                return std::nullopt;
            }
            const auto parent = static_cast<uint32_t>(entries.size());
            entries.push_back({asset.type, asset.assetPath, std::move(*bytes)});
            if (asset.type == AssetType::Texture) AddTextureSprites(asset, parent, entries);
            if (asset.type == AssetType::SpriteAtlas) AddAtlasSprites(asset, parent, entries);
        }
        return entries;
    }

    // A texture carries its sprites: one covering it, named like the file,
    // or the slices listed in "<file>.sprites" ([{"name", "rect", "pivot"}]).
    void AddTextureSprites(const SourceAsset& asset, uint32_t parent,
                           std::vector<BundleFile::Entry>& entries) {
        fs::path slices = asset.file;
        slices += kSlicesSuffix;
        rapidjson::Document doc;
        auto text = FileUtility::ReadWholeFile(slices.string());
        if (!text) {
            entries.push_back({AssetType::Sprite, asset.file.stem().string(), "", parent});
            return;
        }
        std::string error;
        if (!ParseJson(doc, *text, slices.string(), error) || !doc.IsArray()) {
            result_.errors.push_back("sprite slices are not a JSON array: " +
                                     (error.empty() ? slices.string() : error));
            return;
        }
        for (const auto& slice : doc.GetArray()) {
            if (!slice.IsObject() || !slice.HasMember("name") || !slice["name"].IsString()) {
                result_.errors.push_back("sprite slice without a name: " + slices.string());
                return;
            }
            entries.push_back({AssetType::Sprite, slice["name"].GetString(), SliceJson(slice), parent});
        }
    }

    // The slice as its sprite's payload: {"rect": [x, y, w, h], "pivot": [x, y]}.
    static std::string SliceJson(const rapidjson::Value& slice) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        writer.StartObject();
        for (const char* key : {"rect", "pivot"}) {
            if (!slice.HasMember(key)) continue;
            writer.Key(key);
            slice[key].Accept(writer);
        }
        writer.EndObject();
        return std::string(buffer.GetString(), buffer.GetSize());
    }

    // The image folders an atlas packs: its "packables", or by default the
    // folders named like it below a folder whose name ends in "Sprite".
    std::vector<std::string> AtlasFolders(const fs::path& atlasFile) const {
        std::vector<std::string> folders;
        rapidjson::Document doc;
        auto text = FileUtility::ReadWholeFile(atlasFile.string()).value_or("");
        if (!doc.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size()).HasParseError() &&
            doc.IsObject() && doc.HasMember("packables") && doc["packables"].IsArray()) {
            for (const auto& p : doc["packables"].GetArray())
                if (p.IsString()) {
                    std::string folder = p.GetString();
                    if (folder.starts_with(kAssetRoot)) folder.erase(0, kAssetRoot.size());
                    folders.push_back(folder);
                }
            return folders;
        }
        return DefaultAtlasFolders(atlasFile.stem().string());
    }

    // Which folders feed which atlas bundle, before any asset is placed. Sprite
    // paths name an atlas by one folder level ("Atlas/<tag>.spriteatlas"), so
    // one deeper below "Atlas/" is never found by them.
    void PlanAtlases() {
        const fs::path atlasRoot = root_ / AssetBundleConfig::STR_PATH_NAME_ATLAS;
        if (!fs::is_directory(atlasRoot)) return;
        std::vector<fs::path> atlases;
        for (auto it = fs::recursive_directory_iterator(atlasRoot); it != fs::recursive_directory_iterator();
             ++it)
            if (it->is_regular_file() && AsciiLower(it->path().extension().string()) == ".spriteatlas")
                atlases.push_back(it->path());
        std::sort(atlases.begin(), atlases.end());
        for (const auto& atlas : atlases) {
            const std::string rel = RelativeToRoot(atlas);
            const std::string bundle = AssetBundleConfig::GetAssetBundleName(std::string(kAssetRoot) + rel);
            if (atlas.parent_path() != atlasRoot)
                result_.warnings.push_back(
                    "atlas " + rel +
                    " is below a subfolder of Atlas/: sprite paths reach only "
                    "atlases directly in Atlas/, so its sprites load only by its own path");
            for (const auto& folder : AtlasFolders(atlas)) {
                auto [it, fresh] = atlasOfFolder_.emplace(folder, bundle);
                if (!fresh && it->second != bundle)
                    result_.warnings.push_back("folder " + folder +
                                               " is packed by two atlases; its images "
                                               "are referred to as in " +
                                               it->second);
            }
        }
    }

    void AddAtlasSprites(const SourceAsset& asset, uint32_t parent, std::vector<BundleFile::Entry>& entries) {
        const std::string tag = asset.file.stem().string();
        const std::vector<std::string> folders = AtlasFolders(asset.file);
        std::set<std::string> names;
        for (const auto& folder : folders) {
            if (!fs::is_directory(root_ / folder)) {
                result_.errors.push_back("atlas " + tag + ": no folder " + folder);
                continue;
            }
            std::vector<fs::path> images;
            for (const auto& e : fs::directory_iterator(root_ / folder))
                if (e.is_regular_file() &&
                    KindOf(AsciiLower(e.path().extension().string())) == AssetType::Texture)
                    images.push_back(e.path());
            std::sort(images.begin(), images.end());
            for (const auto& image : images) {
                std::string name = image.stem().string();
                if (!names.insert(name).second) {
                    result_.warnings.push_back("atlas " + tag + ": second sprite named " + name + " skipped");
                    continue;
                }
                entries.push_back({AssetType::Sprite, name,
                                   FileUtility::ReadWholeFile(image.string()).value_or(""), parent});
            }
        }
    }

    std::vector<std::string> DefaultAtlasFolders(const std::string& tag) const {
        std::vector<std::string> out;
        for (auto it = fs::recursive_directory_iterator(root_); it != fs::recursive_directory_iterator();
             ++it) {
            if (!it->is_directory() || it->path().filename() != tag) continue;
            if (it->path().parent_path().filename().string().ends_with(
                    AssetBundleConfig::STR_PATH_NAME_SPRITE))
                out.push_back(RelativeToRoot(it->path()));
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    size_t Write(const std::string& bundle, const std::vector<BundleFile::Entry>& entries) {
        auto sealed = BundleFile::Seal(entries, options_.key);
        if (!sealed) {
            result_.errors.push_back("cannot seal bundle " + bundle);
            return 0;
        }
        if (!LandsInside(staging_, bundle)) {
            result_.errors.push_back("refused to write bundle " + bundle + ": it would land outside " +
                                     options_.output.string());
            return 0;
        }
        fs::path target = staging_ / bundle;
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(sealed->data(), static_cast<std::streamsize>(sealed->size()));
        if (!out) result_.errors.push_back("cannot write " + target.string());
        return sealed->size();
    }

    // Bundle files in the output sealed with this key that this pack does not
    // make. Other files (scripts, lists) are not bundles and stay out of it.
    std::vector<std::string> OtherBundlesInOutput(const std::set<std::string>& made) const {
        std::vector<std::string> out;
        std::error_code ec;
        if (!fs::is_directory(options_.output, ec)) return out;
        for (auto it = fs::recursive_directory_iterator(options_.output, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            std::error_code status;
            if (it->symlink_status(status).type() != fs::file_type::regular) continue;
            const std::string name = RelativeGeneric(it->path(), options_.output);
            if (made.contains(name) || name == options_.platformName) continue;
            std::ifstream in(it->path(), std::ios::binary);
            std::string magic(BundleFile::kMagic.size(), '\0');
            if (!in.read(magic.data(), static_cast<std::streamsize>(magic.size())) ||
                magic != BundleFile::kMagic)
                continue;
            auto bytes = FileUtility::ReadWholeFile(it->path().string());
            if (bytes && BundleFile::Open(*bytes, options_.key)) out.push_back(name);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // Moves the staged bundles into the output, the manifest bundle last.
    void Commit() {
        std::set<std::string> made;
        for (const auto& b : result_.bundles) made.insert(b.name);
        for (const auto& name : OtherBundlesInOutput(made)) {
            result_.stale.push_back(name);
            std::error_code ec;
            if (!options_.removeStale) continue;
            fs::remove(options_.output / name, ec);
            // Emptied folders go too: a bundle of this pack may be named like one.
            for (fs::path dir = (options_.output / name).parent_path();
                 dir != options_.output && fs::is_empty(dir, ec) && !ec; dir = dir.parent_path())
                fs::remove(dir, ec);
        }
        std::vector<std::string> order(made.begin(), made.end());
        order.push_back(options_.platformName);
        for (const auto& name : order) {
            if (!LandsInside(options_.output, name)) {
                result_.errors.push_back("refused to move bundle " + name + ": it would land outside " +
                                         options_.output.string());
                return;
            }
            const fs::path target = options_.output / name;
            std::error_code ec;
            fs::create_directories(target.parent_path(), ec);
            fs::rename(staging_ / name, target, ec);
            if (ec) {
                result_.errors.push_back(
                    "cannot move bundle " + name + " into " + options_.output.string() + ": " + ec.message() +
                    (name == options_.platformName ? "" : "; the manifest bundle was left as it was"));
                return;
            }
        }
    }

    const BundlePackOptions& options_;
    fs::path root_;
    fs::path staging_;
    std::map<std::string, std::string> foldersByLowerName_;
    std::set<std::string> reportedCase_;
    std::map<std::string, BundlePlan> plans_;
    std::map<std::string, std::string> assetBundles_;   // lower-cased path below the root -> bundle
    std::map<std::string, std::string> atlasOfFolder_;  // image folder below the root -> its atlas bundle
    BundlePackResult result_;
};

}  // namespace

BundlePackResult PackBundles(const BundlePackOptions& options) {
    return Packer(options).Run();
}

namespace {

std::shared_ptr<BundleManifest> ManifestOf(const BundleFile::Content& content) {
    for (const auto& e : content.entries)
        if (e.type == AssetType::Manifest)
            return BundleManifest::Parse(e.name, std::string(content.Payload(e)));
    return nullptr;
}

}  // namespace

std::optional<BundleListing> ListBundle(const fs::path& bundle, const std::string& key,
                                        const std::string& platformName, std::string& error) {
    auto bytes = FileUtility::ReadWholeFile(bundle.string());
    if (!bytes) {
        error = "cannot read " + bundle.string();
        return std::nullopt;
    }
    auto content = BundleFile::Open(*bytes, key);
    if (!content) {
        error = bundle.string() + " is not a bundle sealed with this key (or it is damaged)";
        return std::nullopt;
    }
    BundleListing listing;
    for (const auto& e : content->entries)
        listing.items.push_back(
            {e.name, AssetTypeName(e.type), e.size, e.parent == BundleFile::kNoParent ? 0 : 1});
    if (auto manifest = ManifestOf(*content)) {
        listing.isManifest = true;
        listing.manifestPath = bundle.string();
        for (const auto& name : manifest->GetAllAssetBundles())
            listing.dependencies[name] = manifest->GetAllDependencies(name);
        return listing;
    }
    // The manifest bundle sits at the root of the bundle folder; the bundle's
    // name is its path below that root.
    for (fs::path dir = fs::absolute(bundle).parent_path(); !dir.empty(); dir = dir.parent_path()) {
        if (auto manifestBytes = FileUtility::ReadWholeFile((dir / platformName).string())) {
            if (auto manifestContent = BundleFile::Open(*manifestBytes, key))
                if (auto manifest = ManifestOf(*manifestContent)) {
                    const std::string name = fs::absolute(bundle).lexically_relative(dir).generic_string();
                    listing.manifestPath = (dir / platformName).string();
                    listing.dependencies[name] = manifest->GetAllDependencies(name);
                    break;
                }
        }
        if (dir == dir.root_path()) break;
    }
    return listing;
}

std::optional<std::string> ReadKeyFile(const std::filesystem::path& path) {
    auto text = FileUtility::ReadWholeFile(path.string());
    if (!text) return std::nullopt;
    while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) text->pop_back();
    return text;
}

}  // namespace cove::pack
