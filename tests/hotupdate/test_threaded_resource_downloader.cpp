// ResourceDownloader against a real content server on loopback: the local
// check, the difference, the pipeline of at most five requests, progress,
// the digest check, retries, resume by byte range, and refused paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/md5_tools.h"
#include "hotupdate/resource_downloader.h"
#include "platform/services.h"
#include "tests/hotupdate/update_fixture.h"

namespace cove {
namespace {

namespace fs = std::filesystem;
using test::ContentFault;
using test::Md5;

struct Outcome {
    bool finished = false;
    bool failed = false;
    int d = -1, w = -1;
    bool Ended() const { return finished || failed; }
};

class DownloaderSuite : public test::UpdateFixture {
protected:
    void SetUp() override {
        UpdateFixture::SetUp();
        downloader = ResourceDownloader::Instance();
        ASSERT_NE(downloader, nullptr);
    }
    // Starts a run of the two lists; the outcome fills in as it ends.
    void Begin(const std::string& localList, const std::string& serverList) {
        downloader->InitDownloader(
            server.Dir(), SavePath(),
            [this] {
                if (onFinished) onFinished();
                outcome.finished = true;
            },
            [this](int d, int w) {
                outcome.failed = true;
                outcome.d = d;
                outcome.w = w;
            });
        downloader->SetKVData(KVTextTool(localList), true);
        downloader->SetKVData(KVTextTool(serverList), false);
        downloader->StartDownload();
    }
    void Run(const std::string& localList, const std::string& serverList) {
        Begin(localList, serverList);
        ASSERT_TRUE(StepUntil([this] { return outcome.Ended(); }));
        EXPECT_TRUE(downloader->FlushListWrites());
    }
    // Puts a file on the server and returns its listed entry.
    std::pair<std::string, std::string> Serve(const std::string& path, const std::string& bytes) {
        server.Put(path, bytes);
        return {path, Md5(bytes)};
    }
    std::string PartialFile(const std::string& path, const std::string& digest) const {
        return ResourceDownloader::PartialDir(SavePath()) + "/" + Md5(path) + "." + Md5(digest) + ".part";
    }

