#include "files/file_utility.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace cove {
namespace {
namespace fs = std::filesystem;

using Strings = std::vector<std::string>;

fs::perms Perms(const fs::path& p) {
    return fs::status(p).permissions() & fs::perms::mask;
}

Strings FolderNames(const fs::path& dir) {
    Strings names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Clears the replace hook even when a test fails half-way.
struct ReplaceHookGuard {
    explicit ReplaceHookGuard(FileUtility::ReplaceHook hook) {
        FileUtility::SetReplaceHookForTesting(std::move(hook));
    }
    ~ReplaceHookGuard() { FileUtility::SetReplaceHookForTesting({}); }
};

// --- Paths ---

TEST(FileUtilityPath, FileNameAndExtensionTable) {
    struct Case {
        const char* path;
        std::optional<std::string> name;
        std::string extension;
    };
    const Case cases[] = {
        {"a/b/c.tar.gz", "c.tar", ".gz"},
        {"X.PNG", "X", ".png"},
        {"dir\\sub\\file.Lua.BYTES", "file.Lua", ".bytes"},
        {".hidden", "", ".hidden"},
        {"trailing.", "trailing", ""},
        {"a.b/c", std::nullopt, ""},
        {"noext", std::nullopt, ""},
        {"", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.name, FileUtility::GetFileName(c.path)) << c.path;
        EXPECT_EQ(c.extension, FileUtility::GetFileExtension(c.path)) << c.path;
    }
    EXPECT_EQ("a\\b\\c.txt", FileUtility::FormatToSysFilePath("a/b/c.txt"));
}

TEST(FileUtilityPath, WildcardTable) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*", "", true},
        {"*", "a.b", true},
        {"*.txt", "a.txt", true},
        {"*.txt", "a.txt.bak", false},
        {"*.txt", "a.TXT", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"*a*b", "xxaYYb", true},
        {"*a*b", "xxaYYbc", false},
        {"*.*", "noext", true},
        {"flag_*.bytes", "flag_2.bytes", true},
        {"", "", true},
        {"", "a", false},
        {"a*", "a", true},
        {"**b", "ab", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.match, FileUtility::MatchWildcard(c.name, c.pattern)) << c.pattern << " / " << c.name;
}

// --- Listings ---

class FileUtilityListing : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* f : {"a.txt", "b.PNG", "sub/c.txt", "sub/deeper/d.bin"})
            test::WriteFileBytes(dir / f, f);
        fs::create_directories(dir / "emptydir");
    }
    std::string P(const std::string& rel) const { return (dir / rel).string(); }

    test::TempDir dir;
    test::ConsoleCapture console;
};

TEST_F(FileUtilityListing, ListsEveryFileInAllSubfolders) {
    EXPECT_EQ((Strings{P("a.txt"), P("b.PNG"), P("sub/c.txt"), P("sub/deeper/d.bin")}),
              FileUtility::GetAllFilesInFolder(dir.str()));
    EXPECT_EQ((Strings{P("emptydir"), P("sub"), P("sub/deeper")}),
              FileUtility::GetAllDirsInFolder(dir.str()));
    EXPECT_TRUE(console.Messages().empty());
}

TEST_F(FileUtilityListing, FiltersByExtensionOrPattern) {
    const Strings txt{".txt"}, png{".png"};
    EXPECT_EQ((Strings{P("a.txt"), P("sub/c.txt")}),
              FileUtility::GetSpecifyFilesInFolder(dir.str(), &txt, false));
    EXPECT_EQ((Strings{P("b.PNG"), P("sub/deeper/d.bin")}),
              FileUtility::GetSpecifyFilesInFolder(dir.str(), &txt, true));
    EXPECT_EQ((Strings{P("b.PNG")}), FileUtility::GetSpecifyFilesInFolder(dir.str(), &png, false));
    EXPECT_EQ((Strings{P("a.txt"), P("sub/c.txt")}),
              FileUtility::GetSpecifyFilesInFolder(dir.str(), "*.txt"));
    EXPECT_EQ(Strings{}, FileUtility::GetSpecifyFilesInFolder(dir.str(), "*.none"));
}

