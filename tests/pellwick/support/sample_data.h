// Deterministic sample data for the decoder's tests and benchmark: text
// (prose and unit AI script lines), binary records, runs and noise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace implode_test {

// A small fast generator (splitmix64), the same sequence on every platform.
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next();
    // 0 <= result < bound
    std::uint32_t Below(std::uint32_t bound) {
        return static_cast<std::uint32_t>((Next() >> 32) * bound >> 32);
    }

  private:
    std::uint64_t state_;
};

std::vector<unsigned char> MakeText(std::size_t size, std::uint64_t seed);
std::vector<unsigned char> MakeBinary(std::size_t size, std::uint64_t seed);
std::vector<unsigned char> MakeNoise(std::size_t size, std::uint64_t seed);
// Text and binary in alternating stretches of a few KiB to a few dozen KiB.
std::vector<unsigned char> MakeMixed(std::size_t size, std::uint64_t seed);

} // namespace implode_test