    ResourceDownloader* downloader = nullptr;
    Outcome outcome;
    std::function<void()> onFinished;
};

TEST_F(DownloaderSuite, FetchesOnlyWhatDiffersAndStoresTheNewList) {
    auto a = Serve("a", "alpha"), b = Serve("b", "bravo 2"), c = Serve("dir/c", "charlie");
    server.Start();
    WriteSaved("a", "alpha");
    WriteSaved("b", "bravo 1");
    Run(test::ListText({a, {"b", Md5("bravo 1")}}), test::ListText({a, b, c}));

    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(server.RequestsFor("a"), 0);
    EXPECT_EQ(server.RequestsFor("b"), 1);
    EXPECT_EQ(server.RequestsFor("dir/c"), 1);
    EXPECT_EQ(test::ReadFileBytes(Saved("b")), "bravo 2");
    EXPECT_EQ(test::ReadFileBytes(Saved("dir/c")), "charlie");
    KVTextTool stored = StoredList();
    EXPECT_EQ(stored.GetDict().size(), 3u);
    EXPECT_EQ(stored.GetValue("a"), a.second);
    EXPECT_EQ(stored.GetValue("b"), b.second);
    EXPECT_EQ(stored.GetValue("dir/c"), c.second);
    EXPECT_FALSE(fs::exists(ResourceDownloader::PartialDir(SavePath()))) << "no partial download is left";
}

// Content as another packer may list it: an empty file, names with spaces,
// reserved URL characters and non-ASCII letters, and digests written in
// capitals.
TEST_F(DownloaderSuite, FilesOfAnyNameAndSizeInstall) {
    auto empty = Serve("res/empty.txt", "");
    auto spaced = Serve("res/with space+plus#hash%.bin", "spaced");
    auto accented = Serve("res/caf\xC3\xA9/\xE6\x96\x87.txt", "utf-8 name");
    auto upper = Serve("res/upper.bin", "upper-case digest");
    std::transform(upper.second.begin(), upper.second.end(), upper.second.begin(), ::toupper);
    server.Start();
    Run("", test::ListText({empty, spaced, accented, upper}));

    ASSERT_TRUE(outcome.finished) << outcome.d << " " << outcome.w;
    for (const auto& entry : {empty, spaced, accented, upper}) {
        EXPECT_EQ(server.RequestsFor(entry.first), 1) << entry.first;
        EXPECT_EQ(StoredList().GetValue(entry.first), entry.second) << entry.first;
    }
    EXPECT_EQ(test::ReadFileBytes(Saved("res/empty.txt")), "");
    EXPECT_EQ(test::ReadFileBytes(Saved("res/with space+plus#hash%.bin")), "spaced");
    EXPECT_EQ(test::ReadFileBytes(Saved("res/caf\xC3\xA9/\xE6\x96\x87.txt")), "utf-8 name");
    EXPECT_EQ(test::ReadFileBytes(Saved("res/upper.bin")), "upper-case digest");
}

// A listed digest is a version marker: any file is installed under it. A
// build that checks digests refuses a 32-character hexadecimal digest that
// is neither the MD5 of the bytes nor of the file's text; other forms stay
// markers.
TEST_F(DownloaderSuite, ListedDigestsAreMarkersAndABuildMayCheckTheMd5Forms) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string digest;
        bool installedWhenChecked;
    };
    const std::string binary = std::string("\x89PNG\r\n\x1a\n\xff\xfe", 10) + "pixels \xC3\xA9";
    const std::string textSource = (home / "text-digest-source").string();
    test::WriteFileBytes(textSource, binary);
    const std::string textDigest = MD5Tools::MD5FromFile(textSource);
    ASSERT_NE(textDigest, Md5(binary)) << "the two digests of a binary file differ";
    const Case cases[] = {
        {"the MD5 of the bytes", binary, Md5(binary), true},
        {"the text digest of a binary file", binary, textDigest, true},
        {"a version number", "v-bytes", "17", true},
        {"a SHA-1 text", "sha-bytes", std::string(40, 'a'), true},
        {"another MD5", "wrong-bytes", Md5("other bytes"), false},
    };
    int n = 0;
    for (const Case& c : cases) server.Put("d" + std::to_string(n++), c.bytes);
    server.Start();
    for (const bool checked : {false, true}) {
        Services::Build().Set("hotupdate.check_digests", checked ? "true" : "false");
        n = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (checked ? ", checked" : ", as a marker"));
            const std::string path = "d" + std::to_string(n++);
            const bool installed = !checked || c.installedWhenChecked;
            outcome = {};
            fs::remove(Saved(path));
            Run("", test::ListText({{path, c.digest}}));
            EXPECT_EQ(outcome.finished, installed);
            EXPECT_EQ(Exists(Saved(path)), installed);
            if (installed) {
                EXPECT_EQ(StoredList().GetValue(path), c.digest);
            }
        }
    }
}

TEST_F(DownloaderSuite, DeletesLocalFilesTheServerLacksButKeepsIgnoredNames) {
    auto a = Serve("a", "alpha");
    server.Start();
    WriteSaved("a", "alpha");
    WriteSaved("x", "stale");
    WriteSaved("vcom.bytes", "");
    WriteSaved("sub/vres.bytes", "kept");
    Run(test::ListText({a}), test::ListText({a}));

    EXPECT_TRUE(outcome.finished);
    EXPECT_FALSE(Exists(Saved("x")));
    EXPECT_TRUE(Exists(Saved("a")));
    EXPECT_TRUE(Exists(Saved("vcom.bytes")));
    EXPECT_TRUE(Exists(Saved("sub/vres.bytes")));
    EXPECT_TRUE(console.Contains("****** pass: " + Saved("sub/vres.bytes").string()));
}