TEST_F(FileUtilityListing, MissingFoldersGiveNone) {
    const std::string missing = P("missing");
    EXPECT_EQ(std::nullopt, FileUtility::GetAllFilesInFolder(missing));
    EXPECT_EQ(std::nullopt, FileUtility::GetAllFilesInFolder(""));
    EXPECT_EQ(std::nullopt, FileUtility::GetSpecifyFilesInFolder("", "*"));
    EXPECT_TRUE(console.Messages().empty());
    EXPECT_EQ(std::nullopt, FileUtility::GetSpecifyFilesInFolder(missing, "*"));
    EXPECT_EQ(std::nullopt, FileUtility::GetAllDirsInFolder(missing));
    EXPECT_EQ(
        (Strings{
            "GetSpecifyFilesInFolder failed! path = " + missing + " with err = No such file or directory",
            "GetAllDirsInFolder failed! path = " + missing + " with err = No such file or directory"}),
        console.Messages(ConsoleMessageType::Error));
}

// A replacing write interrupted by a crash leaves its temporary beside the
// target; listings and the path map must not hand it out as content.
TEST_F(FileUtilityListing, TemporariesOfInterruptedWritesAreNotListed) {
    test::WriteFileBytes(dir / "sub/.c.txt.tmp-4242-7", "half");
    test::WriteFileBytes(dir / ".hidden.txt", "kept");  // an ordinary hidden file stays
    test::WriteFileBytes(dir / ".x.tmp-12", "kept");    // not the temporaries' shape
    EXPECT_EQ((Strings{P(".hidden.txt"), P(".x.tmp-12"), P("a.txt"), P("b.PNG"), P("sub/c.txt"),
                       P("sub/deeper/d.bin")}),
              FileUtility::GetAllFilesInFolder(dir.str()));
    FileUtility::FilePathMap map;
    EXPECT_TRUE(FileUtility::GetFilePathMap(dir.str(), map, "*.*"));
    EXPECT_EQ(0u, map.count(".c.txt.tmp-4242-7"));
    EXPECT_EQ(1u, map.count("c.txt"));
}

