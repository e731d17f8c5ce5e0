// The block decoder shared by utf8_ssse3.cpp and utf8_avx2.cpp, written once
// over `Ops`: the vector width and its operations, which each of those files
// defines before including this one inside its own unnamed namespace. Only
// plain C++ and the intrinsics are used here (no library templates), so
// nothing compiled for wider instructions is shared with other files.
//
// A block of Ops::kWidth bytes is classified at once: each byte is copied as
// it is (ASCII, or part of a valid sequence), starts an invalid part (one
// U+FFFD), or continues that invalid part (nothing). Whether a lead byte is
// valid comes from its own byte, the next one (three 16-entry nibble
// tables) and whether the two after it are continuation bytes; how many
// bytes each lead takes reaches the bytes after it through shifts that bring
// in the end of the previous block. The output is written four input bytes
// at a time: the three classes of four bytes (81 cases) pick a byte shuffle
// from a table, which copies the kept bytes and puts U+FFFD in for the
// replaced ones, and a length.

constexpr size_t kAfter = 3;  // bytes read past a block
constexpr size_t kWidth = Ops::kWidth;
using V = Ops::V;

// Categories of a lead byte with a second byte that may follow it; a lead
// takes its second byte when the three tables (by the lead's high nibble,
// its low nibble and the second byte's high nibble) share a category.
enum : uint8_t {
    kC2toCF = 1,   // any continuation after
    kD0toDF = 2,   // any continuation after
    kE0 = 4,       // A0-BF after (no overlong forms)
    kE1toEF = 8,   // E1-EC, EE, EF: any continuation after
    kED = 16,      // 80-9F after (no surrogates)
    kF0 = 32,      // 90-BF after (no overlong forms)
    kF1toF3 = 64,  // any continuation after
    kF4 = 128,     // 80-8F after (nothing past U+10FFFF)
};

// clang-format off
alignas(16) constexpr uint8_t kByLeadHigh[16] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0-B: no lead
    kC2toCF, kD0toDF, kE0 | kE1toEF | kED, kF0 | kF1toF3 | kF4};
constexpr uint8_t kLowAny = kC2toCF | kD0toDF | kE1toEF;
alignas(16) constexpr uint8_t kByLeadLow[16] = {
    kD0toDF | kE0 | kF0,          // x0
    kD0toDF | kE1toEF | kF1toF3,  // x1
    kLowAny | kF1toF3,            // x2
    kLowAny | kF1toF3,            // x3
    kLowAny | kF4,                // x4
    kLowAny, kLowAny, kLowAny, kLowAny, kLowAny, kLowAny, kLowAny, kLowAny,  // x5-xC
    kC2toCF | kD0toDF | kED,      // xD
    kLowAny, kLowAny};            // xE, xF
constexpr uint8_t kAnySecond = kC2toCF | kD0toDF | kE1toEF | kF1toF3;
alignas(16) constexpr uint8_t kBySecondHigh[16] = {
    0, 0, 0, 0, 0, 0, 0, 0,    // 0-7: not a continuation
    kAnySecond | kED | kF4,    // 80-8F
    kAnySecond | kED | kF0,    // 90-9F
    kAnySecond | kE0 | kF0,    // A0-AF
    kAnySecond | kE0 | kF0,    // B0-BF
    0, 0, 0, 0};               // C0-FF: not a continuation
// clang-format on

// For four input bytes of classes c0..c3 (0 nothing, 1 copied, 2 replaced),
// case c0 + 3 c1 + 9 c2 + 27 c3: the shuffle of a source holding the four
// bytes at 0-3 (first half of eight) or 4-7 (second half) and U+FFFD at
// 13-15, and the number of bytes it makes.
struct GroupTables {
    alignas(16) uint8_t shuffle[2][81][16];
    uint8_t length[81];
};

constexpr GroupTables MakeGroupTables() {
    GroupTables t{};
    for (int half = 0; half < 2; ++half) {
        for (int index = 0; index < 81; ++index) {
            int out = 0;
            for (int b = 0, rest = index; b < 4; ++b, rest /= 3) {
                if (rest % 3 == 1) t.shuffle[half][index][out++] = static_cast<uint8_t>(4 * half + b);
                if (rest % 3 == 2)
                    for (uint8_t r = 13; r < 16; ++r) t.shuffle[half][index][out++] = r;
            }
            t.length[index] = static_cast<uint8_t>(out);
            while (out < 16) t.shuffle[half][index][out++] = 0x80;
        }
    }
    return t;
}

