// The ring that hands the rendered piano to the audio callback. Each frame
// carries its own stream position as its value, so a frame that arrives
// anywhere but at its place in the stream shows.
#include "audio/PianoRing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace lw::audio {
namespace {

// Frame f of the stream, as both its samples: never 0, exact in a float.
float valueOf(std::int64_t frame)
{
    return static_cast<float>(frame % (1 << 20) + 1);
}

std::vector<float> framesFrom(std::int64_t first, int count)
{
    std::vector<float> frames(2 * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        frames[2 * i] = frames[2 * i + 1] = valueOf(first + i);
    return frames;
}

TEST(PianoRing, TheCallbackTakesFramesAtTheirPlaceAndPlaysThoseNotYetWrittenAsSilence)
{
    PianoRing ring(8);
    ring.write(framesFrom(0, 3).data(), 3);

    // Five frames asked for, three there: the two after them are left as
    // they were, and the callback moves on past them all.
    std::vector<float> mix(10, 0.5f);
    EXPECT_EQ(ring.addTo(mix.data(), 5), 2);
    EXPECT_EQ(mix, (std::vector<float>{1.5f, 1.5f, 2.5f, 2.5f, 3.5f, 3.5f, 0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(ring.taken(), 5);

    // The producer catches up past the frames already played and goes on
    // at the callback's place.
    EXPECT_EQ(ring.room(), 8);
    ring.skip(static_cast<int>(ring.taken() - ring.written()));
    ring.write(framesFrom(5, 8).data(), 8);
    EXPECT_EQ(ring.room(), 0) << "full: nothing more may be written before the callback takes some";
    std::vector<float> next(16, 0.0f);
    EXPECT_EQ(ring.addTo(next.data(), 8), 0);
    EXPECT_EQ(next, framesFrom(5, 8)) << "after wrapping round, every frame at its place";
}

TEST(PianoRing, FramesCrossBetweenThreadsIntactWhileTheCallbackSometimesRunsAhead)
{
    // A small ring, blocks of uneven size and a producer that sometimes
    // lags: it wraps thousands of times and runs empty often.
    PianoRing ring(96);
    constexpr std::int64_t kFrames = 400'000;
    std::atomic<bool> done{false};

    std::thread producer([&] {
        std::int64_t round = 0;
        while (!done.load()) {
            if (const std::int64_t behind = ring.taken() - ring.written(); behind > 0)
                ring.skip(static_cast<int>(behind));
            const auto frames = static_cast<int>(std::min<std::int64_t>(ring.room(), 1 + round % 40));
            if (frames > 0)
                ring.write(framesFrom(ring.written(), frames).data(), frames);
            if (++round % 7 == 0)
                std::this_thread::yield();
        }
    });

    std::int64_t taken = 0, missing = 0, wrong = 0;
    std::vector<float> mix;
    for (int block = 0; taken < kFrames; ++block) {
        const int frames = 1 + block % 64;
        // Most blocks wait for their frames; every tenth takes what is there.
        while (block % 10 != 0 && ring.written() - taken < frames)
            std::this_thread::yield();
        mix.assign(2 * static_cast<std::size_t>(frames), 0.0f);
        const int short_ = ring.addTo(mix.data(), frames);
        missing += short_;
        // The frames there come first, each at its place; the rest untouched.
        for (int i = 0; i < frames; ++i) {
            const float expected = i < frames - short_ ? valueOf(taken + i) : 0.0f;
            wrong += (mix[2 * i] != expected || mix[2 * i + 1] != expected) ? 1 : 0;
        }
        taken += frames;
    }
    done.store(true);
    producer.join();

    EXPECT_EQ(wrong, 0);
    EXPECT_GT(taken - missing, kFrames / 2) << "the blocks that waited got theirs";
}

} // namespace
} // namespace lw::audio