// A pid that no process has now: a child that has exited and been reaped.
pid_t DeadPid() {
    pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

TEST_F(FileUtilityListing, SweepRemovesOnlyTemporariesOfProcessesThatAreGone) {
    const std::string dead = std::to_string(DeadPid());
    const std::string self = std::to_string(::getpid()), parent = std::to_string(::getppid());
    const Strings gone{".a.txt.tmp-" + dead + "-0", ".b.PNG.tmp-" + dead + "-17"};
    const Strings kept{".a.txt.tmp-" + self + "-3", ".a.txt.tmp-" + parent + "-1", ".x.tmp-" + dead,
                       ".a.txt.tmp-99999999999999999999-1"};
    for (const auto& names : {gone, kept})
        for (const std::string& name : names) test::WriteFileBytes(dir / name, "half");
    test::WriteFileBytes(dir / ("sub/.c.txt.tmp-" + dead + "-2"), "below: not this folder's");

    EXPECT_EQ(FileUtility::SweepStaleTemporaries(dir.str()), gone.size());
    for (const std::string& name : gone) EXPECT_FALSE(fs::exists(dir / name)) << name;
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_TRUE(fs::exists(dir / ("sub/.c.txt.tmp-" + dead + "-2")));
    EXPECT_TRUE(fs::exists(dir / "a.txt"));
    EXPECT_EQ(FileUtility::SweepStaleTemporaries(P("missing")), 0u);
}

TEST_F(FileUtilityListing, PathMapSkipsNamesItAlreadyHolds) {
    FileUtility::FilePathMap map{{"a.txt", "elsewhere/a.txt"}};
    EXPECT_TRUE(FileUtility::GetFilePathMap(dir.str(), map, "*.txt"));
    EXPECT_EQ((FileUtility::FilePathMap{{"a.txt", "elsewhere/a.txt"}, {"c.txt", P("sub/c.txt")}}), map);
    EXPECT_EQ((Strings{"****** skip file:a.txt\n" + P("a.txt")}),
              console.Messages(ConsoleMessageType::Warning));
    EXPECT_TRUE(FileUtility::GetFilePathMap(P("missing"), map, "*"));
    EXPECT_EQ(2u, map.size());
}

// --- Directory creation ---

TEST(FileUtilityCreate, CreatesMissingFoldersAndReportsABlockingFile) {
    test::TempDir dir;
    EXPECT_TRUE(FileUtility::CheckFileAndCreateDirWhenNeeded((dir / "x/y/file.txt").string()));
    EXPECT_TRUE(fs::is_directory(dir / "x/y"));
    EXPECT_FALSE(fs::exists(dir / "x/y/file.txt"));
    EXPECT_TRUE(FileUtility::CheckDirAndCreateWhenNeeded((dir / "p/q").string()));
    EXPECT_TRUE(fs::is_directory(dir / "p/q"));
    EXPECT_TRUE(FileUtility::CheckDirAndCreateWhenNeeded(""));

    test::WriteFileBytes(dir / "blocker", "");
    test::ConsoleCapture console;
    EXPECT_FALSE(FileUtility::CheckDirAndCreateWhenNeeded((dir / "blocker").string()));
    EXPECT_FALSE(FileUtility::CheckFileAndCreateDirWhenNeeded((dir / "blocker/f.txt").string()));
    ASSERT_EQ(2u, console.Messages(ConsoleMessageType::Error).size());
    EXPECT_EQ("CheckDirAndCreateWhenNeeded failed! path = " + (dir / "blocker").string() +
                  " with err = Not a directory",
              console.Messages()[0]);
}

// --- Safe writes and reads ---

TEST(FileUtilitySafe, WritesCreateFoldersAndReadBack) {
    test::TempDir dir;
    test::ConsoleCapture console;
    const std::string text = (dir / "new/deep/t.txt").string();
    const std::string bin = (dir / "b.bin").string();
    const std::string lines = (dir / "l.txt").string();
    EXPECT_TRUE(FileUtility::SafeWriteAllText(text, "héllo"));
    EXPECT_EQ("héllo", test::ReadFileBytes(text));  // UTF-8, no byte-order mark
    EXPECT_TRUE(FileUtility::SafeWriteAllBytes(bin, std::string("\0\x01\xff", 3)));
    EXPECT_EQ(std::string("\0\x01\xff", 3), FileUtility::SafeReadAllBytes(bin));
    EXPECT_TRUE(FileUtility::SafeWriteAllLines(lines, {"a", "", "b"}));
    EXPECT_EQ("a\n\nb\n", test::ReadFileBytes(lines));
    EXPECT_EQ((Strings{"a", "", "b"}), FileUtility::SafeReadAllLines(lines));
    EXPECT_TRUE(FileUtility::SafeWriteAllText(text, ""));
    EXPECT_EQ("", FileUtility::SafeReadAllText(text));
    const std::string longest = (dir / std::string(255, 'n')).string();  // the temporary name must still fit
    EXPECT_TRUE(FileUtility::SafeWriteAllText(longest, "x"));
    EXPECT_EQ("x", FileUtility::SafeReadAllText(longest));
    EXPECT_TRUE(console.Messages().empty());
}

TEST(FileUtilitySafe, TextReadsHonourByteOrderMarksAndAllLineEnds) {
    test::TempDir dir;
    const fs::path f = dir / "t.txt";
    const std::string utf16le(
        "\xFF\xFE"
        "a\0=\0\xE9\0",
        8);
    test::WriteFileBytes(f, utf16le);
    EXPECT_EQ("a=é", FileUtility::SafeReadAllText(f.string()));
    EXPECT_EQ(utf16le, FileUtility::SafeReadAllBytes(f.string()));
    test::WriteFileBytes(f, "\xEF\xBB\xBFx\r\ny\rz\n\nw");
    EXPECT_EQ("x\r\ny\rz\n\nw", FileUtility::SafeReadAllText(f.string()));
    EXPECT_EQ((Strings{"x", "y", "z", "", "w"}), FileUtility::SafeReadAllLines(f.string()));
    test::WriteFileBytes(f, "");
    EXPECT_EQ(Strings{}, FileUtility::SafeReadAllLines(f.string()));
}

TEST(FileUtilitySafe, ReadOnlyFilesGainOwnerWrite) {
    test::TempDir dir;
    const fs::path f = dir / "ro.txt";
    test::WriteFileBytes(f, "old");
    fs::permissions(f, fs::perms::owner_read | fs::perms::group_read);
    EXPECT_EQ("old", FileUtility::SafeReadAllText(f.string()));
    EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read, Perms(f));

    fs::permissions(f, fs::perms::owner_read | fs::perms::group_read);
    EXPECT_TRUE(FileUtility::SafeWriteAllText(f.string(), "new"));
    EXPECT_EQ("new", test::ReadFileBytes(f));
    EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read, Perms(f));

    fs::permissions(f, fs::perms::owner_read);
    EXPECT_TRUE(FileUtility::SafeDeleteFile(f.string()));
    EXPECT_FALSE(fs::exists(f));
}

