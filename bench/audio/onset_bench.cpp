// Onset benchmark: a steady pulse of piano notes (one every 100 ms, each a
// short note-on/note-off) played through the real engine with SDL's disk
// driver at real-time pace, twice: with sample-accurate timing, and with
// every note applied at the start of the next block (the naive way). For
// each run it finds the onsets in the written mix, fits a straight line
// (offset and rate, least squares) to onset frames against note-call times,
// and reports the residuals. It also reports how long opening the device and
// loading the soundfont took, and the process's peak memory.
//
// The pulse starts with warm-up notes that are not measured: the engine's
// stream clock acquires the stream's rate in its first seconds, and the disk
// driver's rate depends on the load (it sleeps a fixed time per block on top
// of the work), so the clock should acquire under the load it then plays at.
//
// Given device block sizes (frames), it plays the pulse once with each
// instead, sample-accurate, to show what a larger device buffer (more
// headroom against a busy machine) costs the notes' timing: the notes are
// placed the same way whatever the block, so it should cost nothing.
//
// Usage: lw_onset_bench [-v] [blockFrames...]   (-v prints every measured note's residual)
#include "audio/AudioEngine.h"
#include "audio/mix/MixAnalysis.h"
#include "Statistics.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kWarmUpNotes = 30; // 3 s: longer than the clock takes to acquire
constexpr int kNotes = 40;       // measured
constexpr auto kPulse = 100ms;
constexpr auto kHeld = 10ms;
// E7: high notes die away within the pulse, so each onset rises out of near
// silence and a threshold finds the same point of every attack.
constexpr int kNote = 100;
constexpr int kVelocity = 110;
// Seconds between two calls for their onsets to be told apart: the first
// note's tail must fall below the threshold for the quiet stretch.
constexpr double kApart = 0.090;

struct Run {
    double openMs = 0;
    std::size_t onsetsFound = 0;
    std::size_t notesMeasured = 0;
    std::uint64_t late = 0;
    double rate = 0;                 // fitted frames per second
    std::vector<double> residualsMs; // signed, in call order
};

// frame = offset + rate * seconds, fitted by least squares.
using lw::bench::Line;

// The pulse need not be exact: the fit uses the times the calls were made.
void waitUntil(Clock::time_point due)
{
    std::this_thread::sleep_until(due);
}

Run play(lw::audio::NoteTiming timing, const std::filesystem::path& file, int blockFrames = 0)
{
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    Run run;
    std::vector<double> callSeconds;
    int sampleRate = 0;
    const Clock::time_point origin = Clock::now();
    {
        lw::audio::AudioOptions options;
        options.noteTiming = timing;
        if (blockFrames > 0)
            options.timing.blockFrames = blockFrames;
        lw::audio::AudioEngine engine(options);
        run.openMs = std::chrono::duration<double, std::milli>(Clock::now() - origin).count();
        for (const std::string& problem : engine.problems())
            std::fprintf(stderr, "%s\n", problem.c_str());
        if (!engine.deviceOpen() || !engine.pianoLoaded())
            std::exit(1);
        sampleRate = engine.sampleRate();

        const Clock::time_point first = Clock::now() + 100ms;
        for (int i = 0; i < kWarmUpNotes + kNotes; ++i) {
            const Clock::time_point due = first + i * kPulse;
            waitUntil(due);
            callSeconds.push_back(std::chrono::duration<double>(Clock::now() - origin).count());
            engine.piano().PlayNote(kNote, kVelocity);
            waitUntil(due + kHeld);
            engine.piano().PlayNote(kNote, 0);
        }
        std::this_thread::sleep_for(300ms);
        run.late = engine.stats().notesLate;
    }

    const lw::audio::mix::Mix mix = lw::audio::mix::readMix(file, sampleRate);
    std::filesystem::remove(file);
    // A call that came much less than a pulse after the one before (this
    // thread slept late) sounds too close to it to be told apart: both are
    // left out of the measurement.
    std::vector<bool> apart(callSeconds.size(), true);
    for (std::size_t i = 1; i < callSeconds.size(); ++i)
        if (callSeconds[i] - callSeconds[i - 1] < kApart) {
            apart[i] = false;
            apart[i - 1] = false;
        }
    // A tenth of the loudest peak, after 30 ms below it: each note's tail is
    // down to a few per cent when the next one starts. Notes too close
    // together give one onset between them.
    const auto found =
        lw::audio::mix::onsets(mix, 0.1f * lw::audio::mix::peak(mix), static_cast<std::size_t>(sampleRate) * 30 / 1000);
    std::vector<double> onsets;
    std::vector<double> measuredCalls;
    std::size_t next = 0;
    for (std::size_t i = 0; i < callSeconds.size() && next < found.size(); ++i) {
        if (i > 0 && !apart[i] && !apart[i - 1] && callSeconds[i] - callSeconds[i - 1] < kApart)
            continue; // merged into the onset of the call before
        if (apart[i] && i >= static_cast<std::size_t>(kWarmUpNotes)) {
            onsets.push_back(static_cast<double>(found[next]));
            measuredCalls.push_back(callSeconds[i]);
        }
        ++next;
    }
    run.onsetsFound = found.size();
    run.notesMeasured = onsets.size();
    if (next != found.size() || onsets.size() < kNotes / 2)
        return run; // the onsets do not pair up with the calls
    const Line line = lw::bench::fitLine(measuredCalls, onsets);
    run.rate = line.rate;
    for (std::size_t i = 0; i < onsets.size(); ++i)
        run.residualsMs.push_back((onsets[i] - line.at(measuredCalls[i])) / line.rate * 1e3);
    return run;
}

