// Incremental builds against the one judge that cannot be fooled by the
// cache: a cold build of the same project, keys and options into an empty
// folder, on one thread. After every change below, the incremental build
// (on all cores) must leave byte for byte what the cold serial build makes.
// (Cold builds on several thread counts: test_threaded_parallel_build.cpp.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>

#include "tests/tools/cove_pack/pack_fixture.h"
#include "tools/cove_pack/build_cache.h"
#include "tools/cove_pack/pack_secrets.h"

namespace cove {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

using test::OutputSnapshot;
using test::SnapshotDifferences;

int64_t MtimeNs(const fs::path& file) {
    struct stat st {};
    EXPECT_EQ(0, ::stat(file.c_str(), &st));
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

void SetMtimeNs(const fs::path& file, int64_t ns) {
    const timespec times[2] = {{ns / 1000000000, ns % 1000000000}, {ns / 1000000000, ns % 1000000000}};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, file.c_str(), times, 0));
}

int64_t InAnHour() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return (static_cast<int64_t>(now.tv_sec) + 3600) * 1000000000;
}

class IncrementalBuild : public ::testing::Test {
public:  // the cases' changes reach the fixture
    void SetUp() override {
        p.WriteProjectFile();
        p.WriteSources();
        // Enough sources that the workers share them out.
        for (int i = 0; i < 120; ++i)
            p.Write("scripts/many/m" + std::to_string(i) + ".lua", "return " + std::to_string(i) + "\n");
        for (int i = 0; i < 40; ++i)
            p.Write("config/s1/t" + std::to_string(i) + ".json", "[{\"id\": " + std::to_string(i) + "}]");
        p.Write("config/comm/item.schema.json", R"({"type": "array", "items": {"type": "object"}})");
        ASSERT_TRUE(Build(p.out()).ok);
    }

    pack::BuildOptions Options(const fs::path& out, size_t threads = 0) const {
        pack::BuildOptions o;
        o.project = p.project();
        o.secretsFile = secrets;
        o.out = out;
        o.environment = environment;
        o.addresses = addresses;
        o.threads = threads;
        return o;
    }
    pack::BuildResult Build(const fs::path& out, size_t threads = 0) const {
        return pack::BuildProject(Options(out, threads));
    }
    // The incremental build, then the cold serial one it must match.
    pack::BuildResult BuildAndCompare() {
        pack::BuildResult result = Build(p.out());
        EXPECT_TRUE(result.ok) << (result.errors.empty() ? "" : result.errors.front());
        const fs::path cold = p.dir() / ("cold" + std::to_string(++colds));
        EXPECT_TRUE(Build(cold, 1).ok);
        EXPECT_EQ(Names{}, SnapshotDifferences(OutputSnapshot(p.out()), OutputSnapshot(cold)));
        return result;
    }

    test::PackProject p;
    fs::path secrets = p.secretsFile();
    std::string environment = "dev";
    std::vector<std::string> addresses;
    int colds = 0;
};

