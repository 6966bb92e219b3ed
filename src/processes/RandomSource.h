#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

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

// Reproducible draws: every generator is seeded from one sequence that the
// seed fixes, so a run with the same seed draws the same numbers in the same
// order. Generators may be made from any thread; their order decides the draws.
class SeededRandomSource final : public RandomSource {
public:
    explicit SeededRandomSource(std::uint64_t seed);
    std::unique_ptr<RandomIntegerGenerator> newGenerator() override;
    std::uint64_t seed() const { return seed_; }

private:
    std::uint64_t seed_;
    std::mutex mutex_;
    std::uint64_t generatorsMade_ = 0; // under mutex_
};

// Any thread. A seed from the system's entropy, for a run that was given none
// but should say which one it used.
std::uint64_t entropySeed();

} // namespace lw