TEST_F(DownloaderSuite, AnEmptyServerDigestDeletesTheFileAndItsEntryWithoutARequest) {
    server.Start();
    WriteSaved("gone", "old");
    Run(test::ListText({{"gone", Md5("old")}}), "gone = \n");

    EXPECT_TRUE(outcome.finished);
    EXPECT_FALSE(Exists(Saved("gone")));
    EXPECT_FALSE(StoredList().HasKey("gone"));
    EXPECT_TRUE(server.RequestedPaths().empty());
}

TEST_F(DownloaderSuite, IdenticalListsFinishInsideStartDownload) {
    auto a = Serve("a", "alpha");
    server.Start();
    WriteSaved("a", "alpha");
    Begin(test::ListText({a}), test::ListText({a}));
    EXPECT_TRUE(downloader->FlushListWrites());

    EXPECT_TRUE(outcome.finished) << "finished in the same frame";
    EXPECT_FALSE(downloader->IsRunning());
    EXPECT_TRUE(console.Contains("****** need update files count : 0"));
    EXPECT_TRUE(server.RequestedPaths().empty());
    ResourceDownloader::Progress p = downloader->GetProgress();
    EXPECT_EQ(p.total, 0);
    EXPECT_FLOAT_EQ(p.fraction, 1.0f);
    EXPECT_EQ(p.bytes, "");
}

TEST_F(DownloaderSuite, TwelveFilesRunAtMostFiveAtOnceAndTheFractionPeaksAtTwelveOverFourteen) {
    std::vector<std::pair<std::string, std::string>> list;
    for (int i = 0; i < 12; ++i)
        list.push_back(Serve("f" + std::to_string(i), std::string(1000 + i, 'a' + i)));
    server.SetDelay(std::chrono::milliseconds(20));
    server.Start();
    int maxInFlight = 0, maxDone = 0;
    float maxFraction = 0;
    auto sample = [&] {
        ResourceDownloader::Progress p = downloader->GetProgress();
        maxDone = std::max(maxDone, p.done);
        maxFraction = std::max(maxFraction, p.fraction);
    };
    onFinished = sample;  // the run's last progress, seen by its caller
    Begin("", test::ListText(list));
    ASSERT_TRUE(StepUntil([&] {
        maxInFlight = std::max(maxInFlight, downloader->RequestsInFlight());
        if (downloader->IsRunning()) sample();
        return outcome.Ended();
    }));
    EXPECT_TRUE(downloader->FlushListWrites());
    EXPECT_TRUE(outcome.finished);
    EXPECT_LE(maxInFlight, 5);
    EXPECT_LE(server.MaxConcurrent(), 5);
    EXPECT_EQ(maxDone, 12);
    EXPECT_FLOAT_EQ(maxFraction, 12.0f / 14.0f);
    EXPECT_EQ(StoredList().GetDict().size(), 12u);
}

TEST_F(DownloaderSuite, OneFailureOfTwelveAbortsTheRestWithinASecond) {
    std::vector<std::pair<std::string, std::string>> list;
    for (int i = 0; i < 12; ++i) {
        std::string path = "f" + std::to_string(i);
        list.push_back(Serve(path, "content " + path));
        if (i != 2) server.Hold(path);
    }
    server.Fault("f2", {ContentFault::NotFound});
    server.Start();
    Begin("", test::ListText(list));
    int frames = 0;  // from the frame that collected the failure
    ASSERT_TRUE(StepUntil([&] {
        if (frames > 0 || downloader->GetProgress().done > 0) ++frames;
        return outcome.Ended();
    }));
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.d, 1);
    EXPECT_EQ(outcome.w, 0);
    EXPECT_LE(frames, 61) << "the watcher checks once a second (60 frames here)";
    EXPECT_EQ(downloader->RequestsInFlight(), 0);
    EXPECT_FALSE(downloader->IsRunning());
    EXPECT_LE(server.RequestedPaths().size(), 5u) << "nothing is requested after the failure";
    EXPECT_TRUE(console.Contains("###### Downloading Failed [Refused]: [f2: "));
}

