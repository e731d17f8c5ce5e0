// Projects made to escape the packer: links out of (and inside) every
// project folder, the base package and the output, data nested past the
// loader's limit, names that differ only in case. Each is refused by the
// command line with one error line naming the file, exit 1, and the output
// folder and every file outside it are exactly as before.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "tests/tools/cove_pack/pack_fixture.h"
#include "tools/cove_pack/pack_files.h"

namespace cove {
namespace {

namespace fs = std::filesystem;

// Every entry below `dir`, links as their targets (never followed), files as their bytes.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
    // A map sorted by path makes two snapshots comparable with ==, whatever order the file system
    // lists entries in.
    std::map<std::string, std::string> out;
    // A missing folder gives an empty snapshot; the iterator below would throw on it.
    if (!fs::exists(fs::symlink_status(dir))) return out;
    // By default the iterator does not descend into linked folders, so a link to a folder stays a
    // single entry.
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = it->path().lexically_relative(dir).generic_string();
        const fs::file_status status = it->symlink_status();
        // Links are tested first and through symlink_status, which describes the link and not its
        // target. Since kinds and file bytes share one string, no test file may hold exactly the
        // text "folder": the restore loops would skip it.
        if (fs::is_symlink(status))
            out[rel] = "link to " + fs::read_symlink(it->path()).string();
        else if (fs::is_regular_file(status))
            out[rel] = test::ReadFileBytes(it->path());
        else
            out[rel] = "folder";
    }
    return out;
}

// Picks out the lines that begin with "error: " and passes over other output. A last line without
// a line break counts too: in "error: a\nnote\nerror: b" (22 characters) the third search finds no
// break, end becomes 22, start becomes 23 and the loop stops with two lines.
std::vector<std::string> ErrorLines(const std::string& output) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < output.size();) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(start, end - start);
        if (line.starts_with("error: ")) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Nested(2) is "[[]]". The brackets balance, so the text is well-formed JSON and depth is the only
