// The decoder for any processor: one table lookup and a shift per byte (a
// state machine whose states are bit offsets into the byte's table entry),
// with the output written by fixed-size stores and no branch that depends on
// the bytes except the skip over runs of ASCII.
#include <cstdint>
#include <cstring>

#include "base/utf8_kernels.h"

namespace cove::utf8::kernels {
namespace {

// States: what the bytes read so far still need.
enum State : uint8_t {
    kStart,    // nothing pending
    kNeed1,    // one continuation byte (80-BF)
    kNeed2,    // two
    kNeed3,    // three
    kAfterE0,  // A0-BF, then one more (no overlong forms)
    kAfterED,  // 80-9F, then one more (no surrogates)
    kAfterF0,  // 90-BF, then two more (no overlong forms)
    kAfterF4,  // 80-8F, then two more (nothing past U+10FFFF)
};

// Each byte's entry holds one 8-bit field per state, at bit 8 * state:
//   bit 0     the byte continues the pending sequence
//   bits 3-5  8 * the next state (a continuation's successor, or where the
//             byte leads when it starts afresh)
// and the start state's field (never a continuation) also holds:
//   bit 1     the byte is invalid wherever it stands (80-C1, F5-FF)
//   bit 2     the byte leads a sequence of two to four bytes
constexpr uint64_t kContinues = 1, kInvalid = 2, kLeads = 4, kNextMask = 0x38;

constexpr State Fresh(uint8_t b) {
    if (b < 0x80) return kStart;
    if (b >= 0xC2 && b <= 0xDF) return kNeed1;
    if (b == 0xE0) return kAfterE0;
    if (b == 0xED) return kAfterED;
    if (b >= 0xE1 && b <= 0xEF) return kNeed2;
    if (b == 0xF0) return kAfterF0;
    if (b >= 0xF1 && b <= 0xF3) return kNeed3;
    if (b == 0xF4) return kAfterF4;
    return kStart;
}

constexpr bool Accepts(State s, uint8_t b) {
    switch (s) {
        case kStart:
            return false;
        case kAfterE0:
            return b >= 0xA0 && b <= 0xBF;
        case kAfterED:
            return b >= 0x80 && b <= 0x9F;
        case kAfterF0:
            return b >= 0x90 && b <= 0xBF;
        case kAfterF4:
            return b >= 0x80 && b <= 0x8F;
        default:
            return b >= 0x80 && b <= 0xBF;
    }
}

constexpr State Successor(State s) {
    switch (s) {
        case kNeed2:
        case kAfterE0:
        case kAfterED:
            return kNeed1;
        case kNeed3:
        case kAfterF0:
        case kAfterF4:
            return kNeed2;
        default:
            return kStart;
    }
}

struct Rows {
    uint64_t row[256];
};

constexpr Rows MakeRows() {
    Rows rows{};
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<uint8_t>(b);
        for (int s = 0; s < 8; ++s) {
            const auto state = static_cast<State>(s);
            uint64_t field = Accepts(state, byte) ? (uint64_t{Successor(state)} << 3) | kContinues
                                                  : uint64_t{Fresh(byte)} << 3;
            if (s == kStart) {
                const bool invalid = (byte >= 0x80 && byte <= 0xC1) || byte >= 0xF5;
                field |= invalid ? kInvalid : (Fresh(byte) != kStart ? kLeads : 0);
            }
            rows.row[b] |= field << (8 * s);
        }
    }
    return rows;
}

constexpr Rows kRows = MakeRows();

// U+FFFD as a little-endian word; stores write four bytes of which the
// fourth is overwritten next.
constexpr uint32_t kReplacementWord = 0xBDBFEF;

constexpr uint64_t kHighBits = 0x8080808080808080ull;

uint64_t Word(const char* p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

void Store4(char* at, uint32_t word) {
    std::memcpy(at, &word, sizeof word);
}

size_t ValidPrefix(const char* text, size_t size) {
    unsigned shift = 0;  // 8 * state
    size_t start = 0;    // where the pending sequence starts
    for (size_t i = 0; i < size;) {
        // Eight bytes of ASCII with nothing pending: one test, no branch per byte.
        if (i + 8 <= size && (shift | (Word(text + i) & kHighBits)) == 0) {
            i += 8;
            continue;
        }
        const uint64_t row = kRows.row[static_cast<uint8_t>(text[i])];
        const uint64_t field = row >> shift;
        if (!(field & kContinues)) {
            if (shift != 0) return start;
            if (row & kInvalid) return i;
            start = i;
        }
        shift = static_cast<unsigned>(field & kNextMask);
        ++i;
    }
    return shift == 0 ? size : start;
}

// Writes the decoded text. A byte that cannot continue the pending sequence
// rewinds the output to the sequence's start and puts one U+FFFD there; the
// byte itself then counts afresh. The output position never moves back past
// bytes already final, so it only grows. Measuring first would take as long
// as writing: the caller gives room for the worst case instead.
class Decoder {
public:
    explicit Decoder(char* out) : out_(out) {}

    size_t Run(const char* text, size_t size) {
        size_t i = 0;
        for (; i + 8 <= size;) {
            // Eight bytes of ASCII with nothing pending are copied at once. The
            // test is one branch that goes the same way through a run of text
            // or of binary alike.
            const uint64_t word = Word(text + i);
            if ((shift_ | (word & kHighBits)) == 0) {
                std::memcpy(out_ + w_, &word, sizeof word);
                w_ += 8, i += 8;
                continue;
            }
            Step(static_cast<uint8_t>(text[i++]));
        }
        for (; i < size; ++i) Step(static_cast<uint8_t>(text[i]));
        if (shift_ != 0) {  // cut short at the end
            Store4(out_ + start_, kReplacementWord);
            w_ = start_ + 3;
        }
        return w_;
    }

private:
    // Cases are picked with masks rather than conditions or selects, which
    // compilers turn into branches that binary input would mispredict.
    [[gnu::always_inline]] void Step(uint8_t byte) {
        const uint64_t row = kRows.row[byte];
        const uint64_t field = row >> shift_;
        const uint64_t continues = field & kContinues;
        const uint64_t broken = static_cast<uint64_t>(shift_ != 0) & (continues ^ 1);
        const size_t at = w_ + ((start_ - w_) & (0 - broken));
        Store4(out_ + at, kReplacementWord);
        const size_t next = at + 3 * broken;
        const uint64_t kept = continues | (((row & kInvalid) >> 1) ^ 1);
        Store4(out_ + next, kReplacementWord ^ ((kReplacementWord ^ byte) & static_cast<uint32_t>(0 - kept)));
        w_ = next + 3 - 2 * kept;
        const uint64_t leads = (continues ^ 1) & ((row & kLeads) >> 2);
        start_ += (next - start_) & (0 - leads);
        shift_ = static_cast<unsigned>(field & kNextMask);
    }

    char* out_;
    unsigned shift_ = 0;        // 8 * state
    size_t w_ = 0, start_ = 0;  // output positions: the end, the pending sequence
};

char* Write(const char* text, size_t size, char* out) {
    return out + Decoder(out).Run(text, size);
}

constexpr Kernel kScalar{ValidPrefix, nullptr, Write};

#include "base/utf16_units.inl"

char* Utf16Write(const char* units, size_t count, bool bigEndian, char* out) {
    return UnitsWrite(units, 0, count, count, bigEndian, out);
}

constexpr Utf16Kernel kScalarUtf16{nullptr, Utf16Write};

}  // namespace

const Kernel& Scalar() {
    return kScalar;
}
const Utf16Kernel& ScalarUtf16() {
    return kScalarUtf16;
}

}  // namespace cove::utf8::kernels