// One file meets the faults in order; the run ends as the case says.
struct FaultCase {
    const char* name;
    std::vector<ContentFault> faults;
    bool finished;
    int requests;
    bool resumed;
};

TEST_F(DownloaderSuite, FaultsOfOneFileEndAsFailuresOrRecoverWithoutInstallingBadBytes) {
    Services::Build().Set("hotupdate.check_digests", "true");  // "wrong file" is caught by its digest
    const std::string bytes(256 * 1024, 'z');
    const FaultCase cases[] = {
        {"drop mid-body", {ContentFault::DropMidBody}, true, 2, true},
        {"short body", {ContentFault::ShortBody}, true, 2, true},
        {"404", {ContentFault::NotFound}, false, 1, false},
        {"500 then 200", {ContentFault::ServerError}, true, 2, false},
        {"three 500s",
         {ContentFault::ServerError, ContentFault::ServerError, ContentFault::ServerError},
         false,
         3,
         false},
        {"wrong file", {ContentFault::WrongFile}, false, 1, false},
        // 206 without a matching Content-Range: the partial is dropped and the
        // whole file asked for again.
        {"drop, then the range not honoured",
         {ContentFault::DropMidBody, ContentFault::IgnoreRange},
         true,
         3,
         true},
    };
    server.Start();
    int n = 0;
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = "file" + std::to_string(n++);
        auto entry = Serve(path, bytes);
        server.Fault(path, c.faults);
        outcome = {};
        Run("", test::ListText({entry}));
        EXPECT_EQ(outcome.finished, c.finished);
        EXPECT_EQ(server.RequestsFor(path), c.requests);
        EXPECT_EQ(server.RangeRequestsFor(path) > 0, c.resumed);
        if (c.finished) {
            EXPECT_TRUE(test::ReadFileBytes(Saved(path)) == bytes);
            EXPECT_EQ(StoredList().GetValue(path), entry.second);
        } else {
            EXPECT_EQ(outcome.d, 1);
            EXPECT_EQ(outcome.w, 0);
            EXPECT_FALSE(Exists(Saved(path))) << "nothing is installed";
            EXPECT_FALSE(StoredList().HasKey(path)) << "nothing is recorded";
        }
    }
    EXPECT_TRUE(console.Contains("###### Downloading Failed [DigestMismatch]"));
}

TEST_F(DownloaderSuite, APartialOfTheSameDigestResumesAndOneOfAnotherDigestIsDropped) {
    const std::string bytes = std::string(100000, 'p') + std::string(100000, 'q');
    auto entry = Serve("big", bytes);
    server.Start();
    fs::create_directories(ResourceDownloader::PartialDir(SavePath()));
    test::WriteFileBytes(PartialFile("big", entry.second), bytes.substr(0, 150000));
    std::string stale = PartialFile("big", Md5("an older version"));
    test::WriteFileBytes(stale, "old bytes");
    Run("", test::ListText({entry}));

    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(server.RangeRequestsFor("big"), 1);
    EXPECT_TRUE(test::ReadFileBytes(Saved("big")) == bytes);
    EXPECT_FALSE(fs::exists(stale));
}

TEST_F(DownloaderSuite, AFileThatCannotBeWrittenIsAWriteFailure) {
    auto entry = Serve("blocked", "bytes");
    server.Start();
    WriteSaved("blocked/inside", "a directory stands where the file goes");
    std::string obstacle = "blocked/inside = " + Md5("a directory stands where the file goes") + "\n";
    Run(obstacle, test::ListText({entry}) + obstacle);

    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.d, 0);
    EXPECT_EQ(outcome.w, 1);
    EXPECT_FALSE(StoredList().HasKey("blocked"));
}

