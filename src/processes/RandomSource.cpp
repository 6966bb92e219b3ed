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

    std::int64_t inRange(std::int64_t low, std::int64_t high) override
    {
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

} // namespace lw
