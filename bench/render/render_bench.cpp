// What a render's piano costs, and what of it the 2x oversampling costs:
// medium for 10 repeats rendered into memory (no file), with the synthesiser
// at twice the rate and filtered down, and at the output rate itself. Also
// where the synthesiser's 64-frame control blocks leave the notes: how late
// after their due sample they start, either way. Run by hand:
//   build/release/bin/lw_render_bench [runs]
#include "Statistics.h"
#include "audio/AudioEngine.h"
#include "processes/ProcessTable.h"
#include "processes/RandomSource.h"
#include "render/OfflinePiano.h"
#include "render/Performance.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace lw;

namespace {

constexpr int kRate = 48000;
constexpr int kRepeats = 10;
constexpr int kSynthBlock = 64;

double renderSeconds(const render::Performance& performance, int oversampling, double musicSeconds)
{
    render::OfflinePiano piano(performance.calls, kRate, oversampling, audio::defaultSoundfontCandidates(),
                               audio::kDefaultPianoGain);
    if (!piano.loaded()) {
        std::fprintf(stderr, "%s\n", piano.problem().c_str());
        std::exit(1);
    }
    std::vector<float> block(2 * render::OfflinePiano::kBlockFrames);
    const auto frames = static_cast<std::int64_t>(musicSeconds * kRate);
    const auto start = std::chrono::steady_clock::now();
    float sink = 0;
    for (std::int64_t done = 0; done < frames; done += render::OfflinePiano::kBlockFrames) {
        std::fill(block.begin(), block.end(), 0.0f);
        piano.addTo(block.data(), render::OfflinePiano::kBlockFrames);
        sink += block[0];
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (sink == 12345.0f)
        std::puts("");
    return seconds;
}

// How late the synthesiser's block grid leaves each note-on: the mean and
// the largest, in output frames.
void blockLateness(const render::Performance& performance, int oversampling)
{
    double sum = 0;
    double worst = 0;
    int count = 0;
    for (const auto& call : performance.calls) {
        if (call.velocity == 0)
            continue;
        const double synthFrame = call.dueMicros * 1e-6 * kRate * oversampling;
        const double start = std::ceil(synthFrame / kSynthBlock) * kSynthBlock;
        const double late = (start - synthFrame) / oversampling;
        sum += late;
        worst = std::max(worst, late);
        ++count;
    }
    std::printf("  oversampling %d: notes start %.1f frames (%.3f ms) after their due sample on average, at most "
                "%.0f (%.3f ms)\n",
                oversampling, sum / count, sum / count * 1e3 / kRate, worst, worst * 1e3 / kRate);
}

double median(const std::vector<double>& v)
{
    return lw::bench::percentile(v, 0.5);
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    SeededRandomSource random(1);
    const render::Performance performance =
        render::perform(processEntry(ProcessId::Medium), {kRepeats, std::nullopt}, random);
    const double music = performance.endMicros * 1e-6;
    std::printf("medium, %d repeats: %.1f s of music at %d Hz, %d runs each, interleaved\n", kRepeats, music, kRate,
                runs);

    std::vector<double> twice;
    std::vector<double> once;
    for (int r = 0; r < runs; ++r) {
        twice.push_back(renderSeconds(performance, 2, music));
        once.push_back(renderSeconds(performance, 1, music));
    }
    const double x2 = music / median(twice);
    const double x1 = music / median(once);
    std::printf("  piano at 2x and filtered down: median %.2f s, %.1fx real time\n", median(twice), x2);
    std::printf("  piano at the output rate:      median %.2f s, %.1fx real time\n", median(once), x1);
    blockLateness(performance, 2);
    blockLateness(performance, 1);
    std::printf("oversampling x_realtime_2x=%.1f x_realtime_1x=%.1f cost=%.0f%%\n", x2, x1, 100.0 * (x1 / x2 - 1.0));
    return 0;
}
