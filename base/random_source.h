#pragma once
// The runtime's seedable random numbers: one generator, seeded once (from
// the system's entropy) on first use, or by Seed for a repeatable run. Two
// draws in a row differ however close together they come. Main thread.
#include <cstdint>

namespace cove {

class RandomSource {
public:
    // The runtime's shared generator.
    static RandomSource& Shared();

    void Seed(uint32_t seed);
    // minimum <= n < maximum; minimum when the range is empty.
    int Range(int minimum, int maximum);
    // minimum <= f <= maximum (the bounds in either order).
    float Range(float minimum, float maximum);

    RandomSource();
    explicit RandomSource(uint32_t seed) { Seed(seed); }

private:
    uint32_t Next();
    uint64_t state_ = 0;
    uint64_t inc_ = 1;
};

}  // namespace cove
