#include "net/tcp/message_stream.h"

#include <cstring>
#include <utility>

namespace cove::net {

const char* MessageStreamException::what() const noexcept {
    return "MessageStreamException";
}

MessageStream::MessageStream() : MessageStream(DEFAULT_SIZE) {}

MessageStream::MessageStream(size_t size) {
    reserve(size);
}

MessageStream::MessageStream(const MessageStream& rhs) : MessageStream(rhs.valid_bytes()) {}

MessageStream::MessageStream(std::string_view bytes) {
    replace(bytes);
}

MessageStream& MessageStream::operator=(const MessageStream& rhs) {
    if (this != &rhs) {
        MessageStream copy(rhs);
        *this = std::move(copy);
    }
    return *this;
}

MessageStream::MessageStream(MessageStream&& rhs) noexcept
    : m_buffer(std::move(rhs.m_buffer)),
      m_size(std::exchange(rhs.m_size, 0)),
      m_pos(std::exchange(rhs.m_pos, 0)),
      m_bBigEndian(rhs.m_bBigEndian) {
    rhs.m_buffer.clear();
}

MessageStream& MessageStream::operator=(MessageStream&& rhs) noexcept {
    if (this != &rhs) {
        m_buffer = std::move(rhs.m_buffer);
        rhs.m_buffer.clear();
        m_size = std::exchange(rhs.m_size, 0);
        m_pos = std::exchange(rhs.m_pos, 0);
        m_bBigEndian = rhs.m_bBigEndian;
    }
    return *this;
}

MessageStream& MessageStream::clear() {
    m_size = 0;
    return *this;
}

void MessageStream::init() {
    m_bBigEndian = false;
}

void MessageStream::reset_pos() {
    m_pos = 0;
}

std::vector<uint8_t> MessageStream::roundup(size_t size) {
    size_t n = 16;
    while (n < size) n *= 2;
    return std::vector<uint8_t>(n, 0);
}

void MessageStream::reserve(size_t size) {
    if (!m_buffer.empty() && m_buffer.size() >= size) return;
    std::vector<uint8_t> grown = roundup(size);
    if (m_size > 0) std::memcpy(grown.data(), m_buffer.data(), m_size);
    m_buffer = std::move(grown);
}

std::string_view MessageStream::valid_bytes() const {
    return {reinterpret_cast<const char*>(m_buffer.data()), m_size};
}

MessageStream& MessageStream::replace(std::string_view data) {
    return replace(data, 0, data.size());
}

MessageStream& MessageStream::replace(const MessageStream& data) {
    return replace(data, 0, data.size());
}

MessageStream& MessageStream::replace(std::string_view data, size_t pos, size_t size) {
    if (pos > data.size() || size > data.size() - pos) return *this;
    reserve(size);
    if (size > 0) std::memmove(m_buffer.data(), data.data() + pos, size);
    m_size = size;
    return *this;
}

MessageStream& MessageStream::replace(const MessageStream& data, size_t pos, size_t size) {
    if (&data == this) {
        const std::string copy = getBytes();
        return replace(copy, pos, size);
    }
    return replace(data.valid_bytes(), pos, size);
}

MessageStream& MessageStream::insert(size_t from, std::string_view data, size_t pos, size_t size) {
    if (from > m_size || pos > data.size() || size > data.size() - pos) return *this;
    reserve(m_size + size);
    uint8_t* base = m_buffer.data();
    std::memmove(base + from + size, base + from, m_size - from);
    if (size > 0) std::memcpy(base + from, data.data() + pos, size);
    m_size += size;
    return *this;
}

MessageStream& MessageStream::insert(size_t from, const MessageStream& data, size_t pos, size_t size) {
    if (&data == this) {
        const std::string copy = getBytes();
        return insert(from, copy, pos, size);
    }
    return insert(from, data.valid_bytes(), pos, size);
}

MessageStream& MessageStream::insert(size_t from, std::string_view data) {
    return insert(from, data, 0, data.size());
}

MessageStream& MessageStream::insert(size_t from, const MessageStream& data) {
    return insert(from, data, 0, data.size());
}

MessageStream& MessageStream::erase(size_t from, size_t to) {
    if (from > to || to > m_size) return *this;
    uint8_t* base = m_buffer.data();
    std::memmove(base + from, base + to, m_size - to);
    m_size -= to - from;
    return *this;
}

std::string MessageStream::getBytes() const {
    return std::string(valid_bytes());
}

uint8_t MessageStream::getByte(size_t pos) const {
    return pos < m_buffer.size() ? m_buffer[pos] : 0;
}

void MessageStream::setByte(size_t pos, uint8_t b) {
    if (pos < m_buffer.size()) m_buffer[pos] = b;
}

MessageStream& MessageStream::push_back(uint8_t data) {
    reserve(m_size + 1);
    m_buffer[m_size++] = data;
    return *this;
}

MessageStream& MessageStream::push_byte(uint8_t v) {
    return push_back(v);
}

MessageStream& MessageStream::push_ushort(uint16_t v) {
    const uint8_t low = static_cast<uint8_t>(v & 0xFF);
    const uint8_t high = static_cast<uint8_t>(v >> 8);
    reserve(m_size + 2);
    m_buffer[m_size++] = m_bBigEndian ? high : low;
    m_buffer[m_size++] = m_bBigEndian ? low : high;
    return *this;
}

MessageStream& MessageStream::push_bytes(std::string_view v) {
    return insert(m_size, v);
}

uint8_t MessageStream::pull_byte() {
    if (m_size < m_pos + 1) throw MessageStreamException();
    return m_buffer[m_pos++];
}

uint16_t MessageStream::pull_ushort() {
    if (m_size < m_pos + 2) throw MessageStreamException();
    const unsigned b1 = m_buffer[m_pos];
    const unsigned b2 = m_buffer[m_pos + 1];
    m_pos += 2;
    return static_cast<uint16_t>(m_bBigEndian ? b1 * 256 + b2 : b2 * 256 + b1);
}

std::string MessageStream::pull_bytes(size_t len) {
    if (m_pos > m_size || len > m_size - m_pos) throw MessageStreamException();
    std::string out(reinterpret_cast<const char*>(m_buffer.data()) + m_pos, len);
    m_pos += len;
    return out;
}

uint8_t* MessageStream::prepare_tail(size_t count) {
    reserve(m_size + count);
    return m_buffer.data() + m_size;
}

void MessageStream::commit_tail(size_t count) {
    if (count <= m_buffer.size() - m_size) m_size += count;
}

}  // namespace cove::net
