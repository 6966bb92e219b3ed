#pragma once

#include <cstdint>
#include <memory>

namespace lw {

// A random integer generator drawing uniformly from a closed range.
class RandomIntegerGenerator {
public:
    virtual ~RandomIntegerGenerator() = default;
    virtual std::int64_t inRange(std::int64_t low, std::int64_t high) = 0;
};

// Makes the generators. The drawing processes make a new one at the start of
// every repeat, as they always have; tests hand in a scripted source.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual std::unique_ptr<RandomIntegerGenerator> newGenerator() = 0;
};

// Each generator is seeded afresh from the system's entropy, so that draws of
// successive repeats are independent.
class EntropyRandomSource final : public RandomSource {
public:
    std::unique_ptr<RandomIntegerGenerator> newGenerator() override;
};

} // namespace lw
