#pragma once

#include "processes/RandomSource.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <stdexcept>

namespace lw::test {

// Hands out a script of draws, in order, whichever generator asks; counts
// the generators made. Running out of script is a test error.
class ScriptedRandom final : public RandomSource {
public:
    explicit ScriptedRandom(std::deque<std::int64_t> draws);
    std::unique_ptr<RandomIntegerGenerator> newGenerator() override;

    std::size_t generatorsMade() const { return generators_; }
    std::size_t drawsLeft() const { return draws_->size(); }

private:
    std::shared_ptr<std::deque<std::int64_t>> draws_;
    std::size_t generators_ = 0;
};

} // namespace lw::test
