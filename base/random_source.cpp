#include "base/random_source.h"

#include <random>

namespace cove {

// PCG32 (O'Neill): small state, good statistics, the same sequence for a
// seed on every platform (the standard distributions are not portable).

RandomSource& RandomSource::Shared() {
    static RandomSource shared;
    return shared;
}

RandomSource::RandomSource() {
    Seed(std::random_device{}());
}

void RandomSource::Seed(uint32_t seed) {
    state_ = 0;
    inc_ = (uint64_t{0xda3e39cb94b95bdb} << 1) | 1;
    Next();
    state_ += seed;
    Next();
}

uint32_t RandomSource::Next() {
    const uint64_t old = state_;
    state_ = old * 6364136223846793005ULL + inc_;
    const auto xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    const auto rot = static_cast<uint32_t>(old >> 59u);
    return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
}

int RandomSource::Range(int minimum, int maximum) {
    if (maximum <= minimum) return minimum;
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maximum) - minimum);
    // Rejection keeps every value equally likely.
    const uint64_t limit = (uint64_t{1} << 32) - ((uint64_t{1} << 32) % span);
    uint64_t draw;
    do draw = Next();
    while (draw >= limit);
    return static_cast<int>(minimum + static_cast<int64_t>(draw % span));
}

float RandomSource::Range(float minimum, float maximum) {
    // 24 bits: every value is a float exactly, and 1 is reachable.
    const float unit = static_cast<float>(Next() >> 8) / static_cast<float>((1u << 24) - 1);
    return minimum + (maximum - minimum) * unit;
}

}  // namespace cove
