/*
 * Two random sources share one 64-bit Mersenne Twister generator type. The entropy source seeds
 * each new generator from four random_device draws. The seeded source seeds the n-th generator
 * from its fixed seed and a counter taken under its mutex. Its draws therefore depend only on the
 * seed and the order in which generators are made.
 */
#include "processes/RandomSource.h"

#include <random>

namespace lw {

namespace {

class SeededGenerator final : public RandomIntegerGenerator {
public:
    SeededGenerator()
    {
        std::random_device entropy;
        std::seed_seq seed{entropy(), entropy(), entropy(), entropy()};
        engine_.seed(seed);
    }
    explicit SeededGenerator(std::seed_seq& seed) { engine_.seed(seed); }

    std::int64_t inRange(std::int64_t low, std::int64_t high) override
    {
        // Both low and high can be drawn, and callers must keep low <= high.
        return std::uniform_int_distribution<std::int64_t>(low, high)(engine_);
    }

private:
    std::mt19937_64 engine_;
};

} // namespace

std::unique_ptr<RandomIntegerGenerator> EntropyRandomSource::newGenerator()
{
    return std::make_unique<SeededGenerator>();
}

SeededRandomSource::SeededRandomSource(std::uint64_t seed)
    : seed_(seed)
{
}

std::unique_ptr<RandomIntegerGenerator> SeededRandomSource::newGenerator()
{
    std::uint64_t index = 0;
    {
        std::lock_guard lock(mutex_);
        index = generatorsMade_++;
    }
    // The n-th generator of a seed is seeded from the seed and n alone, so
    // draws are the same on every run.
    std::seed_seq seed{static_cast<std::uint32_t>(seed_), static_cast<std::uint32_t>(seed_ >> 32),
                       static_cast<std::uint32_t>(index), static_cast<std::uint32_t>(index >> 32)};
    return std::make_unique<SeededGenerator>(seed);
}

std::uint64_t entropySeed()
{
    std::random_device entropy;
    // Two 32-bit draws fill the high and the low half of the seed.
    return (static_cast<std::uint64_t>(entropy()) << 32) ^ entropy();
}

} // namespace lw
