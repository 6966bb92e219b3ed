/*
 * Every generator shares one deque of draws, so the script is consumed in order across all
 * generators.
 */
#include "support/ScriptedRandom.h"

namespace lw::test {

namespace {

class ScriptedGenerator final : public RandomIntegerGenerator {
public:
    explicit ScriptedGenerator(std::shared_ptr<std::deque<std::int64_t>> draws)
        : draws_(std::move(draws))
    {
    }

    std::int64_t inRange(std::int64_t low, std::int64_t high) override
    {
        // Running out of draws, or a draw outside [low, high], throws std::out_of_range.
        if (draws_->empty())
            throw std::out_of_range("scripted draws ran out");
        const std::int64_t d = draws_->front();
        // The draw is popped before the range check, so a rejected draw is still used up.
        draws_->pop_front();
        if (d < low || d > high)
            throw std::out_of_range("scripted draw outside the range asked for");
        return d;
    }

private:
    std::shared_ptr<std::deque<std::int64_t>> draws_;
};

} // namespace

ScriptedRandom::ScriptedRandom(std::deque<std::int64_t> draws)
    : draws_(std::make_shared<std::deque<std::int64_t>>(std::move(draws)))
{
}

std::unique_ptr<RandomIntegerGenerator> ScriptedRandom::newGenerator()
{
    // Counts every generator made, whether or not it ever draws.
    ++generators_;
    return std::make_unique<ScriptedGenerator>(draws_);
}

} // namespace lw::test
