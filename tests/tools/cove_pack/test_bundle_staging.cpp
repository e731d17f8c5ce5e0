#include <gtest/gtest.h>

#include <map>

#include "assets/bundle_file.h"
#include "tests/tools/cove_pack/pack_fixture.h"
#include "tools/cove_pack/bundle_packer.h"
#include "tools/cove_pack/template_check.h"

namespace cove {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

constexpr const char* kKey = "bundle-key-of-the-packer-tests";
constexpr const char* kGoodTemplate =
    R"({"root": {"name": "View", "components": [{"type": "Text", "fields": {"text": "Hi"}}]}})";

// A ResPackage tree and a bundle output folder in one temporary folder.
class PackerTree {
public:
    void Add(const std::string& rel, const std::string& content) {
        fs::create_directories((root() / rel).parent_path());
        test::WriteFileBytes(root() / rel, content);
    }
    void Remove(const std::string& rel) { fs::remove_all(root() / rel); }
    pack::BundlePackResult Pack(bool removeStale = false, const std::string& key = kKey) {
        pack::BundlePackOptions options;
        options.assetRoot = root();
        options.output = out();
        options.key = key;
        options.checkTemplate = pack::CheckTemplateWithSceneLoader;
        options.removeStale = removeStale;
        return pack::PackBundles(options);
    }
    fs::path root() const { return dir_ / "ResPackage"; }
    fs::path out() const { return dir_ / "HotData" / "Android"; }
    // Every file of the output folder's parent (staging folders included).
    std::map<std::string, std::string> Snapshot() const {
        std::map<std::string, std::string> files;
        if (!fs::exists(dir_ / "HotData")) return files;
        for (auto& e : fs::recursive_directory_iterator(dir_ / "HotData"))
            if (e.is_regular_file())
                files[e.path().lexically_relative(dir_ / "HotData").generic_string()] =
                    test::ReadFileBytes(e.path());
        return files;
    }

private:
    test::TempDir dir_;
};

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

TEST(BundleStaging, NameCollisionsFailBeforeAnythingIsWritten) {
    struct Case {
        std::vector<std::string> files;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{"UI/a.txt", "UI/Main/b.txt"}, "bundle ui is also the folder of bundle ui/main"},
        {{"Atlas/Common.png", "Atlas/Common/Icons.spriteatlas"},
         "bundle atlas/common is also the folder of bundle atlas/common/icons"},
        {{"UI/Main/a.txt", "ui/main/b.txt"}, "folders differ only in case: UI and ui"},
        {{"UI/Main/a.txt", "UI/main/b.txt"}, "folders differ only in case: UI/Main and UI/main"},
        {{"Android/a.txt"}, "bundle android has the name of the manifest bundle"},
    };
    for (const auto& c : cases) {
        PackerTree tree;
        for (const auto& f : c.files) tree.Add(f, "x");
        auto result = tree.Pack();
        EXPECT_FALSE(result.ok);
        EXPECT_NE(std::string::npos, Joined(result.errors).find(c.error)) << Joined(result.errors);
        EXPECT_TRUE(tree.Snapshot().empty()) << c.error;
    }
}

TEST(BundleStaging, AFailedPackLeavesThePreviousOutputAsItWas) {
    PackerTree tree;
    tree.Add("UI/Main/View.prefab", kGoodTemplate);
    tree.Add("UI/Common/a.txt", "a");
    ASSERT_TRUE(tree.Pack().ok);
    auto before = tree.Snapshot();
    ASSERT_TRUE(before.contains("Android/Android"));

    tree.Add("UI/Common/a.txt", "changed");
    tree.Add("UI/Broken/Bad.prefab",
             R"({"root": {"name": "Bad", "components": [{"type": "NoSuchComponent"}]}})");
    auto result = tree.Pack();
    EXPECT_FALSE(result.ok);
    EXPECT_NE(std::string::npos, Joined(result.errors).find("unknown component type"))
        << Joined(result.errors);
    EXPECT_EQ(before, tree.Snapshot()) << "no bundle replaced, no staging folder left";
}

TEST(BundleStaging, TemplatesAreLoadedWithTheSceneLoader) {
    struct Case {
        std::string json;
        std::string error;  // empty: packs
    };
    const std::vector<Case> cases = {
        {kGoodTemplate, ""},
        {R"({"root": {"name": "V", "components": [{"type": "Text", "fields": {"nope": 1}}]}})", "nope"},
        {R"({"root": {"name": "V", "components": [{"type": "Button", "fields": {"targetGraphic": {"ref": "gone"}}}]}})",
         "gone"},
        {R"({"root": {"name": "V", "components": [{"type": "Text", "fields": {"fontSize": "big"}}]}})",
         "fontSize"},
    };
    for (const auto& c : cases) {
        PackerTree tree;
        tree.Add("UI/Main/View.prefab", c.json);
        auto result = tree.Pack();
        EXPECT_EQ(c.error.empty(), result.ok) << c.json;
        if (!c.error.empty()) {
            ASSERT_EQ(1u, result.errors.size());
            EXPECT_TRUE(result.errors[0].starts_with("template does not load: UI/Main/View.prefab: "))
                << result.errors[0];
            EXPECT_NE(std::string::npos, result.errors[0].find(c.error)) << result.errors[0];
        }
    }
}

