// UTF-16 to UTF-8 one unit at a time, shared by utf8.cpp and utf8_ssse3.cpp
// (which includes it inside its own unnamed namespace, compiled for its
// instruction set). Plain C++ only: no library templates.
//
// Each unit is decoded from itself and its neighbours alone: the first unit
// of a surrogate pair makes the first two bytes of the code point, the
// second the last two, and any other surrogate U+FFFD. The cases are selected by masks, so no step waits
// on the one before except for the output position, and a run of units can
// start anywhere.

// A code point's UTF-8 bytes (little-endian in a word) and their count.
struct Encoded {
    uint32_t bytes;
    uint32_t length;
};

// The high bits of a lead byte, by sequence length.
constexpr uint32_t kLeadMark[5] = {0, 0, 0xC0, 0xE0, 0xF0};
constexpr uint32_t kReplacementCode = 0xFFFD, kReplacementBytes = 0xBDBFEF;

// The UTF-8 length of a code point by its number of significant bits (a
// lookup rather than comparisons, which compilers may turn into branches).
struct LengthsByBits {
    uint8_t length[33];
};
constexpr LengthsByBits MakeLengthsByBits() {
    LengthsByBits t{};
    for (int bits = 0; bits <= 32; ++bits)
        t.length[bits] = bits <= 7 ? 1 : bits <= 11 ? 2 : bits <= 16 ? 3 : 4;
    return t;
}
constexpr LengthsByBits kLengthsByBits = MakeLengthsByBits();

inline Encoded Encode(uint32_t cp) {
    const uint32_t length = kLengthsByBits.length[32 - __builtin_clz(cp | 1)];
    const uint32_t tail =
        (0x80 | ((cp >> 12) & 0x3F)) | (0x80 | ((cp >> 6) & 0x3F)) << 8 | (0x80 | (cp & 0x3F)) << 16;
    const uint32_t lead = kLeadMark[length] | (cp >> (6 * (length - 1)));
    return {lead | (tail >> (8 * (4 - length))) << 8, length};
}

// Stores four bytes, of which only the encoded ones are kept.
inline void Put(char* at, uint32_t bytes) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    bytes = __builtin_bswap32(bytes);
#endif
    __builtin_memcpy(at, &bytes, sizeof bytes);
}

// Unit i of units stored as bytes in the given order.
inline uint32_t UnitAt(const char* units, size_t i, bool bigEndian) {
    const auto* p = reinterpret_cast<const unsigned char*>(units) + 2 * i;
    return bigEndian ? (uint32_t{p[0]} << 8 | p[1]) : (uint32_t{p[1]} << 8 | p[0]);
}

inline uint32_t HighSurrogate(uint32_t u) {
    return (u & 0xFC00) == 0xD800;
}
inline uint32_t LowSurrogate(uint32_t u) {
    return (u & 0xFC00) == 0xDC00;
}

// The UTF-8 of unit i of count: the first half of a pair makes the first
// two bytes of its code point, the second half the last two.
inline Encoded UnitBytes(const char* units, size_t i, size_t count, bool bigEndian) {
    const uint32_t u = UnitAt(units, i, bigEndian);
    const uint32_t next = i + 1 < count ? UnitAt(units, i + 1, bigEndian) : 0;
    const uint32_t before = i ? UnitAt(units, i - 1, bigEndian) : 0;
    const uint32_t first = HighSurrogate(u) & LowSurrogate(next),
                   second = LowSurrogate(u) & HighSurrogate(before);
    const uint32_t paired = first | second, lone = paired ^ ((u & 0xF800) == 0xD800);
    const uint32_t high = first ? u : before, low = first ? next : u;
    const uint32_t joined = 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
    uint32_t cp = u ^ ((u ^ joined) & (0 - paired));
    cp ^= (cp ^ kReplacementCode) & (0 - lone);
    const Encoded e = Encode(cp);
    return {e.bytes >> (16 * second), paired ? 2 : e.length};
}

// UTF-8 length of units [from, to) of count.
inline size_t UnitsLength(const char* units, size_t from, size_t to, size_t count, bool bigEndian) {
    size_t length = 0;
    for (size_t i = from; i < to; ++i) length += UnitBytes(units, i, count, bigEndian).length;
    return length;
}

// Writes units [from, to) of count; returns the end.
inline char* UnitsWrite(const char* units, size_t from, size_t to, size_t count, bool bigEndian, char* w) {
    for (size_t i = from; i < to; ++i) {
        const Encoded e = UnitBytes(units, i, count, bigEndian);
        Put(w, e.bytes);
        w += e.length;
    }
    return w;
}