// Inputs the callers expect to be missing: a plain result, no console line.
TEST(FileUtilitySafe, EmptyPathsAndMissingSourcesAreQuiet) {
    test::TempDir dir;
    const std::string missing = (dir / "missing").string();
    const std::string dest = (dir / "dest.txt").string();
    test::ConsoleCapture console;
    struct Case {
        const char* label;
        std::function<bool()> holds;
    };
    const Case cases[] = {
        {"read text of missing", [&] { return !FileUtility::SafeReadAllText(missing); }},
        {"read bytes of missing", [&] { return !FileUtility::SafeReadAllBytes(missing); }},
        {"read lines of missing", [&] { return !FileUtility::SafeReadAllLines(missing); }},
        {"read of empty path", [&] { return !FileUtility::SafeReadAllText(""); }},
        {"write text to empty path", [&] { return !FileUtility::SafeWriteAllText("", "x"); }},
        {"write bytes to empty path", [&] { return !FileUtility::SafeWriteAllBytes("", "x"); }},
        {"write lines to empty path", [&] { return !FileUtility::SafeWriteAllLines("", {"x"}); }},
        {"delete missing file", [&] { return FileUtility::SafeDeleteFile(missing); }},
        {"delete empty file path", [&] { return FileUtility::SafeDeleteFile(""); }},
        {"delete missing dir", [&] { return FileUtility::SafeDeleteDir(missing); }},
        {"delete empty dir path", [&] { return FileUtility::SafeDeleteDir(""); }},
        {"clear empty dir path", [&] { return FileUtility::SafeClearDir(""); }},
        {"rename missing source",
         [&] { return FileUtility::SafeRenameFile(missing, dest) && !fs::exists(dest); }},
        {"rename empty source", [&] { return !FileUtility::SafeRenameFile("", dest); }},
        {"rename to empty path", [&] { return !FileUtility::SafeRenameFile(missing, ""); }},
        {"copy missing source",
         [&] { return !FileUtility::SafeCopyFile(missing, dest) && !fs::exists(dest); }},
        {"copy a folder", [&] { return !FileUtility::SafeCopyFile(dir.str(), dest) && !fs::exists(dest); }},
        {"copy empty source", [&] { return !FileUtility::SafeCopyFile("", dest); }},
    };
    for (const Case& c : cases) EXPECT_TRUE(c.holds()) << c.label;
    EXPECT_EQ(Strings{}, console.Messages());
}

