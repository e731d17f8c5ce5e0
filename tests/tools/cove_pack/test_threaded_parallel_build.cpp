// The build spreads listing, stat calls, reading, checking, encrypting,
// digesting, deflating and writing over the cores; none of that may show in
// the output. Builds on one thread and on several give the same bytes, cold
// and after a change (and ThreadSanitizer watches the workers).
#include <gtest/gtest.h>

#include <map>

#include "tests/tools/cove_pack/pack_fixture.h"
#include "tools/cove_pack/build_cache.h"

namespace cove {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

using test::OutputSnapshot;
using test::SnapshotDifferences;

class ParallelBuild : public ::testing::Test {
protected:
    void SetUp() override {
        p.WriteProjectFile("1", R"(["0", "1"])");
        p.WriteSources();
        // Enough of each kind that every stage shares its work out.
        for (int i = 0; i < 300; ++i)
            p.Write("scripts/m" + std::to_string(i % 7) + "/s" + std::to_string(i) + ".lua",
                    "local t = {" + std::to_string(i) + "}\nreturn t\n");
        for (int i = 0; i < 60; ++i)
            p.Write("config/s1/t" + std::to_string(i) + ".json",
                    "[{\"id\": " + std::to_string(i) + ", \"name\": \"row\"}]");
        p.Write("config/s1/t5.schema.json", R"({"type": "array", "items": {"type": "object"}})");
    }
    pack::BuildResult Build(const fs::path& out, size_t threads) const {
        pack::BuildOptions o;
        o.project = p.project();
        o.secretsFile = p.secretsFile();
        o.out = out;
        o.threads = threads;
        return pack::BuildProject(o);
    }
    test::PackProject p;
};

TEST_F(ParallelBuild, ColdBuildsOnAllCoresAndOnOneGiveTheSameBytes) {
    ASSERT_TRUE(Build(p.dir() / "serial", 1).ok);
    for (size_t threads : {0u, 3u, 16u}) {
        SCOPED_TRACE(threads);
        const fs::path out = p.dir() / ("threads" + std::to_string(threads));
        ASSERT_TRUE(Build(out, threads).ok);
        EXPECT_EQ(Names{}, SnapshotDifferences(OutputSnapshot(p.dir() / "serial"), OutputSnapshot(out)));
    }
}

TEST_F(ParallelBuild, AnIncrementalBuildOnAllCoresMatchesAColdOneOnOne) {
    ASSERT_TRUE(Build(p.out(), 0).ok);
    p.Write("scripts/m3/s10.lua", "return 'changed'\n");
    p.Remove("scripts/m4/s11.lua");
    p.Write("config/s1/t5.json", R"([{"id": 5, "name": "changed"}])");
    auto result = Build(p.out(), 0);
    ASSERT_TRUE(result.ok) << (result.errors.empty() ? "" : result.errors.front());
    EXPECT_EQ((Names{"scripts/m3/s10.lua", "config/s1/t5.json"}), result.changed);
    ASSERT_TRUE(Build(p.dir() / "cold", 1).ok);
    EXPECT_EQ(Names{}, SnapshotDifferences(OutputSnapshot(p.out()), OutputSnapshot(p.dir() / "cold")));
}

TEST_F(ParallelBuild, ErrorsComeInPathOrderWhateverTheThreads) {
    p.Write("scripts/m1/bad_a.lua", "return (");
    p.Write("scripts/m6/bad_b.lua", "local = 1");
    p.Write("config/s1/t9.json", "[{\"id\": 1}, {\"id\": 1}]");
    const auto serial = Build(p.dir() / "serial", 1);
    const auto parallel = Build(p.dir() / "parallel", 0);
    ASSERT_FALSE(serial.ok);
    EXPECT_EQ(3u, serial.errors.size());
    EXPECT_EQ(serial.errors, parallel.errors);
    EXPECT_FALSE(fs::exists(p.dir() / "parallel" / "content"));
}

}  // namespace
}  // namespace cove