TEST_F(IncrementalBuild, EachChangeRebuildsWhatItAffectsAndMatchesAColdSerialBuild) {
    struct Case {
        const char* name;
        std::function<void(IncrementalBuild&)> change;
        Names changed;  // the sources packed anew, relative to the project; {"*"}: all
    };
    const Case cases[] = {
        {"nothing", [](IncrementalBuild&) {}, {}},
        {"a script renamed",
         [](IncrementalBuild& t) {
             fs::rename(t.p.project() / "scripts/ui/hello.lua", t.p.project() / "scripts/ui/hi.lua");
         },
         {"scripts/ui/hi.lua"}},
        {"a table deleted", [](IncrementalBuild& t) { t.p.Remove("config/s1/t3.json"); }, {}},
        {"a script added", [](IncrementalBuild& t) { t.p.Write("scripts/added.lua", "return 'new'\n"); },
         {"scripts/added.lua"}},
        {"a change of the same time but another size",
         [](IncrementalBuild& t) {
             const fs::path file = t.p.project() / "scripts/many/m5.lua";
             const int64_t before = MtimeNs(file);
             t.p.Write("scripts/many/m5.lua", "return 'five, longer'\n");
             SetMtimeNs(file, before);
         },
         {"scripts/many/m5.lua"}},
        {"a file replaced by another of the same size and time",
         [](IncrementalBuild& t) {
             const fs::path file = t.p.project() / "scripts/many/m6.lua";
             const int64_t before = MtimeNs(file);
             t.p.Write("scripts/many/m6.lua.new", "return 9\n");  // "return 6\n" has this size
             SetMtimeNs(t.p.project() / "scripts/many/m6.lua.new", before);
             fs::rename(t.p.project() / "scripts/many/m6.lua.new", file);
         },
         {"scripts/many/m6.lua"}},
        {"the key file replaced",
         [](IncrementalBuild& t) {
             t.secrets = t.p.dir() / "other-keys.json";
             std::string error;
             ASSERT_TRUE(pack::WriteSecretsFile(t.secrets, pack::PackSecrets::Generate({"0"}), error)) << error;
         },
         {"*"}},
        {"another address",
         [](IncrementalBuild& t) { t.addresses = {"content=http://127.0.0.1:9"}; }, {}},
        {"cove.json with another resource version and a second group",
         [](IncrementalBuild& t) { t.p.WriteProjectFile("7", R"(["0", "1"])"); }, {"*"}},  // the new group's files
        {"a resource changed", [](IncrementalBuild& t) { t.p.Write("resources/Texts/welcome.txt", "hi again\n"); },
         {}},
        {"a schema added to a table that passes it",
         [](IncrementalBuild& t) { t.p.Write("config/s1/t7.schema.json", R"({"type": "array"})"); }, {}},
        {"an output deleted behind the packer's back",
         [](IncrementalBuild& t) { fs::remove(t.p.ContentHotData() / "LuaScripts/many/m9.lua.bytes"); },
         {"scripts/many/m9.lua"}},
        {"an output changed behind the packer's back",
         [](IncrementalBuild& t) {
             test::WriteFileBytes(t.p.ContentHotData() / "Config/s1/t8.bytes", "tampered");
         },
         {"config/s1/t8.json"}},
        {"the shipped archive changed behind the packer's back",
         [](IncrementalBuild& t) { test::WriteFileBytes(t.p.PackageHotData() / "LuaScripts.zip", "PK"); }, {}},
        {"a folder of outputs deleted behind the packer's back",
         [](IncrementalBuild& t) { fs::remove_all(t.p.ContentHotData() / "LuaScripts/many"); },
         [] {
             Names n;
             for (int i = 0; i < 120; ++i) n.push_back("scripts/many/m" + std::to_string(i) + ".lua");
             std::sort(n.begin(), n.end());
             return n;
         }()},
        {"a stray file in the output",
         [](IncrementalBuild& t) { test::WriteFileBytes(t.p.ContentHotData() / "LuaScripts/stray.bytes", "x"); },
         {}},
        {"a folder of scripts renamed",
         [](IncrementalBuild& t) { fs::rename(t.p.project() / "scripts/many", t.p.project() / "scripts/lots"); },
         [] {
             Names n;
             for (int i = 0; i < 120; ++i) n.push_back("scripts/lots/m" + std::to_string(i) + ".lua");
             std::sort(n.begin(), n.end());
             return n;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change(*this);
        pack::BuildResult result = BuildAndCompare();
        if (c.changed == Names{"*"})
            EXPECT_EQ(result.summary.scripts + result.summary.tables, result.summary.changedSources);
        else
            EXPECT_EQ(c.changed, result.changed);
        // And a build right after it finds nothing to do.
        pack::BuildResult again = Build(p.out());
        EXPECT_TRUE(again.ok);
        EXPECT_EQ(Names{}, again.written);
        EXPECT_EQ(Names{}, again.changed);
    }
}

TEST_F(IncrementalBuild, AChangedSchemaIsCheckedAgainstTheUnchangedTable) {
    p.Write("config/comm/item.schema.json",
            R"({"type": "array", "items": {"properties": {"name": {"maxLength": 4}}}})");
    auto refused = Build(p.out());
    ASSERT_FALSE(refused.ok);
    EXPECT_EQ((Names{"config/comm/item.json: row 1 at #/name breaks the rule \"maxLength\" of "
                     "config/comm/item.schema.json (#/items/properties/name)"}),
              refused.errors);
    p.Write("config/comm/item.schema.json", R"({"type": "array"})");
    EXPECT_TRUE(BuildAndCompare().ok);
}

TEST_F(IncrementalBuild, ASourceStampedNoEarlierThanTheBuildIsReadAgainEvenWithItsStatUnchanged) {
    // A time at or after the build's clock reading could be shared by a
    // later write within the same tick, so such a stat vouches for nothing.
    const fs::path file = p.project() / "scripts/many/m1.lua";
    const int64_t future = InAnHour();
    SetMtimeNs(file, future);
    ASSERT_TRUE(Build(p.out()).ok);
    p.Write("scripts/many/m1.lua", "return 7\n");  // the size of "return 1\n"
    SetMtimeNs(file, future);
    EXPECT_EQ(Names{"scripts/many/m1.lua"}, BuildAndCompare().changed);
}

TEST_F(IncrementalBuild, AStatUnchangedSinceTheLastBuildIsNotReadAgain) {
    // Rewritten in place with bytes of the same size and its old time put
    // back: by its stat the file is as it was, and the build does not read it.
    const fs::path file = p.project() / "scripts/many/m2.lua";
    const int64_t past = MtimeNs(file) - 60'000'000'000;
    SetMtimeNs(file, past);
    ASSERT_TRUE(Build(p.out()).ok);
    std::ofstream(file, std::ios::binary | std::ios::in | std::ios::out) << "return 8\n";
    SetMtimeNs(file, past);
    auto result = Build(p.out());
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(Names{}, result.changed);
    EXPECT_EQ(Names{}, result.written);
}

TEST_F(IncrementalBuild, ADamagedStateIsReadAsNoneAndEverythingIsBuiltAgain) {
    for (const std::string& damage : {std::string("cove-pack state 3\n"), std::string("not a state"), std::string()}) {
        SCOPED_TRACE(damage);
        test::WriteFileBytes(p.out() / pack::kCacheState, damage);
        auto result = BuildAndCompare();
        EXPECT_EQ(result.summary.scripts + result.summary.tables, result.summary.changedSources);
    }
    // Cut short anywhere, a real state reads as none as well.
    const std::string whole = test::ReadFileBytes(p.out() / pack::kCacheState);
    for (size_t cut : {whole.size() / 3, whole.size() - 1}) {
        test::WriteFileBytes(p.out() / pack::kCacheState, whole.substr(0, cut));
        EXPECT_TRUE(pack::ParseCache(whole.substr(0, cut)).sources.empty());
    }
}

}  // namespace
}  // namespace cove