// Of the residuals' magnitudes: how far off, early or late.
double percentile(const std::vector<double>& values, double p)
{
    return lw::bench::percentile(lw::bench::magnitudes(values), p);
}

void report(const char* name, const Run& run, bool verbose)
{
    if (verbose)
        for (std::size_t i = 0; i < run.residualsMs.size(); ++i)
            std::printf("%s note %2zu residual_ms=%+.3f\n", name, i, run.residualsMs[i]);
    std::printf("%s: onsets=%zu/%d measured=%zu/%d late=%llu rate_hz=%.1f residual_ms median=%.3f p99=%.3f max=%.3f\n",
        name, run.onsetsFound, kWarmUpNotes + kNotes, run.notesMeasured, kNotes,
        static_cast<unsigned long long>(run.late), run.rate, percentile(run.residualsMs, 0.5),
        percentile(run.residualsMs, 0.99), percentile(run.residualsMs, 1.0));
}

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

} // namespace

int main(int argc, char** argv)
{
    bool verbose = false;
    std::vector<int> blockSizes;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-v") == 0)
            verbose = true;
        else if (const int frames = std::atoi(argv[i]); frames > 0)
            blockSizes.push_back(frames);
    }
    // Real-time pacing: SDL_DISKAUDIODELAY stays unset.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    const std::string pid = std::to_string(getpid());

    if (!blockSizes.empty()) {
        for (int frames : blockSizes) {
            const Run run =
                play(lw::audio::NoteTiming::SampleAccurate, dir / ("lw-onsets-" + pid + ".f32"), frames);
            const std::string name = "block_" + std::to_string(frames);
            report(name.c_str(), run, verbose);
        }
        return 0;
    }

    const Run accurate = play(lw::audio::NoteTiming::SampleAccurate, dir / ("lw-onsets-" + pid + ".f32"));
    // The naive way with the small blocks it used to have: with the device's
    // 85 ms blocks its notes would merge.
    const Run naive = play(lw::audio::NoteTiming::BlockStart, dir / ("lw-onsets-block-" + pid + ".f32"), 256);

    report("sample_accurate", accurate, verbose);
    report("block_start", naive, verbose);
    std::printf("open_ms=%.1f peak_mb=%.1f\n", accurate.openMs, peakMegabytes());
    std::printf("onsets p99_ms=%.3f block_p99_ms=%.3f\n", percentile(accurate.residualsMs, 0.99),
        percentile(naive.residualsMs, 0.99));
    return 0;
}