// Real failures: the failure result and exactly the quoted line.
TEST(FileUtilitySafe, FailuresGiveOneQuotedLine) {
    test::TempDir dir;
    const std::string folder = (dir / "folder").string();
    const std::string file = (dir / "file.txt").string();
    const std::string underFile = file + "/x.txt";
    fs::create_directories(folder);
    test::WriteFileBytes(file, "keep");
    struct Case {
        std::function<bool()> fails;  // true when the result is the failure result
        std::string line;
    };
    const std::string isDir = "Is a directory", notDir = "Not a directory";
    const Case cases[] = {
        {[&] { return !FileUtility::SafeWriteAllText(folder, "x"); },
         "SafeWriteAllText failed! path = " + folder + " with err = " + isDir},
        {[&] { return !FileUtility::SafeWriteAllBytes(underFile, "x"); },
         "SafeWriteAllBytes failed! path = " + underFile + " with err = " + notDir},
        {[&] { return !FileUtility::SafeWriteAllLines(folder, {"x"}); },
         "SafeWriteAllLines failed! path = " + folder + " with err = " + isDir},
        {[&] { return !FileUtility::SafeReadAllText(folder); },
         "SafeReadAllText failed! path = " + folder + " with err = " + isDir},
        {[&] { return !FileUtility::SafeReadAllBytes(folder); },
         "SafeReadAllBytes failed! path = " + folder + " with err = " + isDir},
        {[&] { return !FileUtility::SafeReadAllLines(folder); },
         "SafeReadAllLines failed! path = " + folder + " with err = " + isDir},
        {[&] { return !FileUtility::SafeDeleteFile(folder); },
         "SafeDeleteFile failed! path = " + folder + " with err: " + isDir},
        {[&] { return !FileUtility::SafeClearDir(file); },
         "SafeClearDir failed! path = " + file + " with err = " + notDir},
        {[&] { return !FileUtility::SafeRenameFile(file, (dir / "no/such/dir.txt").string()); },
         "SafeRenameFile failed! path = " + file + " with err: No such file or directory"},
        {[&] { return !FileUtility::SafeCopyFile(file, folder); },
         "SafeCopyFile failed! formFile = " + file + ", toFile = " + folder + ", with err = " + isDir},
    };
    for (const Case& c : cases) {
        test::ConsoleCapture console;
        EXPECT_TRUE(c.fails()) << c.line;
        EXPECT_EQ(Strings{c.line}, console.Messages(ConsoleMessageType::Error));
        EXPECT_EQ(1u, console.Messages().size()) << c.line;
    }
    EXPECT_EQ("keep", test::ReadFileBytes(file));
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST(FileUtilitySafe, DeleteDirFailureIsReported) {
    test::TempDir dir;
    const fs::path victim = dir / "victim";
    test::WriteFileBytes(victim / "kept.txt", "x");
    test::WriteFileBytes(victim / "sub" / "f.txt", "y");
    // The file layer refuses one file, as a read-only folder would (and as
    // no permission bit does for root).
    const std::string refused = (victim / "kept.txt").string();
    FileUtility::SetRemoveHookForTesting([&](const std::string& path) {
        return path == refused ? std::make_error_code(std::errc::permission_denied) : std::error_code();
    });
    test::ConsoleCapture console;
    const bool deleted = FileUtility::SafeDeleteDir(victim.string());
    FileUtility::SetRemoveHookForTesting(nullptr);
    EXPECT_FALSE(deleted);
    EXPECT_TRUE(fs::exists(victim / "kept.txt"));
    EXPECT_EQ((Strings{"SafeDeleteDir failed! path = " + victim.string() + " with err: Permission denied"}),
              console.Messages(ConsoleMessageType::Error));
    // Without the refusal the same folder goes.
    EXPECT_TRUE(FileUtility::SafeDeleteDir(victim.string()));
    EXPECT_FALSE(fs::exists(victim));
}

// --- Atomic replace ---

struct ReplaceOp {
    const char* label;
    std::function<bool(const std::string& target)> write;  // writes "new" content
    std::string written;
    std::function<std::string(const std::string& target)> line;  // the failure line
};

void PrintTo(const ReplaceOp& op, std::ostream* os) {
    *os << op.label;
}

class FileUtilityReplace : public ::testing::TestWithParam<ReplaceOp> {
protected:
    test::TempDir dir;
};

TEST_P(FileUtilityReplace, InterruptionBeforeTheRenameKeepsTheOldFile) {
    const ReplaceOp& op = GetParam();
    const fs::path target = dir / "save/slot.bytes";
    test::WriteFileBytes(target, "old content");
    test::WriteFileBytes(dir / "source.bin", "new");
    std::string seenTemp, seenTarget;
    ReplaceHookGuard guard([&](const std::string& temp, const std::string& t) {
        seenTemp = test::ReadFileBytes(temp);
        seenTarget = test::ReadFileBytes(t);
        EXPECT_EQ(fs::path(temp).parent_path(), target.parent_path());
        return false;
    });
    test::ConsoleCapture console;
    EXPECT_FALSE(op.write(target.string()));
    EXPECT_EQ(op.written, seenTemp) << "the temporary file holds the whole new content before the rename";
    EXPECT_EQ("old content", seenTarget);
    EXPECT_EQ("old content", test::ReadFileBytes(target));
    EXPECT_EQ(Strings{"slot.bytes"}, FolderNames(target.parent_path())) << "no temporary file is left behind";
    EXPECT_EQ(Strings{op.line(target.string())}, console.Messages());
}

TEST_P(FileUtilityReplace, CompletedWriteReplacesTheWholeFile) {
    const ReplaceOp& op = GetParam();
    const fs::path target = dir / "save/slot.bytes";
    test::WriteFileBytes(target, "a much longer old content than the new one");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    test::WriteFileBytes(dir / "source.bin", "new");
    EXPECT_TRUE(op.write(target.string()));
    EXPECT_EQ(op.written, test::ReadFileBytes(target));
    EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read, Perms(target));
    EXPECT_EQ(Strings{"slot.bytes"}, FolderNames(target.parent_path()));
}

