#include <gtest/gtest.h>

#include <filesystem>

#include "core/rijndael.h"
#include "hotupdate/detail/list_writer.h"
#include "tests/hotupdate/update_fixture.h"
#include "tests/support/test_support.h"

namespace cove {
namespace {

namespace fs = std::filesystem;

class ListWriterResults : public ::testing::Test {
protected:
    void SetUp() override {
        Rijndael::Instance().SetEncryptKey(std::string(test::kTextKey));
        fs::create_directories(dir / "blocked");
    }

    test::TempDir dir;
    test::ConsoleCapture console;
};

TEST_F(ListWriterResults, FlushReportsAFailedBackgroundWriteOnceAndKeepsWhatWasThere) {
    hotupdate::ListWriter writer;
    writer.Post((dir / "blocked").string(), "a = 1\n");
    writer.Post((dir / "good.bytes").string(), "b = 2\n");
    EXPECT_FALSE(writer.Flush());
    EXPECT_TRUE(console.Contains("###### The local list is not written; kept the old one: " +
                                 (dir / "blocked").string()));
    EXPECT_TRUE(fs::is_directory(dir / "blocked"));
    EXPECT_EQ(test::Decrypt(test::ReadFileBytes(dir / "good.bytes")), "b = 2\n");

    // Reported once: the writes after it are judged on their own.
    writer.Post((dir / "good.bytes").string(), "b = 3\n");
    EXPECT_TRUE(writer.Flush());
    EXPECT_EQ(test::Decrypt(test::ReadFileBytes(dir / "good.bytes")), "b = 3\n");
}

TEST_F(ListWriterResults, WriteNowTellsWhetherTheListIsOnDisk) {
    struct Case {
        fs::path path;
        std::string text;
        bool written;
    };
    const Case cases[] = {
        {dir / "list.bytes", "a = 1\n", true},
        {dir / "empty.bytes", "", true},  // an empty list is an empty file
        {dir / "blocked", "a = 1\n", false},
    };
    for (const Case& c : cases) EXPECT_EQ(hotupdate::ListWriter::WriteNow(c.path.string(), c.text), c.written) << c.path;
    EXPECT_EQ(test::ReadFileBytes(dir / "empty.bytes"), "");
}

}  // namespace
}  // namespace cove