TEST(BundleStaging, StaleBundlesAreReportedAndRemovedOnRequest) {
    PackerTree tree;
    tree.Add("UI/Main/a.txt", "a");
    tree.Add("UI/Old/b.txt", "b");
    ASSERT_TRUE(tree.Pack().ok);
    test::WriteFileBytes(tree.out() / "vcom.bytes", "not a bundle");
    tree.Remove("UI/Old");

    auto kept = tree.Pack();
    ASSERT_TRUE(kept.ok);
    EXPECT_EQ(Names{"ui/old"}, kept.stale);
    EXPECT_TRUE(fs::exists(tree.out() / "ui/old"));

    auto removed = tree.Pack(true);
    ASSERT_TRUE(removed.ok);
    EXPECT_EQ(Names{"ui/old"}, removed.stale);
    EXPECT_TRUE(fs::exists(tree.out() / "vcom.bytes"));
    EXPECT_FALSE(fs::exists(tree.out() / "ui/old"));
    EXPECT_TRUE(fs::exists(tree.out() / "ui/main"));
    EXPECT_EQ(Names{}, tree.Pack().stale);
}

TEST(BundleStaging, ABundleMayTakeTheNameOfARemovedFolder) {
    PackerTree tree;
    tree.Add("UI/Main/a.txt", "a");
    ASSERT_TRUE(tree.Pack().ok);
    tree.Remove("UI/Main");
    tree.Add("UI/b.txt", "b");
    auto kept = tree.Pack();
    EXPECT_FALSE(kept.ok) << "the stale ui/main still holds the folder ui";
    EXPECT_NE(std::string::npos, Joined(kept.errors).find("cannot move bundle ui into"))
        << Joined(kept.errors);
    auto removed = tree.Pack(true);
    ASSERT_TRUE(removed.ok) << Joined(removed.errors);
    EXPECT_EQ(Names{"ui/main"}, removed.stale);
    EXPECT_TRUE(fs::is_regular_file(tree.out() / "ui"));
}

TEST(BundleStaging, AnEmptyKeyIsAWarning) {
    PackerTree tree;
    tree.Add("UI/Main/a.txt", "a");
    auto result = tree.Pack(false, "");
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(Names{"the bundle key is empty: anyone can open these bundles"}, result.warnings);

    test::WriteFileBytes(tree.root().parent_path() / "empty.key", "\n");
    auto cli = test::RunCommand(std::string(COVE_PACK_BINARY) + " bundles " +
                                test::Quote(tree.root().parent_path().string()) + " " +
                                test::Quote((tree.root().parent_path() / "cli").string()) + " --key-file " +
                                test::Quote((tree.root().parent_path() / "empty.key").string()));
    EXPECT_NE(std::string::npos, cli.output.find("warning: the key file")) << cli.output;
}

TEST(BundleStaging, FontsAreAnAssetKind) {
    PackerTree tree;
    tree.Add("Fonts/Main/Sans.ttf", "ttf-bytes");
    tree.Add("Fonts/Main/Serif.otf", "otf-bytes");
    ASSERT_TRUE(tree.Pack().ok);
    auto content = BundleFile::Open(test::ReadFileBytes(tree.out() / "fonts/main"), kKey);
    ASSERT_TRUE(content);
    ASSERT_EQ(2u, content->entries.size());
    EXPECT_EQ(AssetType::Font, content->entries[0].type);
    EXPECT_EQ("ttf-bytes", content->Payload(content->entries[0]));
    EXPECT_EQ(AssetType::Font, content->entries[1].type);
}

TEST(BundleListing, NamesKindsSizesAndDependencies) {
    PackerTree tree;
    tree.Add("UI/Common/Bg.png", "png-bytes");
    tree.Add(
        "UI/Main/View.prefab",
        R"({"root": {"name": "View", "components": [{"type": "Image", "fields": {"spritePath": "UI/Common/Bg.png"}}]}})");
    ASSERT_TRUE(tree.Pack().ok);
    std::string error;
    auto listing = pack::ListBundle(tree.out() / "ui/main", kKey, "Android", error);
    ASSERT_TRUE(listing) << error;
    ASSERT_EQ(1u, listing->items.size());
    EXPECT_EQ("Assets/ResPackage/UI/Main/View.prefab", listing->items[0].name);
    EXPECT_EQ("Template", listing->items[0].kind);
    EXPECT_EQ(fs::file_size(tree.root() / "UI/Main/View.prefab"), listing->items[0].size);
    EXPECT_EQ((Names{"ui/common"}), listing->dependencies.at("ui/main"));

    auto common = pack::ListBundle(tree.out() / "ui/common", kKey, "Android", error);
    ASSERT_TRUE(common);
    EXPECT_EQ("Texture", common->items[0].kind);
    EXPECT_EQ("Sprite", common->items[1].kind);
    EXPECT_EQ(1, common->items[1].depth);

    auto manifest = pack::ListBundle(tree.out() / "Android", kKey, "Android", error);
    ASSERT_TRUE(manifest);
    EXPECT_TRUE(manifest->isManifest);
    EXPECT_EQ(2u, manifest->dependencies.size());

    EXPECT_FALSE(pack::ListBundle(tree.out() / "ui/main", "another key", "Android", error));
    EXPECT_NE(std::string::npos, error.find("not a bundle sealed with this key"));

    test::WriteFileBytes(tree.root().parent_path() / "k", kKey);
    auto cli = test::RunCommand(std::string(COVE_PACK_BINARY) + " list " +
                                test::Quote((tree.out() / "ui/main").string()) + " --key-file " +
                                test::Quote((tree.root().parent_path() / "k").string()));
    EXPECT_EQ(0, cli.exitCode);
    EXPECT_NE(std::string::npos, cli.output.find("Assets/ResPackage/UI/Main/View.prefab\tTemplate\t"))
        << cli.output;
    EXPECT_NE(std::string::npos, cli.output.find("ui/main depends on: ui/common")) << cli.output;
}

}  // namespace
}  // namespace cove