TEST_F(DownloaderSuite, HostilePathsInEitherListAreRefusedAndNothingOutsideChanges) {
    server.Start();
    fs::path outside = home / "persistent" / "outside.txt";
    test::WriteFileBytes(outside, "keep me");
    auto ok = Serve("fine", "fine bytes");
    const std::vector<std::string> hostile = {"../outside.txt",
                                              "../../persistent/outside.txt",
                                              "/abs/path",
                                              "a\\b",
                                              "C:/windows",
                                              "ok/../../x",
                                              "./a",
                                              "a//b",
                                              std::string("nul\0x", 5)};
    std::string serverList = test::ListText({ok});
    std::string localList;
    for (const std::string& path : hostile) {
        serverList += path + " = " + Md5("x") + "\n";
        localList += path + " = " + Md5("y") + "\n";
    }
    localList += "../outside.txt2 = " + Md5("z") + "\n";  // local only: would be deleted
    Run(localList, serverList);

    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(test::ReadFileBytes(outside), "keep me");
    EXPECT_EQ(test::ReadFileBytes(Saved("fine")), "fine bytes");
    EXPECT_EQ(server.RequestedPaths(), std::vector<std::string>{"fine"});
    EXPECT_TRUE(console.Contains("###### Refused a path outside the hot-data directory: [../outside.txt]"));
    EXPECT_TRUE(console.Contains("###### Refused a path outside the hot-data directory: [../outside.txt2]"));
    EXPECT_TRUE(console.Contains("###### Refused a path outside the hot-data directory: [nul\\x00x]"));
}

TEST_F(DownloaderSuite, AFileBehindALinkOutOfTheDirectoryIsNotWritten) {
    fs::path escape = home / "escape";
    fs::create_directories(escape);
    fs::create_directories(SavePath());
    fs::create_symlink(escape, Saved("link"));
    auto evil = Serve("link/evil", "through a link");
    server.Start();
    Run("", test::ListText({evil}));

    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.w, 1) << "the file behind the link counts as not written";
    EXPECT_TRUE(fs::is_empty(escape));
    EXPECT_TRUE(console.Contains("leads out of the hot-data directory: [link/evil]"));
}

TEST_F(DownloaderSuite, ProgressCountsBytesOfRequestsInFlight) {
    auto entry = Serve("held", std::string(5000, 'h'));
    server.Hold("held");
    server.Start();
    Begin("", test::ListText({entry}));
    Frame();
    ResourceDownloader::Progress p = downloader->GetProgress();
    EXPECT_EQ(p.total, 1);
    EXPECT_EQ(p.done, 0);
    EXPECT_FLOAT_EQ(p.fraction, 0.0f);
    EXPECT_EQ(p.bytes, "0.0K/0.0K");
}

TEST(ResourceDownloaderText, ParseByteToMBShowsOneDecimalInKOrM) {
    EXPECT_EQ(ResourceDownloader::ParseByteToMB(1536), "1.5K");
    EXPECT_EQ(ResourceDownloader::ParseByteToMB(3145728), "3.0M");
    EXPECT_EQ(ResourceDownloader::ParseByteToMB(0), "0.0K");
    EXPECT_EQ(ResourceDownloader::ParseByteToMB(1048575), "1024.0K");
}

// A value halfway between two tenths rounds up, as the "F1" format does.
TEST(ResourceDownloaderText, ParseByteToMBRoundsMidpointsUp) {
    const std::pair<uint64_t, const char*> cases[] = {
        {256, "0.3K"},                 // 0.25K
        {768, "0.8K"},                 // 0.75K
        {1280, "1.3K"},                // 1.25K
        {1229, "1.2K"},                // 1.2002K
        {1048576, "1.0M"},             // the first value shown in M
        {1048576 + 262144, "1.3M"},    // 1.25M
        {1048576 + 209715, "1.2M"},    // just below 1.2M: 1.19999...
        {UINT64_MAX, "17592186044416.0M"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(ResourceDownloader::ParseByteToMB(bytes), text) << bytes;
}

}  // namespace
}  // namespace cove