std::string SourceIn(const std::string& target) {
    return (fs::path(target).parent_path().parent_path() / "source.bin").string();
}

std::function<std::string(const std::string&)> WriteLine(const std::string& op) {
    return [op](const std::string& t) {
        return op + " failed! path = " + t + " with err = Interrupted system call";
    };
}

INSTANTIATE_TEST_SUITE_P(
    Ops, FileUtilityReplace,
    ::testing::Values(
        ReplaceOp{"bytes", [](const std::string& t) { return FileUtility::SafeWriteAllBytes(t, "new"); },
                  "new", WriteLine("SafeWriteAllBytes")},
        ReplaceOp{"text", [](const std::string& t) { return FileUtility::SafeWriteAllText(t, "new"); }, "new",
                  WriteLine("SafeWriteAllText")},
        ReplaceOp{"lines",
                  [](const std::string& t) {
                      return FileUtility::SafeWriteAllLines(t, {"n", "w"});
                  },
                  "n\nw\n", WriteLine("SafeWriteAllLines")},
        ReplaceOp{"copy", [](const std::string& t) { return FileUtility::SafeCopyFile(SourceIn(t), t); },
                  "new",
                  [](const std::string& t) {
                      return "SafeCopyFile failed! formFile = " + SourceIn(t) + ", toFile = " + t +
                             ", with err = Interrupted system call";
                  }}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(FileUtilityRename, ReplacesTheDestinationAndMovesTheSource) {
    test::TempDir dir;
    const fs::path from = dir / "a.tmp", to = dir / "a.bytes";
    test::WriteFileBytes(from, "fresh");
    test::WriteFileBytes(to, "stale");
    fs::permissions(from, fs::perms::owner_read);
    EXPECT_TRUE(FileUtility::SafeRenameFile(from.string(), to.string()));
    EXPECT_FALSE(fs::exists(from));
    EXPECT_EQ("fresh", test::ReadFileBytes(to));
    EXPECT_NE(fs::perms::none, Perms(to) & fs::perms::owner_write);
}

TEST(FileUtilityCopy, CreatesTheDestinationFolderAndOverwrites) {
    test::TempDir dir;
    test::WriteFileBytes(dir / "src.txt", "one");
    const std::string dest = (dir / "x/y/dst.txt").string();
    EXPECT_TRUE(FileUtility::SafeCopyFile((dir / "src.txt").string(), dest));
    EXPECT_EQ("one", test::ReadFileBytes(dest));
    test::WriteFileBytes(dir / "src.txt", "two");
    EXPECT_TRUE(FileUtility::SafeCopyFile((dir / "src.txt").string(), dest));
    EXPECT_EQ("two", test::ReadFileBytes(dest));
    EXPECT_TRUE(FileUtility::SafeCopyFile(dest, dest));
    EXPECT_EQ("two", test::ReadFileBytes(dest));
}

// --- Folders ---

class FileUtilityFolders : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* f : {"f1.txt", "s/f2.txt", "s/t/f3.txt", "u/f4.txt"})
            test::WriteFileBytes(src / f, f);
    }
    void ExpectTree(const fs::path& root) {
        for (const char* f : {"f1.txt", "s/f2.txt", "s/t/f3.txt", "u/f4.txt"})
            EXPECT_EQ(f, test::ReadFileBytes(root / f)) << (root / f);
    }

    test::TempDir dir;
    fs::path src = dir / "src";
    fs::path dst = dir / "dst";
    test::ConsoleCapture console;
};