constexpr GroupTables kGroups = MakeGroupTables();

// kWidth bytes of 0xFF then kWidth of zero: a load at kWidth - n keeps the
// first n bytes of a block.
struct InsideMasks {
    uint8_t bytes[2 * kWidth];
};
constexpr InsideMasks MakeInsideMasks() {
    InsideMasks m{};
    for (size_t i = 0; i < kWidth; ++i) m.bytes[i] = 0xFF;
    return m;
}
constexpr InsideMasks kInside = MakeInsideMasks();

V Byte(int b) {
    return Ops::Splat(static_cast<char>(b));
}

V NonZero(V x) {
    return Ops::AndNot(Ops::Eq(x, Ops::Zero()), Byte(-1));
}

struct Kinds {
    V notRaw;    // bytes not copied as they are
    V replaced;  // bytes that start an invalid part
};

class Classifier {
public:
    // The block at p (with kAfter readable bytes after it) whose first
    // vector is x0 and has a byte >= 0x80.
    Kinds Next(const char* p, V x0) {
        const V x1 = Ops::Load(p + 1), x2 = Ops::Load(p + 2), x3 = Ops::Load(p + 3);
        const V low = Byte(0x0F);
        const V categories = Ops::And(Ops::And(Ops::Lookup(kByLeadHigh, Ops::HighNibbles(x0)),
                                               Ops::Lookup(kByLeadLow, Ops::And(x0, low))),
                                      Ops::Lookup(kBySecondHigh, Ops::HighNibbles(x1)));
        // Each as 0xFF or 0 per byte. A continuation byte (80-BF) is below
        // -64 as a signed byte; a lead of three or four bytes above -33, of
        // four above -17.
        const V takes1 = NonZero(categories);
        const V cont2 = Ops::Gt(Byte(-64), x2), cont3 = Ops::Gt(Byte(-64), x3);
        const V long3 = Ops::Gt(x0, Byte(-33)), long4 = Ops::Gt(x0, Byte(-17));
        const V takes2 = Ops::And(takes1, Ops::And(cont2, long3));
        const V takes3 = Ops::And(takes2, Ops::And(cont3, long4));
        const V valid = Ops::Or(Ops::Or(Ops::AndNot(long3, takes1), Ops::AndNot(long4, takes2)), takes3);
        // Bytes each lead takes (0-3), and the same for valid leads alone.
        const V taken = Ops::Sub(Ops::Sub(Ops::Sub(Ops::Zero(), takes1), takes2), takes3);
        const V takenValid = Ops::And(valid, taken);
        const V owned = Reach(taken, taken_), ownedValid = Reach(takenValid, takenValid_);
        taken_ = taken, takenValid_ = takenValid;
        const V loneNonAscii = Ops::AndNot(valid, Ops::Gt(Ops::Zero(), x0));
        return {Ops::And(loneNonAscii, Ops::Eq(ownedValid, Ops::Zero())),
                Ops::And(loneNonAscii, Ops::Eq(owned, Ops::Zero()))};
    }

    // The block was ASCII: nothing reaches into the next one.
    void Ascii() { taken_ = takenValid_ = Ops::Zero(); }

private:
    // Nonzero at each byte that a lead one, two or three bytes before takes.
    static V Reach(V now, V before) {
        return Ops::Max(
            Ops::Max(Ops::Later<1>(now, before), Ops::SubSat(Ops::Later<2>(now, before), Byte(1))),
            Ops::SubSat(Ops::Later<3>(now, before), Byte(2)));
    }

    V taken_ = Ops::Zero(), takenValid_ = Ops::Zero();
};

// The block at `at` with kAfter bytes after it: in place where the text has
// them, else copied into `window` with zeros (ASCII, which never continues a
// sequence) beyond the text.
const char* Around(const char* text, size_t size, size_t at, char (&window)[kWidth + kAfter]) {
    if (at + kWidth + kAfter <= size) return text + at;
    for (size_t i = 0; i < kWidth + kAfter; ++i) window[i] = at + i < size ? text[at + i] : 0;
    return window;
}

