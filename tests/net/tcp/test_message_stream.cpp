#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/tcp/message_stream.h"

namespace cove::net {
namespace {

std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

TEST(MessageStream, CapacityIsAPowerOfTwoFromSixteen) {
    struct Case {
        size_t asked;
        size_t capacity;
    };
    for (const Case c : {Case{0, 16}, {1, 16}, {16, 16}, {17, 32}, {128, 128}, {129, 256}, {65535, 65536}}) {
        EXPECT_EQ(c.capacity, MessageStream::roundup(c.asked).size()) << c.asked;
        EXPECT_EQ(c.capacity, MessageStream(c.asked).capacity()) << c.asked;
    }
    MessageStream fresh;
    EXPECT_EQ(128u, fresh.capacity());
    EXPECT_EQ(0u, fresh.size());
    EXPECT_FALSE(fresh.big_endian());
}

TEST(MessageStream, GrowsWithoutLosingBytesAndNeverShrinks) {
    MessageStream s;
    for (int i = 0; i < 128; ++i) s.push_byte(static_cast<uint8_t>(i));
    EXPECT_EQ(128u, s.capacity());
    s.push_byte(200);
    EXPECT_EQ(256u, s.capacity());
    ASSERT_EQ(129u, s.size());
    for (int i = 0; i < 128; ++i) ASSERT_EQ(i, s.getByte(i));
    EXPECT_EQ(200, s.getByte(128));
    s.reserve(16);
    s.erase(0, 129);
    EXPECT_EQ(256u, s.capacity());
}

TEST(MessageStream, UshortByteOrderBothWays) {
    MessageStream little;
    little.push_ushort(0x1234);
    EXPECT_EQ(Bytes({0x34, 0x12}), little.getBytes());
    EXPECT_EQ(0x1234, little.pull_ushort());

    MessageStream big;
    big.set_big_endian(true);
    big.push_ushort(0x1234).push_ushort(0xFFFE);
    EXPECT_EQ(Bytes({0x12, 0x34, 0xFF, 0xFE}), big.getBytes());
    EXPECT_EQ(0x1234, big.pull_ushort());
    EXPECT_EQ(0xFFFE, big.pull_ushort());
    big.init();
    EXPECT_FALSE(big.big_endian());
}

TEST(MessageStream, PullsPastTheValidBytesRaiseAndChangeNothing) {
    MessageStream empty;
    EXPECT_THROW(empty.pull_byte(), MessageStreamException);
    EXPECT_THROW(empty.pull_ushort(), MessageStreamException);

    MessageStream two(Bytes({5, 6}));
    EXPECT_THROW(two.pull_bytes(3), MessageStreamException);
    EXPECT_EQ(0u, two.pos());
    EXPECT_EQ(Bytes({5, 6}), two.pull_bytes(2));
    EXPECT_THROW(two.pull_byte(), MessageStreamException);
    EXPECT_EQ(2u, two.pos());
    EXPECT_EQ("", two.pull_bytes(0));
}

TEST(MessageStream, ClearKeepsTheCursorUntilResetPos) {
    MessageStream s(Bytes({1, 2, 3}));
    s.pull_byte();
    s.pull_byte();
    s.clear();
    EXPECT_EQ(2u, s.pos());
    s.push_bytes(Bytes({7, 8, 9}));
    EXPECT_EQ(9, s.pull_byte());
    s.reset_pos();
    EXPECT_EQ(7, s.pull_byte());
}

TEST(MessageStream, RangeOperations) {
    struct Case {
        const char* name;
        void (*apply)(MessageStream&);
        std::string expected;
    };
    const std::string base = Bytes({1, 2, 3, 4});
    const std::vector<Case> cases = {
        {"insert in the middle",
         [](MessageStream& s) {
             s.insert(2, Bytes({9, 9}));
         },
         Bytes({1, 2, 9, 9, 3, 4})},
        {"insert at the end", [](MessageStream& s) { s.insert(4, Bytes({9})); }, Bytes({1, 2, 3, 4, 9})},
        {"insert part of an array",
         [](MessageStream& s) {
             s.insert(0, Bytes({7, 8, 9}), 1, 2);
         },
         Bytes({8, 9, 1, 2, 3, 4})},
        {"insert itself", [](MessageStream& s) { s.insert(1, s); }, Bytes({1, 1, 2, 3, 4, 2, 3, 4})},
        {"erase the front", [](MessageStream& s) { s.erase(0, 3); }, Bytes({4})},
        {"erase the middle", [](MessageStream& s) { s.erase(1, 3); }, Bytes({1, 4})},
        {"erase nothing", [](MessageStream& s) { s.erase(2, 2); }, Bytes({1, 2, 3, 4})},
        {"replace all",
         [](MessageStream& s) {
             s.replace(Bytes({5, 6}));
         },
         Bytes({5, 6})},
        {"replace from a range",
         [](MessageStream& s) {
             s.replace(Bytes({5, 6, 7}), 1, 2);
         },
         Bytes({6, 7})},
        {"replace with itself shifted", [](MessageStream& s) { s.replace(s, 2, 2); }, Bytes({3, 4})},
        {"insert beyond the valid bytes", [](MessageStream& s) { s.insert(5, Bytes({9})); },
         Bytes({1, 2, 3, 4})},
        {"insert a range outside the array", [](MessageStream& s) { s.insert(0, Bytes({9}), 1, 1); },
         Bytes({1, 2, 3, 4})},
        {"erase past the end", [](MessageStream& s) { s.erase(2, 9); }, Bytes({1, 2, 3, 4})},
        {"erase a reversed range", [](MessageStream& s) { s.erase(3, 1); }, Bytes({1, 2, 3, 4})},
        {"replace from outside", [](MessageStream& s) { s.replace(Bytes({5}), 0, 2); }, Bytes({1, 2, 3, 4})},
    };
    for (const Case& c : cases) {
        MessageStream s(base);
        c.apply(s);
        EXPECT_EQ(c.expected, s.getBytes()) << c.name;
    }
}

TEST(MessageStream, CopiesHoldOnlyTheValidBytes) {
    MessageStream original(1000);
    original.push_bytes("abc");
    original.pull_byte();
    const MessageStream copy(original);
    EXPECT_EQ("abc", copy.getBytes());
    EXPECT_EQ(16u, copy.capacity());
    EXPECT_EQ(0u, copy.pos());
    MessageStream assigned;
    assigned = original;
    EXPECT_EQ("abc", assigned.getBytes());
}

TEST(MessageStream, AMovedFromStreamIsEmptyAndStillUsable) {
    MessageStream original;
    original.push_bytes("abcdef");
    original.pull_byte();
    MessageStream moved(std::move(original));
    EXPECT_EQ("abcdef", moved.getBytes());
    EXPECT_EQ(1u, moved.pos());
    // The source keeps no count of bytes it no longer holds.
    EXPECT_EQ(0u, original.size());  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(0u, original.pos());
    original.push_bytes("xy");
    EXPECT_EQ("xy", original.getBytes());

    MessageStream target;
    target = std::move(moved);
    EXPECT_EQ("abcdef", target.getBytes());
    EXPECT_EQ(0u, moved.size());  // NOLINT(bugprone-use-after-move)
    moved.push_byte(7);
    EXPECT_EQ(std::string(1, '\x07'), moved.getBytes());
}

TEST(MessageStream, BytesOutsideTheCapacityReadAsZeroAndIgnoreWrites) {
    MessageStream s(Bytes({1}));
    s.setByte(3, 42);
    EXPECT_EQ(42, s.getByte(3));
    EXPECT_EQ(1u, s.size());
    s.setByte(16, 1);
    EXPECT_EQ(0, s.getByte(16));
}

TEST(MessageStream, TailFilledInPlaceBecomesValidOnCommit) {
    MessageStream s(Bytes({1}));
    uint8_t* tail = s.prepare_tail(200);
    EXPECT_GE(s.capacity(), 201u);
    tail[0] = 2;
    tail[1] = 3;
    s.commit_tail(2);
    EXPECT_EQ(Bytes({1, 2, 3}), s.getBytes());
    s.commit_tail(s.capacity());
    EXPECT_EQ(3u, s.size());
}

}  // namespace
}  // namespace cove::net
