#pragma once
// A growable byte buffer with a write end and a read cursor. Each TCP
// connection keeps two: outgoing frames are appended to one and erased from
// its front as the socket accepts them; received bytes are appended to the
// other and complete frames are cut from its front.
//
// The data members and operations keep the names the design gives them
// (the m_ fields, the push_/pull_ family, getBytes/getByte/
// setByte); the operations added here (pos, big_endian, prepare_tail, ...)
// follow the snake_case of the push_/pull_ family.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace cove::net {

// Raised when a pull would read past the valid bytes; the stream is unchanged.
class MessageStreamException : public std::exception {
public:
    const char* what() const noexcept override;
};

class MessageStream {
public:
    // The capacity the default constructor asks for.
    static constexpr size_t DEFAULT_SIZE = 128;

    MessageStream();
    explicit MessageStream(size_t size);
    // Copies of the valid bytes; the cursor starts at 0, little-endian.
    MessageStream(const MessageStream& rhs);
    explicit MessageStream(std::string_view bytes);
    MessageStream& operator=(const MessageStream& rhs);
    // The source is left empty (no bytes, cursor at 0) and usable.
    MessageStream(MessageStream&& rhs) noexcept;
    MessageStream& operator=(MessageStream&& rhs) noexcept;

    size_t size() const { return m_size; }
    size_t capacity() const { return m_buffer.size(); }
    size_t pos() const { return m_pos; }
    bool big_endian() const { return m_bBigEndian; }
    void set_big_endian(bool big) { m_bBigEndian = big; }

    // Forgets the valid bytes; the read cursor stays where it is.
    MessageStream& clear();
    void init();
    void reset_pos();

    // A zeroed buffer of the smallest power of two >= size, at least 16.
    static std::vector<uint8_t> roundup(size_t size);
    // Grows (never shrinks) so that capacity() >= size, keeping the valid bytes.
    void reserve(size_t size);

    // Range operations leave the stream unchanged when a range lies outside
    // the valid bytes of this stream or of `data`.
    MessageStream& replace(std::string_view data);
    MessageStream& replace(const MessageStream& data);
    MessageStream& replace(std::string_view data, size_t pos, size_t size);
    MessageStream& replace(const MessageStream& data, size_t pos, size_t size);
    MessageStream& insert(size_t from, std::string_view data, size_t pos, size_t size);
    MessageStream& insert(size_t from, const MessageStream& data, size_t pos, size_t size);
    MessageStream& insert(size_t from, std::string_view data);
    MessageStream& insert(size_t from, const MessageStream& data);
    MessageStream& erase(size_t from, size_t to);

    std::string getBytes() const;
    // The storage itself; the valid bytes are at the front.
    const uint8_t* buffer() const { return m_buffer.data(); }
    uint8_t* buffer() { return m_buffer.data(); }
    // Outside the capacity getByte gives 0 and setByte does nothing.
    uint8_t getByte(size_t pos) const;
    void setByte(size_t pos, uint8_t b);

    MessageStream& push_back(uint8_t data);
    MessageStream& push_byte(uint8_t v);
    MessageStream& push_ushort(uint16_t v);
    MessageStream& push_bytes(std::string_view v);
    // Pulls raise MessageStreamException when too few bytes remain.
    uint8_t pull_byte();
    uint16_t pull_ushort();
    std::string pull_bytes(size_t len);

    // Room for `count` bytes past the valid ones, for a reader that fills the
    // storage directly (a socket receive) before commit_tail makes them valid.
    uint8_t* prepare_tail(size_t count);
    void commit_tail(size_t count);

private:
    std::vector<uint8_t> m_buffer;
    size_t m_size = 0;
    size_t m_pos = 0;
    bool m_bBigEndian = false;

    std::string_view valid_bytes() const;
};

}  // namespace cove::net