TEST_F(FileUtilityFolders, ClearDirEmptiesOrCreates) {
    EXPECT_TRUE(FileUtility::SafeClearDir(src.string()));
    EXPECT_TRUE(fs::is_directory(src));
    EXPECT_TRUE(fs::is_empty(src));
    EXPECT_TRUE(FileUtility::SafeClearDir(dst.string()));
    EXPECT_TRUE(fs::is_directory(dst));
    EXPECT_TRUE(console.Messages().empty());
}

TEST_F(FileUtilityFolders, DeleteDirRemovesReadOnlyContentButNeverFollowsLinks) {
    test::WriteFileBytes(dir / "outside/keep.txt", "keep");
    fs::create_directory_symlink(dir / "outside", src / "s/link");
    fs::permissions(src / "s/t/f3.txt", fs::perms::owner_read);
    fs::permissions(src / "s/t", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_TRUE(FileUtility::SafeDeleteDir(src.string()));
    EXPECT_FALSE(fs::exists(src));
    EXPECT_EQ("keep", test::ReadFileBytes(dir / "outside/keep.txt"));
    EXPECT_TRUE(console.Messages().empty());
}

TEST_F(FileUtilityFolders, CopyFolderCopiesTheTreeAndHonoursItsFlags) {
    test::WriteFileBytes(dst / "stale.txt", "old");
    EXPECT_TRUE(FileUtility::CopyFolder(src.string(), dst.string(), false, false));
    ExpectTree(dst);
    ExpectTree(src);
    EXPECT_TRUE(fs::exists(dst / "stale.txt"));

    EXPECT_TRUE(FileUtility::CopyFolder(src.string(), dst.string(), true, true));
    ExpectTree(dst);
    EXPECT_FALSE(fs::exists(dst / "stale.txt"));
    EXPECT_FALSE(fs::exists(src));
    EXPECT_TRUE(console.Messages().empty());
}

TEST_F(FileUtilityFolders, CopyFolderGoesOnAfterAFailedSubfolderButKeepsTheSource) {
    test::WriteFileBytes(dst / "s", "a file where a folder belongs");
    EXPECT_FALSE(FileUtility::CopyFolder(src.string(), dst.string(), true, false));
    EXPECT_EQ("f1.txt", test::ReadFileBytes(dst / "f1.txt"));
    EXPECT_EQ("u/f4.txt", test::ReadFileBytes(dst / "u/f4.txt"));
    ExpectTree(src);
    EXPECT_EQ((Strings{"###### CopyFolder:Not a directory: " + (dst / "s").string()}),
              console.Messages(ConsoleMessageType::Error));
}

TEST_F(FileUtilityFolders, FolderCopiesRejectAMissingSourceOrACopyIntoItself) {
    const std::string missing = (dir / "missing").string();
    EXPECT_FALSE(FileUtility::CopyFolder(missing, dst.string(), false, false));
    EXPECT_FALSE(FileUtility::MoveFolder(missing, dst.string(), false));
    EXPECT_FALSE(FileUtility::CopyFolder(src.string(), (src / "s/inner").string(), true, false));
    EXPECT_FALSE(FileUtility::MoveFolder(src.string(), src.string(), true));
    EXPECT_EQ(
        (Strings{"###### CopyFolder:" + missing, "###### MoveFolder:" + missing,
                 "###### CopyFolder:the destination lies inside the source: " + (src / "s/inner").string(),
                 "###### MoveFolder:the destination lies inside the source: " + src.string()}),
        console.Messages(ConsoleMessageType::Error));
    ExpectTree(src);
    EXPECT_FALSE(fs::exists(src / "s/inner"));
}

TEST_F(FileUtilityFolders, MoveFolderCopiesAndLeavesTheSource) {
    test::WriteFileBytes(dst / "stale.txt", "old");
    test::WriteFileBytes(dst / "f1.txt", "old f1");
    EXPECT_TRUE(FileUtility::MoveFolder(src.string(), dst.string(), false));
    ExpectTree(dst);
    ExpectTree(src);
    EXPECT_TRUE(fs::exists(dst / "stale.txt"));
    EXPECT_TRUE(FileUtility::MoveFolder(src.string(), dst.string(), true));
    EXPECT_FALSE(fs::exists(dst / "stale.txt"));
    ExpectTree(dst);
    EXPECT_TRUE(console.Messages().empty());
}

}  // namespace
}  // namespace cove