// thing wrong with it.
std::string Nested(size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// A built project beside a folder of files it must never reach.
class HostileProject : public ::testing::Test {
protected:
    // The inputs and the outside folder must exist before the first build. That build has to
    // succeed, so that a later refusal can be put down to the planted change.
    void SetUp() override {
        p.WriteProjectFile();
        p.WriteSources();
        test::WriteFileBytes(base() / "Scenes/Boot.scene", R"({"nodes": []})");
        test::WriteFileBytes(outside() / "secret.txt", "outside secret\n");
        test::WriteFileBytes(outside() / "target.png", "an outside file the build must not replace");
        // The outside script and table are well-formed, so a build that followed a link to them
        // would not stumble over their content instead.
        test::WriteFileBytes(outside() / "evil.lua", "return 'outside script'\n");
        test::WriteFileBytes(outside() / "table.json", R"([{"id": 1}])");
        // The linked folder holds a picture, a table and a script, giving links from different
        // project folders something to pick up.
        test::WriteFileBytes(outside() / "dir/Sub/escape.png", "outside folder file");
        test::WriteFileBytes(outside() / "dir/x.json", R"([{"id": 2}])");
        test::WriteFileBytes(outside() / "dir/x.lua", "return 2\n");
        const test::CommandResult first = Build();
        ASSERT_EQ(0, first.exitCode) << first.output;
    }

    fs::path base() const { return p.dir() / "base"; }
    fs::path outside() const { return p.dir() / "outside"; }
    // Runs the real program, so exit code and printed lines are tested as a user gets them. The
    // extra text is appended as it is: it must start with a space and bring its own quotes.
    test::CommandResult Build(const std::string& extra = "") const {
        return test::RunCommand(std::string(COVE_PACK_BINARY) + " build " +
                                test::Quote(p.project().string()) + " --secrets " +
                                test::Quote(p.secretsFile().string()) + " --out " +
                                test::Quote(p.out().string()) + " --address content=http://127.0.0.1:9" +
                                " --base-package " + test::Quote(base().string()) + extra);
    }
    // Takes the link's place first and its target second, the reverse of create_symlink. The place
    // must be free, as create_symlink throws on an existing entry; cases that replace something
    // move or remove it beforehand.
    void Link(const fs::path& at, const fs::path& target) const {
        fs::create_directories(at.parent_path());
        fs::create_symlink(target, at);
    }

    test::PackProject p;
};

TEST_F(HostileProject, IsRefusedWithOneLineNamingTheFileAndNothingWritten) {
    struct Case {
        const char* name;
        // Run inside the loop, not while the table is built, so each change meets the restored
        // project.
        std::function<void()> plant;
        std::string named;  // the error line holds this
    };
    const fs::path project = p.project();
    // The lambdas hold `project` by reference and are called while it is still in scope. The cases
    // about letter case need a file system that tells Hello.lua from hello.lua; elsewhere the
    // write would replace the existing file.
    const Case cases[] = {
        {"asset link to an outside file",
         [&] { Link(project / "assets/UI/Hello/evil.png", outside() / "target.png"); },
         "assets/UI/Hello/evil.png: a link"},
        {"asset link to an outside folder", [&] { Link(project / "assets/UI/Escape", outside() / "dir"); },
         "assets/UI/Escape: a link"},
        {"resource link to /etc/passwd", [&] { Link(project / "resources/passwd.txt", "/etc/passwd"); },
         "resources/passwd.txt: a link"},
        {"resource link to an outside folder", [&] { Link(project / "resources/More", outside() / "dir"); },
         "resources/More: a link"},
        {"script link to an outside file",
         [&] { Link(project / "scripts/evil.lua", outside() / "evil.lua"); }, "scripts/evil.lua: a link"},
        {"script link to an outside folder", [&] { Link(project / "scripts/lib", outside() / "dir"); },
         "scripts/lib: a link"},
        {"table link to an outside file",
         [&] { Link(project / "config/comm/evil.json", outside() / "table.json"); },
         "config/comm/evil.json: a link"},
        {"table link to an outside folder", [&] { Link(project / "config/s2", outside() / "dir"); },
         "config/s2: a link"},
        {"scene link to an outside file",
         [&] { Link(project / "scenes/Boot.scene", outside() / "secret.txt"); }, "scenes/Boot.scene: a link"},
        {"scene link to an outside folder", [&] { Link(project / "scenes/More", outside() / "dir"); },
         "scenes/More: a link"},
        {"project file a link",
         [&] {
             // The real project file is moved, so the link leads to valid data and only its being
             // a link can be refused. The moved copy stays in the outside folder for the later
             // cases.
             fs::rename(project / "cove.json", outside() / "cove.json");
             Link(project / "cove.json", outside() / "cove.json");
         },
         "cove.json: a link"},
        {"a link that stays inside", [&] { Link(project / "scripts/alias.lua", "Main.lua"); },
         "scripts/alias.lua: a link"},
        {"base package link", [&] { Link(base() / "Resources/leak.txt", outside() / "secret.txt"); },
         "base/Resources/leak.txt: a link"},
        {"output link to an outside folder",
         [&] {
             // The built folder has to go first, since a link cannot be created over it.
             fs::remove_all(p.ContentHotData() / "LuaScripts/ui");
             Link(p.ContentHotData() / "LuaScripts/ui", outside() / "dir");
         },
         "LuaScripts/ui: a link"},
        {"prefab nested 100,000 deep", [&] { p.Write("assets/UI/Hello/Deep.prefab", Nested(100000)); },
         "UI/Hello/Deep.prefab: the data nests deeper than 512 levels"},
        {"table nested 100,000 deep", [&] { p.Write("config/comm/deep.json", "[" + Nested(100000) + "]"); },
         "config/comm/deep.json: the data nests deeper than 512 levels"},
        {"scripts differing only in case", [&] { p.Write("scripts/ui/Hello.lua", "return 1\n"); },
         "names differ only in case: scripts/ui/Hello.lua and scripts/ui/hello.lua"},
        {"script folders differing only in case", [&] { p.Write("scripts/UI/other.lua", "return 1\n"); },
         "names differ only in case: scripts/UI and scripts/ui"},
        {"tables differing only in case", [&] { p.Write("config/comm/Item.json", "[]"); },
         "names differ only in case: config/comm/Item.json and config/comm/item.json"},
        {"resources differing only in case", [&] { p.Write("resources/Texts/Welcome.txt", "w\n"); },
         "names differ only in case: resources/Texts/Welcome.txt and resources/Texts/welcome.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The project as the good build left it, then the one hostile change.
        const auto projectBefore = Snapshot(p.project());
        // Project and base are recorded before the change because they are used to undo it. Output
        // and outside folder are recorded after it, because a case may alter them itself and only
        // the build's own effect is to be measured.
        const auto baseBefore = Snapshot(base());
        c.plant();
        const auto outBefore = Snapshot(p.out());
        const auto outsideBefore = Snapshot(outside());
        const test::CommandResult run = Build();
        EXPECT_EQ(1, run.exitCode) << run.output;
        const std::vector<std::string> errors = ErrorLines(run.output);
        // An ASSERT, because errors[0] is read next. If it fails the whole test ends, as the undo
        // steps below are skipped and later cases would start from a spoiled project.
        ASSERT_EQ(1u, errors.size()) << run.output;
        EXPECT_NE(std::string::npos, errors[0].find(c.named)) << errors[0];
        // Compared with == inside EXPECT_TRUE, so a failure prints this short text and not the
        // bytes of all files in both maps.
        EXPECT_TRUE(outBefore == Snapshot(p.out())) << "the output changed";
        EXPECT_TRUE(outsideBefore == Snapshot(outside())) << "a file outside changed";
        // Undo the change; the next case starts from the good project.
        fs::remove_all(p.project());
        // remove_all deletes a link itself and not what it points to, so the outside folder
        // survives the clean-up of a planted folder link.
        fs::remove_all(base());
        // Folders come back as parents of their files, so an empty one is not restored. The
        // snapshot must hold no links: one would return as a plain file containing "link to ...".
        for (const auto& [rel, bytes] : projectBefore)
            if (bytes != "folder") test::WriteFileBytes(p.project() / rel, bytes);
        for (const auto& [rel, bytes] : baseBefore)
            if (bytes != "folder") test::WriteFileBytes(base() / rel, bytes);
        // Restoring the project does not undo a link planted in the output. The link is removed
        // and a build puts the real folder back, which the remaining cases need.
        if (fs::is_symlink(fs::symlink_status(p.ContentHotData() / "LuaScripts/ui"))) {
            fs::remove(p.ContentHotData() / "LuaScripts/ui");
            const test::CommandResult rebuilt = Build();
            ASSERT_EQ(0, rebuilt.exitCode) << rebuilt.output;
        }
    }
    // The snapshots cover only the refused builds. This compares with the text written in SetUp,
    // so it also covers the planting, the clean-up and the rebuild.
    EXPECT_EQ("outside secret\n", test::ReadFileBytes(outside() / "secret.txt"));
}

// The bundle step alone: links in its source or its output, and deep data.
TEST(HostileBundleSource, IsRefusedWithOneLineNamingTheFileAndNothingWritten) {
    struct Case {
        const char* name;
        // The folders are passed in, not captured, because each case gets its own temporary
        // directory that does not exist yet when the table is built.
        std::function<void(const fs::path& src, const fs::path& out, const fs::path& outside)> plant;
        std::string named;
        std::string extra = "";  // more arguments
    };
    const Case cases[] = {
        {"asset link to an outside file",
         [](auto& src, auto&, auto& outside) {
             // The UI/Main folder is already there, as the loop writes the good sources before it
             // calls plant.
             fs::create_symlink(outside / "target.png", src / "Assets/ResPackage/UI/Main/evil.png");
         },
         "UI/Main/evil.png: a link"},
        {"asset link to an outside folder",
         [](auto& src, auto&, auto& outside) {
             fs::create_symlink(outside, src / "Assets/ResPackage/UI/Escape");
         },
         "UI/Escape: a link"},
        {"output link to an outside folder",
         [](auto&, auto& out, auto& outside) { fs::create_symlink(outside, out / "ui"); }, "out/ui: a link"},
        {"prefab nested 100,000 deep",
         [](auto& src, auto&, auto&) {
             test::WriteFileBytes(src / "Assets/ResPackage/UI/Main/Deep.prefab", Nested(100000));
         },
         "UI/Main/Deep.prefab: the data nests deeper than 512 levels"},
        {"prefab nested 50,000 deep, no template check",
         [](auto& src, auto&, auto&) {
             // The depth limit must hold without the template check too, so it cannot depend on
             // that step being run.
             test::WriteFileBytes(src / "Assets/ResPackage/UI/Main/Deep.prefab", Nested(50000));
         },
         "UI/Main/Deep.prefab: the data nests deeper than 512 levels", " --no-template-check"},
        {"sprite slices nested 100,000 deep",
         [](auto& src, auto&, auto&) {
             // Written beside the Bg.png the loop creates, so the slices belong to a picture that
             // exists.
             test::WriteFileBytes(src / "Assets/ResPackage/UI/Main/Bg.png.sprites", Nested(100000));
         },
         "Bg.png.sprites: the data nests deeper than 512 levels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory per case, removing the need for undo steps like those of the project
        // test.
        test::TempDir dir;
        const fs::path src = dir / "src", out = dir / "out", outside = dir / "outside";
        // A small good source: one picture, one prefab and the key file. The planted change is
        // then the one thing to refuse.
        test::WriteFileBytes(src / "Assets/ResPackage/UI/Main/Bg.png", "png-bytes");
        test::WriteFileBytes(src / "Assets/ResPackage/UI/Main/View.prefab", R"({"root": {"name": "View"}})");
        test::WriteFileBytes(dir / "bundle.key", "bundle-key\n");
        test::WriteFileBytes(outside / "target.png", "outside file");
        // The output folder must exist before plant runs, since one case puts a link in it.
        fs::create_directories(out);
        c.plant(src, out, outside);
        // Taken after planting, so the planted link counts as part of the starting state. In the
        // other cases the output is empty, and equal snapshots mean that nothing at all was
        // written.
        const auto outBefore = Snapshot(out);
        const auto outsideBefore = Snapshot(outside);
        // Source and output are positional. The extra arguments go last, unquoted, and so carry
        // their own leading space.
        const test::CommandResult run =
            test::RunCommand(std::string(COVE_PACK_BINARY) + " bundles " + test::Quote(src.string()) + " " +
                             test::Quote(out.string()) + " --key-file " +
                             test::Quote((dir / "bundle.key").string()) + c.extra);
        EXPECT_EQ(1, run.exitCode) << run.output;
        const std::vector<std::string> errors = ErrorLines(run.output);
        // A second error line for the same cause would fail here as well as a missing one.
        ASSERT_EQ(1u, errors.size()) << run.output;
        EXPECT_NE(std::string::npos, errors[0].find(c.named)) << errors[0];
        EXPECT_TRUE(outBefore == Snapshot(out)) << "the output changed";
        EXPECT_TRUE(outsideBefore == Snapshot(outside)) << "a file outside changed";
    }
}

// The last guard before a write: the target must provably land inside the root.
TEST(OutputPaths, LandInsideTheRootOrAreRefused) {
    test::TempDir dir;
    const fs::path root = dir / "out";
    fs::create_directories(root / "content");
    // Its name begins with that of the root, so a comparison of bare text prefixes would take
    // out-other for a path inside out. The "../out-other/a.txt" case tells the two apart.
    fs::create_directories(dir / "out-other");
    fs::create_directories(dir / "elsewhere");
    // Two links inside the root, one leading out and one leading back in: the answer must depend
    // on where a link ends, not on there being one.
    fs::create_symlink(dir / "elsewhere", root / "content/linked");
    fs::create_symlink(root / "content", root / "inner");
    // Each path is paired with the expected answer. An absolute path needs its own case because
    // joining it to the root with / drops the root: root / "/etc/passwd" is just "/etc/passwd".
    const std::pair<const char*, bool> cases[] = {
        {"a.txt", true},
        {"content/1.0.0/0/Android/vcom.bytes", true},  // folders not made yet
        {"", false},
        {"/etc/passwd", false},
        {"../out-other/a.txt", false},
        {"content/../a.txt", false},  // a ".." name even where it stays inside
        {"content/./a.txt", false},
        {"content//a.txt", false},
        {"content/linked/a.txt", false},  // a link on the way leads outside
        {"inner/a.txt", true},            // ... and one that stays inside is no escape
    };
    // The path is printed on failure; a blank message means the empty path.
    for (const auto& [rel, inside] : cases) EXPECT_EQ(inside, pack::LandsInside(root, rel)) << rel;
}

}  // namespace
}  // namespace cove
