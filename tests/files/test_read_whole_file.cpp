// FileUtility::ReadWholeFile, the quiet read every subsystem uses for a
// whole file: bytes as they are, and none for what is not a regular file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "files/file_utility.h"
#include "tests/support/test_support.h"

namespace cove {
namespace {

namespace fs = std::filesystem;

TEST(ReadWholeFile, ReturnsTheBytesAndLeavesTheFileAsItWas) {
    test::TempDir dir;
    const fs::path file = dir.path() / "data.bin";
    const std::string bytes("a\0b\r\nc", 6);
    test::WriteFileBytes(file, bytes);
    fs::permissions(file, fs::perms::owner_read);
    test::ConsoleCapture console;

    EXPECT_EQ(FileUtility::ReadWholeFile(file.string()), bytes);
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::owner_write, fs::perms::none);
    EXPECT_TRUE(console.Lines().empty());
    fs::permissions(file, fs::perms::owner_all);
}

TEST(ReadWholeFile, RefusesWhatIsNotARegularFile) {
    test::TempDir dir;
    const fs::path pipe = dir.path() / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    test::WriteFileBytes(dir.path() / "empty", "");
    test::ConsoleCapture console;

    EXPECT_EQ(FileUtility::ReadWholeFile(dir.str()), std::nullopt);  // a folder
    EXPECT_EQ(FileUtility::ReadWholeFile(pipe.string()), std::nullopt);
    EXPECT_EQ(FileUtility::ReadWholeFile((dir.path() / "missing").string()), std::nullopt);
    EXPECT_EQ(FileUtility::ReadWholeFile(""), std::nullopt);
    EXPECT_EQ(FileUtility::ReadWholeFile((dir.path() / "empty").string()), std::string());
    EXPECT_TRUE(console.Lines().empty());
}

}  // namespace
}  // namespace cove