uint32_t Bits(V x) {
    return Ops::Mask(x);
}
constexpr uint32_t kFull = kWidth == 32 ? 0xFFFFFFFFu : (1u << kWidth) - 1;

size_t BlockValidPrefix(const char* text, size_t size) {
    char window[kWidth + kAfter];
    Classifier classifier;
    for (size_t at = 0; at < size; at += kWidth) {
        const char* p = Around(text, size, at, window);
        const V x0 = Ops::Load(p);
        if (Bits(x0) == 0) {
            classifier.Ascii();
            continue;
        }
        // Bytes past the end read as ASCII: a first fault is always inside the text.
        const uint32_t notRaw = Bits(classifier.Next(p, x0).notRaw);
        if (notRaw) return at + static_cast<size_t>(__builtin_ctz(notRaw));
    }
    return size;
}

size_t BlockOutputLength(const char* text, size_t size) {
    char window[kWidth + kAfter];
    Classifier classifier;
    size_t length = 0;
    for (size_t at = 0; at < size; at += kWidth) {
        const char* p = Around(text, size, at, window);
        const size_t count = size - at < kWidth ? size - at : kWidth;
        const V x0 = Ops::Load(p);
        if (Bits(x0) == 0) {
            classifier.Ascii();
            length += count;
            continue;
        }
        const Kinds kinds = classifier.Next(p, x0);
        const uint32_t inside = count == kWidth ? kFull : (1u << count) - 1;
        length += static_cast<size_t>(__builtin_popcount(~Bits(kinds.notRaw) & inside)) +
                  3 * static_cast<size_t>(__builtin_popcount(Bits(kinds.replaced) & inside));
    }
    return length;
}

// A function, not a constant: a vector constant at namespace scope would be
// built at start-up, with this file's instructions, on any processor.
__m128i ReplacementAtEnd() {
    return _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '\xEF', '\xBF', '\xBD');
}

char* WriteGroup(char* w, __m128i source, int half, uint32_t index) {
    const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(kGroups.shuffle[half][index]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm_shuffle_epi8(source, shuffle));
    return w + kGroups.length[index];
}

// Sixteen bytes of a block, four groups of four.
char* WriteLane(char* w, __m128i bytes, const uint32_t* index) {
    const __m128i first = _mm_or_si128(_mm_move_epi64(bytes), ReplacementAtEnd());
    const __m128i second = _mm_or_si128(_mm_unpackhi_epi64(bytes, _mm_setzero_si128()), ReplacementAtEnd());
    w = WriteGroup(w, first, 0, index[0]);
    w = WriteGroup(w, first, 1, index[1]);
    w = WriteGroup(w, second, 0, index[2]);
    return WriteGroup(w, second, 1, index[3]);
}

char* BlockWrite(const char* text, size_t size, char* w) {
    char window[kWidth + kAfter];
    Classifier classifier;
    for (size_t at = 0; at < size; at += kWidth) {
        const char* p = Around(text, size, at, window);
        const size_t count = size - at < kWidth ? size - at : kWidth;
        const V x0 = Ops::Load(p);
        if (count == kWidth && Bits(x0) == 0) {
            classifier.Ascii();
            Ops::Store(w, x0);
            w += kWidth;
            continue;
        }
        const Kinds kinds = classifier.Next(p, x0);
        if (count == kWidth && Bits(kinds.notRaw) == 0) {
            Ops::Store(w, x0);
            w += kWidth;
            continue;
        }
        V classes = Ops::Or(Ops::AndNot(kinds.notRaw, Byte(1)), Ops::And(kinds.replaced, Byte(2)));
        if (count < kWidth)
            classes =
                Ops::And(classes, Ops::Load(reinterpret_cast<const char*>(kInside.bytes) + kWidth - count));
        alignas(32) uint32_t index[kWidth / 4];
        Ops::GroupIndexes(classes, index);
        w = WriteLane(w, Ops::Lane<0>(x0), index);
        if constexpr (kWidth == 32) w = WriteLane(w, Ops::Lane<1>(x0), index + 4);
    }
    return w;
}
