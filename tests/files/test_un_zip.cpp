#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/task.h"
#include "files/file_utility.h"
#include "files/un_zip.h"
#include "tests/support/test_support.h"

namespace cove {
namespace {
namespace fs = std::filesystem;

struct ZipEntry {
    std::string name;
    std::string data;  // ignored for a directory (a name ending in "/")
    bool deflate = false;
};

// Writes the entries with libzip (stored unless asked) and returns the bytes.
std::string MakeZip(const test::TempDir& dir, const std::vector<ZipEntry>& entries) {
    const std::string file = (dir / "archive.zip").string();
    int error = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(nullptr, z);
    for (const ZipEntry& e : entries) {
        zip_int64_t index;
        if (!e.name.empty() && e.name.back() == '/') {
            index = zip_dir_add(z, e.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            zip_source_t* src = zip_source_buffer(z, e.data.data(), e.data.size(), 0);
            index = zip_file_add(z, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
            if (index >= 0) zip_set_file_compression(z, index, e.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 9);
        }
        EXPECT_GE(index, 0) << e.name << ": " << zip_strerror(z);
    }
    EXPECT_EQ(0, zip_close(z)) << zip_strerror(z);
    std::string bytes = test::ReadFileBytes(file);
    fs::remove(file);
    return bytes;
}

// An archive with no entries: only the end-of-central-directory record.
const std::string kEmptyZip = std::string("PK\x05\x06", 4) + std::string(18, '\0');

struct Call {
    int state;
    int64_t progress;
    std::optional<std::string> name;
    bool operator==(const Call&) const = default;
};

void PrintTo(const Call& c, std::ostream* os) {
    *os << "(" << c.state << ", " << c.progress << ", " << (c.name ? *c.name : "none") << ")";
}

// Runs UnZip on a hand-stepped scheduler, recording every callback.
class UnZipRun {
public:
    UnZipRun(std::string bytes, std::string target) {
        id_ = scheduler_.Start(
            FileUtility::UnZip(std::move(bytes), std::move(target),
                               [this](int s, int64_t p, const std::optional<std::string>& n) {
                                   calls.push_back({s, p, n});
                               }));
    }
    void Frame() {
        clock_.frame += 1;
        clock_.time += 1.0 / 60;
        clock_.realtime = clock_.time;
        scheduler_.Tick(clock_);
    }
    bool Running() const { return scheduler_.IsRunning(id_); }
    // Frames stepped until the task ended (bounded so a stuck task fails).
    int RunToEnd() {
        int frames = 0;
        while (Running() && frames < 10000) {
            Frame();
            ++frames;
        }
        return frames;
    }

    std::vector<Call> calls;

private:
    TaskScheduler scheduler_;
    FrameClock clock_;
    TaskScheduler::TaskId id_ = 0;
};

const Call kDone{1, 100, std::nullopt};
const Call kFailed{-1, 100, std::nullopt};

class UnZipTest : public ::testing::Test {
protected:
    void TearDown() override { FileUtility::SetUnZipOutputBudget(0); }
    std::string Target() const { return (dir / "out").string(); }
    test::TempDir dir;
    test::ConsoleCapture console;
};

TEST_F(UnZipTest, ReportsTheFileThenTheEndOverTwoFrames) {
    const std::string data(100, 'x');
    const std::string zip = MakeZip(dir, {{"dir/", ""}, {"dir/a.txt", data}});
    UnZipRun run(zip, Target());
    const int64_t progress = 100 * 100 / static_cast<int64_t>(zip.size());
    EXPECT_EQ((std::vector<Call>{{0, progress, "dir/a.txt"}}), run.calls);
    EXPECT_TRUE(run.Running());
    run.Frame();
    EXPECT_EQ((std::vector<Call>{{0, progress, "dir/a.txt"}, kDone}), run.calls);
    EXPECT_FALSE(run.Running());
    EXPECT_EQ(data, test::ReadFileBytes(dir / "out/dir/a.txt"));
    EXPECT_TRUE(console.Messages().empty());
}

TEST_F(UnZipTest, TakesOneFramePerFileAndNoneForDirectories) {
    const std::vector<ZipEntry> entries = {{"a.txt", "aaaa"},         {"empty/", ""},    {"\\res\\", ""},
                                           {"res/b.txt", "bb", true}, {"c/d/e.txt", ""}, {"z/", ""}};
    const std::string zip = MakeZip(dir, entries);
    UnZipRun run(zip, Target());
    ASSERT_EQ(1u, run.calls.size());
    run.Frame();
    ASSERT_EQ(2u, run.calls.size());
    EXPECT_EQ(2, run.RunToEnd()) << "three files end on the third frame after the start";
    const int64_t size = static_cast<int64_t>(zip.size());
    EXPECT_EQ(
        (std::vector<Call>{
            {0, 400 / size, "a.txt"}, {0, 600 / size, "res/b.txt"}, {0, 600 / size, "c/d/e.txt"}, kDone}),
        run.calls);
    EXPECT_EQ("bb", test::ReadFileBytes(dir / "out/res/b.txt"));
    EXPECT_TRUE(fs::is_directory(dir / "out/empty"));
    EXPECT_TRUE(fs::is_directory(dir / "out/z"));
    EXPECT_EQ(0u, fs::file_size(dir / "out/c/d/e.txt"));
}

TEST_F(UnZipTest, ProgressCountsUnpackedBytesAndMayPassAHundred) {
    const std::string zip = MakeZip(dir, {{"zeros.bin", std::string(20000, '\0'), true}});
    UnZipRun run(zip, Target());
    ASSERT_EQ(1u, run.calls.size());
    EXPECT_EQ(20000 * 100 / static_cast<int64_t>(zip.size()), run.calls[0].progress);
    EXPECT_GT(run.calls[0].progress, 100);
}

// Archives as other zip writers lay them out, written byte by byte: entries
// streamed with their sizes in a data descriptor after the data (with and
// without the descriptor's signature), extra fields that differ between the
// local and the central header, and an archive comment.
struct RawEntry {
    std::string name;
    std::string data;
    bool deflate = false;
    int descriptor = 0;  // 0 none, 1 with its signature, 2 without
    std::string localExtra;
    std::string centralExtra;
};

std::string Le16(uint32_t v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
std::string Le32(uint32_t v) {
    return Le16(v & 0xFFFF) + Le16(v >> 16);
}

std::string RawDeflate(const std::string& data) {
    z_stream z{};
    EXPECT_EQ(Z_OK, deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY));
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(Z_STREAM_END, deflate(&z, Z_FINISH));
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string RawZip(const std::vector<RawEntry>& entries, const std::string& comment) {
    std::string out, central;
    for (const RawEntry& e : entries) {
        const std::string packed = e.deflate ? RawDeflate(e.data) : e.data;
        const auto crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
        const auto offset = static_cast<uint32_t>(out.size());
        const uint32_t flags = e.descriptor ? 8 : 0, method = e.deflate ? 8 : 0;
        const std::string sizes = Le32(crc) + Le32(static_cast<uint32_t>(packed.size())) +
                                  Le32(static_cast<uint32_t>(e.data.size()));
        const std::string common = Le16(20) + Le16(flags) + Le16(method) + Le16(0) + Le16(0x21);
        out += std::string("PK\3\4", 4) + common + (e.descriptor ? std::string(12, '\0') : sizes) +
               Le16(static_cast<uint32_t>(e.name.size())) + Le16(static_cast<uint32_t>(e.localExtra.size())) +
               e.name + e.localExtra + packed;
        if (e.descriptor) out += (e.descriptor == 1 ? std::string("PK\7\10", 4) : std::string()) + sizes;
        central += std::string("PK\1\2", 4) + Le16(0x031E) + common + sizes +
                   Le16(static_cast<uint32_t>(e.name.size())) + Le16(static_cast<uint32_t>(e.centralExtra.size())) +
                   Le16(0) + Le16(0) + Le16(0) + Le32(0) + Le32(offset) + e.name + e.centralExtra;
    }
    const auto count = static_cast<uint32_t>(entries.size());
    return out + central + std::string("PK\5\6", 4) + Le16(0) + Le16(0) + Le16(count) + Le16(count) +
           Le32(static_cast<uint32_t>(central.size())) + Le32(static_cast<uint32_t>(out.size())) +
           Le16(static_cast<uint32_t>(comment.size())) + comment;
}

TEST_F(UnZipTest, ArchivesOfOtherWritersUnpack) {
    // A time stamp and an owner field, longer in the local header than in the central one.
    const std::string localExtra = Le16(0x5455) + Le16(9) + "\3" + Le32(1700000000) + Le32(1700000000) +
                                   Le16(0x7875) + Le16(11) + "\1\4" + Le32(1000) + "\4" + Le32(1000);
    const std::string centralExtra = Le16(0x5455) + Le16(5) + "\3" + Le32(1700000000) + Le16(0x7875) + Le16(0);
    const std::string text(3000, 't'), bytes("\x00\x01\x02\xFF binary", 11);
    const std::vector<RawEntry> entries = {
        {"dir/", "", false, 0, localExtra, centralExtra},
        {"dir/streamed.txt", text, true, 1, "", ""},
        {"dir/no-signature.txt", "streamed without the descriptor's signature", true, 2, "", ""},
        {"dir/sub/stored.bin", bytes, false, 0, localExtra, centralExtra},
    };
    const std::string zip = RawZip(entries, "made elsewhere");
    UnZipRun run(zip, Target());
    run.RunToEnd();
    ASSERT_EQ(4u, run.calls.size()) << console.Messages().size();
    int64_t now = 0;
    for (size_t i = 1; i < entries.size(); ++i) {
        now += static_cast<int64_t>(entries[i].data.size());
        EXPECT_EQ((Call{0, now * 100 / static_cast<int64_t>(zip.size()), entries[i].name}), run.calls[i - 1]);
        EXPECT_EQ(entries[i].data, test::ReadFileBytes(dir / "out" / entries[i].name)) << entries[i].name;
    }
    EXPECT_EQ(kDone, run.calls.back());
    EXPECT_TRUE(console.Messages().empty());
}

TEST_F(UnZipTest, EmptyArchivesEndAtOnce) {
    for (const std::string& bytes : {kEmptyZip, std::string()}) {
        UnZipRun run(bytes, Target());
        EXPECT_EQ(std::vector<Call>{kDone}, run.calls);
        EXPECT_FALSE(run.Running());
    }
    EXPECT_TRUE(console.Messages().empty());
}

TEST_F(UnZipTest, EntriesThatLeaveTheTargetFolderFailTheTask) {
    const std::string names[] = {"../evil.txt", "a/../../evil.txt", "./../evil.txt", "a/b/../../../evil.txt",
                                 (dir / "evil.txt").string()};
    for (const std::string& name : names) {
        console.Clear();
        const std::string target = (dir / "deep/er/out").string();
        UnZipRun run(MakeZip(dir, {{"ok.txt", "fine"}, {name, "gotcha"}}), target);
        run.RunToEnd();
        ASSERT_EQ(2u, run.calls.size()) << name;
        EXPECT_EQ("ok.txt", run.calls[0].name);
        EXPECT_EQ(kFailed, run.calls[1]) << name;
        EXPECT_EQ(std::vector<std::string>{"###### UnZip: entry outside the target folder: " + name},
                  console.Messages(ConsoleMessageType::Error));
        for (const auto& e : fs::recursive_directory_iterator(dir.path()))
            EXPECT_NE("evil.txt", e.path().filename()) << "written by " << name << " at " << e.path();
        EXPECT_EQ("fine", test::ReadFileBytes(fs::path(target) / "ok.txt")) << "files before the error stay";
    }
}

TEST(UnZipEntryPath, KeepsNamesInsideTheFolder) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"a.txt", "a.txt"},
        {"a/b/c.txt", "a/b/c.txt"},
        {"a/./b", "a/b"},
        {"a//b/", "a/b"},
        {"a/../b", "b"},
        {"a/b/..", "a"},
        {"./", ""},
        {"a\\..\\b", "a\\..\\b"},
        {"..", std::nullopt},
        {"../x", std::nullopt},
        {"a/../../x", std::nullopt},
        {"/x", std::nullopt},
        {"", std::nullopt},
        {"..foo/x", "..foo/x"},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(expected, unzip::ContainedEntryPath(name)) << name;
}

TEST_F(UnZipTest, ATruncatedArchiveFailsAtOnce) {
    const std::string zip =
        MakeZip(dir, {{"a.txt", std::string(500, 'a')}, {"b.txt", std::string(500, 'b')}});
    UnZipRun run(zip.substr(0, zip.size() / 2), Target());
    EXPECT_EQ(std::vector<Call>{kFailed}, run.calls);
    EXPECT_FALSE(run.Running());
    ASSERT_EQ(1u, console.Messages(ConsoleMessageType::Error).size());
    EXPECT_EQ(0u, console.Messages()[0].rfind("###### UnZip: ", 0));
    EXPECT_FALSE(fs::exists(dir / "out/a.txt"));
}

// Entry headers are checked against the central directory when the archive
// opens, so a damaged later entry fails the task before anything is written.
TEST_F(UnZipTest, ABadEntryHeaderFailsBeforeAnythingIsWritten) {
    std::string zip = MakeZip(dir, {{"a.txt", std::string(500, 'a')}, {"b.txt", std::string(500, 'b')}});
    size_t second = zip.find("PK\x03\x04", 4);
    ASSERT_NE(std::string::npos, second);
    zip[second + 2] = 'X';
    UnZipRun run(zip, Target());
    EXPECT_EQ(std::vector<Call>{kFailed}, run.calls);
    EXPECT_FALSE(run.Running());
    ASSERT_EQ(1u, console.Messages().size());
    EXPECT_EQ(0u, console.Messages()[0].rfind("###### UnZip: ", 0));
    EXPECT_FALSE(fs::exists(dir / "out/a.txt"));
}

TEST_F(UnZipTest, DamagedEntryDataFails) {
    std::string zip = MakeZip(dir, {{"a.txt", std::string(500, 'a')}});
    size_t data = zip.find(std::string(500, 'a'));
    ASSERT_NE(std::string::npos, data);
    zip[data + 10] = 'b';
    UnZipRun run(zip, Target());
    EXPECT_EQ(std::vector<Call>{kFailed}, run.calls);
    ASSERT_EQ(1u, console.Messages().size());
    EXPECT_EQ(0u, console.Messages()[0].rfind("###### UnZip: ", 0));
}

TEST_F(UnZipTest, WriteFailuresFailTheTask) {
    test::WriteFileBytes(dir / "outside.txt", "outside");
    fs::create_directories(dir / "out");
    fs::create_symlink(dir / "outside.txt", dir / "out/link.txt");
    test::WriteFileBytes(dir / "blocker", "");
    struct Case {
        std::string target;
        std::vector<ZipEntry> entries;
    };
    const Case cases[] = {
        {Target(), {{"link.txt", "replaced"}}},                       // a planted link is not followed
        {(dir / "blocker").string(), {{"a.txt", "x"}}},               // the target folder is a file
        {Target(), {{"sub/", ""}, {"sub", "a file over a folder"}}},  // a file entry naming a folder
    };
    for (const Case& c : cases) {
        console.Clear();
        UnZipRun run(MakeZip(dir, c.entries), c.target);
        run.RunToEnd();
        EXPECT_EQ(std::vector<Call>{kFailed}, run.calls) << c.entries.back().name;
        EXPECT_EQ(1u, console.Messages(ConsoleMessageType::Error).size());
    }
    EXPECT_EQ("outside", test::ReadFileBytes(dir / "outside.txt"));
}

// The archive with the declared (uncompressed) size of its entry `name`
// replaced, in both its local header and the central directory.
std::string WithDeclaredSize(std::string zip, const std::string& name, uint32_t size) {
    auto patch = [&](const std::string& signature, size_t sizeOffset, size_t nameOffset) {
        for (size_t at = zip.find(signature); at != std::string::npos; at = zip.find(signature, at + 4)) {
            if (zip.compare(at + nameOffset, name.size(), name) != 0) continue;
            for (int i = 0; i < 4; ++i) zip[at + sizeOffset + i] = static_cast<char>((size >> (8 * i)) & 0xff);
            return true;
        }
        return false;
    };
    EXPECT_TRUE(patch(std::string("PK\x03\x04", 4), 22, 30));
    EXPECT_TRUE(patch(std::string("PK\x01\x02", 4), 24, 46));
    return zip;
}

TEST_F(UnZipTest, AnEntryHoldingMoreThanItsDeclaredSizeFailsAtThatSize) {
    for (bool deflate : {false, true}) {
        console.Clear();
        const std::string zip =
            WithDeclaredSize(MakeZip(dir, {{"big.bin", std::string(100000, 'x'), deflate}}), "big.bin", 100);
        FileUtility::SetUnZipOutputBudget(1 << 20);
        UnZipRun run(zip, Target());
        run.RunToEnd();
        EXPECT_EQ(std::vector<Call>{kFailed}, run.calls) << "deflate " << deflate;
        EXPECT_EQ(std::vector<std::string>{"###### UnZip: entry big.bin holds more than its declared 100 bytes"},
                  console.Messages(ConsoleMessageType::Error));
        EXPECT_LE(fs::file_size(dir / "out/big.bin"), 100u);
    }
}

TEST_F(UnZipTest, AnEntryHoldingLessThanItsDeclaredSizeIsADamagedArchive) {
    // The data and its CRC agree; only the declared size (10 MB) is a lie.
    for (bool deflate : {false, true}) {
        console.Clear();
        const std::string zip = WithDeclaredSize(
            MakeZip(dir, {{"short.bin", std::string(100, 's'), deflate}, {"after.txt", "after"}}),
            "short.bin", 10u << 20);
        FileUtility::SetUnZipOutputBudget(64u << 20);
        UnZipRun run(zip, Target());
        run.RunToEnd();
        EXPECT_EQ(std::vector<Call>{kFailed}, run.calls) << "deflate " << deflate;
        // A stored entry's sizes disagree in its header already; a deflated
        // one is seen short once its data ends.
        const std::string expected =
            deflate ? "###### UnZip: entry short.bin holds 100 bytes, less than its declared " +
                          std::to_string(10u << 20)
                    : "###### UnZip: Zip archive inconsistent (entry short.bin)";
        EXPECT_EQ(std::vector<std::string>{expected}, console.Messages(ConsoleMessageType::Error));
        EXPECT_FALSE(fs::exists(dir / "out/after.txt"));
    }
}

TEST(UnZipBudget, TheDefaultIsTenArchiveSizesAndNeverBelowTheFloor) {
    const struct {
        int64_t archive, budget;
    } cases[] = {
        {0, unzip::kDefaultBudgetFloor},
        {1000, unzip::kDefaultBudgetFloor},
        {unzip::kDefaultBudgetFloor / 10, unzip::kDefaultBudgetFloor},
        {int64_t{100} << 20, int64_t{1000} << 20},
    };
    for (const auto& c : cases) EXPECT_EQ(c.budget, FileUtility::UnZipOutputBudget(c.archive)) << c.archive;
    FileUtility::SetUnZipOutputBudget(4096);
    EXPECT_EQ(4096, FileUtility::UnZipOutputBudget(int64_t{100} << 20)) << "a set budget replaces the default";
    FileUtility::SetUnZipOutputBudget(0);
}

TEST_F(UnZipTest, AnArchiveDeclaringMoreThanTheBudgetFailsBeforeWritingAnything) {
    const std::string zip = MakeZip(dir, {{"a.txt", "small"}, {"zeros.bin", std::string(1 << 20, '\0'), true}});
    const int64_t budget = static_cast<int64_t>(zip.size()) * unzip::kDefaultBudgetRatio;
    FileUtility::SetUnZipOutputBudget(budget);
    UnZipRun run(zip, Target());
    EXPECT_EQ(std::vector<Call>{kFailed}, run.calls);
    const std::string expected = "###### UnZip: the archive would unpack to " + std::to_string((1 << 20) + 5) +
                                 " bytes, more than the budget of " + std::to_string(budget);
    EXPECT_EQ(std::vector<std::string>{expected}, console.Messages(ConsoleMessageType::Error));
    EXPECT_FALSE(fs::exists(dir / "out/a.txt"));

    // The budget is a setting: raised, the same archive unpacks.
    FileUtility::SetUnZipOutputBudget((1 << 20) + 5);
    UnZipRun raised(zip, Target());
    raised.RunToEnd();
    EXPECT_EQ(kDone, raised.calls.back());
    EXPECT_EQ(static_cast<uintmax_t>(1 << 20), fs::file_size(dir / "out/zeros.bin"));
}

TEST_F(UnZipTest, ALinkPlantedOnTheWayIsNeverEntered) {
    fs::create_directories(dir / "outside");
    fs::create_directories(dir / "out/a");
    fs::create_directory_symlink(dir / "outside", dir / "out/sub");
    fs::create_directory_symlink(dir / "outside", dir / "out/a/deeper");
    for (const std::string name : {"sub/evil.txt", "a/deeper/evil.txt", "sub/x/evil.txt"}) {
        console.Clear();
        UnZipRun run(MakeZip(dir, {{name, "gotcha"}}), Target());
        run.RunToEnd();
        EXPECT_EQ(std::vector<Call>{kFailed}, run.calls) << name;
        EXPECT_EQ(1u, console.Messages(ConsoleMessageType::Error).size()) << name;
    }
    UnZipRun dirEntry(MakeZip(dir, {{"sub/inner/", ""}}), Target());
    dirEntry.RunToEnd();
    EXPECT_EQ(std::vector<Call>{kFailed}, dirEntry.calls);
    EXPECT_TRUE(fs::is_empty(dir / "outside"));
}

TEST_F(UnZipTest, ALargeEntryIsCopiedOverSeveralFramesOfBoundedSize) {
    const size_t size = 4 * unzip::kBytesPerFrame + 10;
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 7919) >> 5);
    const std::string zip = MakeZip(dir, {{"big.bin", data, true}});
    FileUtility::SetUnZipOutputBudget(static_cast<int64_t>(size));
    UnZipRun run(zip, Target());
    EXPECT_TRUE(run.calls.empty()) << "the first frame copies one slice only";
    const int frames = run.RunToEnd();
    EXPECT_EQ(5, frames) << "four more slices, then the end";
    ASSERT_EQ(2u, run.calls.size());
    EXPECT_EQ("big.bin", run.calls[0].name);
    EXPECT_EQ(kDone, run.calls[1]);
    EXPECT_EQ(data, test::ReadFileBytes(dir / "out/big.bin"));
}

}  // namespace
}  // namespace cove
