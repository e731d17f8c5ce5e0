#include <gtest/gtest.h>

#include "tests/tools/cove_pack/pack_fixture.h"
#include "tools/cove_pack/content_inspect.h"
#include "tools/cove_pack/zip_writer.h"

namespace cove {
namespace {

namespace fs = std::filesystem;

std::vector<pack::ZipEntry> SampleEntries() {
    return {pack::MakeZipEntry("a/text.txt", std::string(4000, 'x') + "end"),
            pack::MakeZipEntry("a/empty.txt", ""),
            pack::MakeZipEntry("b/noise.bin", std::string("\x01\x9f\x33\xc4\x00\x7e", 6))};
}

TEST(ZipWriter, PythonReadsWhatItWrites) {
    test::TempDir dir;
    auto zip = pack::WriteZip(SampleEntries());
    ASSERT_TRUE(zip);
    test::WriteFileBytes(dir / "t.zip", *zip);
    auto view = test::PythonUnzip(dir / "t.zip", dir / "x");
    EXPECT_EQ((std::vector<std::string>{"a/text.txt", "a/empty.txt", "b/noise.bin"}), view.names);
    EXPECT_EQ(std::string(4000, 'x') + "end", test::ReadFileBytes(dir / "x/a/text.txt"));
    EXPECT_EQ("", test::ReadFileBytes(dir / "x/a/empty.txt"));
    EXPECT_EQ(std::string("\x01\x9f\x33\xc4\x00\x7e", 6), test::ReadFileBytes(dir / "x/b/noise.bin"));
    // Text that deflates is stored deflated, the rest as it is.
    EXPECT_EQ(8, SampleEntries()[0].method);
    EXPECT_EQ(0, SampleEntries()[2].method);
    EXPECT_EQ(zip, pack::WriteZip(SampleEntries())) << "the same entries give the same bytes";
}

TEST(ZipWriter, ReadsBackStoredEntriesForReuse) {
    test::TempDir dir;
    test::WriteFileBytes(dir / "t.zip", *pack::WriteZip(SampleEntries()));
    auto entries = pack::ReadZipEntries(dir / "t.zip");
    ASSERT_TRUE(entries);
    ASSERT_EQ(3u, entries->size());
    const auto& text = entries->at("a/text.txt");
    EXPECT_EQ(SampleEntries()[0].compressed, text.compressed);
    EXPECT_EQ(SampleEntries()[0].crc, text.crc);
    EXPECT_EQ(4003u, text.size);
    auto contents = pack::ReadZipContents(dir / "t.zip");
    ASSERT_TRUE(contents);
    EXPECT_EQ(std::string(4000, 'x') + "end", contents->at("a/text.txt"));
}

// Cut short or damaged at every place, an archive reads as none or as some
// entries, never beyond its bytes (the sanitizer run checks the reads).
TEST(ZipWriter, DamagedArchivesReadAsNoneOrWithinTheirBytes) {
    test::TempDir dir;
    const std::string zip = *pack::WriteZip(SampleEntries());
    for (size_t cut = 0; cut < zip.size(); cut += 7) {
        test::WriteFileBytes(dir / "cut.zip", zip.substr(0, cut));
        auto entries = pack::ReadZipEntries(dir / "cut.zip");
        if (!entries) continue;
        for (const auto& [name, e] : *entries) EXPECT_LE(e.compressed.size(), zip.size());
    }
    for (size_t at = 0; at < zip.size(); at += 3) {
        std::string damaged = zip;
        damaged[at] = static_cast<char>(damaged[at] ^ 0xff);
        test::WriteFileBytes(dir / "bad.zip", damaged);
        auto entries = pack::ReadZipEntries(dir / "bad.zip");
        if (!entries) continue;
        for (const auto& [name, e] : *entries) EXPECT_LE(e.compressed.size(), zip.size());
    }
}

TEST(ZipWriter, VerifyReportsArchiveEntriesThatLeaveTheFolder) {
    test::PackProject p;
    p.WriteProjectFile();
    p.WriteSources();
    ASSERT_TRUE(p.Build().ok);
    auto zip = pack::WriteZip({pack::MakeZipEntry("../outside.lua.bytes", "x"),
                               pack::MakeZipEntry("LuaScripts/Main.lua.bytes", "y")});
    test::WriteFileBytes(p.PackageHotData() / "LuaScripts.zip", *zip);
    auto report = pack::VerifyOutput(p.PackageHotData(), p.secrets());
    ASSERT_FALSE(report.ok());
    bool leaves = false, digest = false;
    for (const auto& problem : report.problems) {
        leaves = leaves || problem.find("entry ../outside.lua.bytes leaves the folder") != std::string::npos;
        digest = digest || problem.find("lists LuaScripts/Main.lua.bytes with digest") != std::string::npos;
    }
    EXPECT_TRUE(leaves);
    EXPECT_TRUE(digest);
}

}  // namespace
}  // namespace cove
