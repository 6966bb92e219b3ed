// Timing benchmark: "slow down speed 2 (medium)" played by its real routine
// on a process thread with the steady clock, through the real audio engine,
// for at least 60 s and 300 strikes, on two paths:
//   pulse  a PulseAudio server with a null sink, recorded from its monitor
//          with parec (the server must be running: scripts/timing-bench.sh
//          starts and stops one);
//   disk   SDL's disk driver at real-time pace.
// Each path is played quiet and then with one spinning process per core for
// the whole measurement. Every note call's due time is logged on its way to
// the piano; every strike (the notes of one step, struck together: a bar's
// chord or a dyad step) is found in the captured stream by lining it up with
// the same calls rendered by FluidSynth at exactly their due frames (see
// OnsetTiming.h), one line (offset and rate) is fitted from due times to
// those frames over the whole run, and each strike's distance from it is its
// residual. Silent gaps inside the music are counted as dropouts. Before the
// runs, the onset finder is checked on an exact render with strikes moved by
// known amounts, and its own error printed.
//
// Usage: lw_timing_bench [--path pulse|disk|both] [--seconds S] [--strikes N]
//                        [--check-finder] [--keep] [--start-at-once] [-v]
// (--start-at-once plays as soon as the device is open, as --play does,
// instead of after the 3 s a window has had.)
// (LW_TIMING_DEBUG=1 prints each strike's search to stderr.)
// The last line: timing quiet_p99_ms=A quiet_max_ms=B load_p99_ms=C load_max_ms=D dropouts=N
// (with both paths, the worst of the two for each figure, dropouts summed).
#include "BusyLoad.h"
#include "Capture.h"
#include "OnsetTiming.h"
#include "ReferenceRender.h"
#include "SectionRun.h"
#include "StallWatch.h"

#include "audio/AudioEngine.h"
#include "audio/mix/MixFile.h"
#include "Statistics.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace lw::bench;
namespace fs = std::filesystem;

struct Options {
    bool pulse = true;
    bool disk = true;
    double seconds = 60;
    std::size_t strikes = 300;
    bool verbose = false;
    bool keep = false; // keep each capture and its strikes' due times in the temporary folder
    bool checkOnly = false;
    // How long the device runs before the music starts: as in the window by
    // default; 0 starts at once, as --play does.
    int settleMs = 3000;
};

struct Figures {
    double p99 = NAN;
    double max = NAN;
    std::size_t dropouts = 0;
};

// Of the residuals' magnitudes: how far off, early or late.
double magnitudePercentile(const std::vector<double>& values, double p)
{
    return percentile(magnitudes(values), p);
}

std::string describe(const std::vector<double>& residuals)
{
    char text[160];
    std::snprintf(text, sizeof text, "n=%zu p50=%.3f p99=%.3f max=%.3f", residuals.size(),
        magnitudePercentile(residuals, 0.5), magnitudePercentile(residuals, 0.99), magnitudePercentile(residuals, 1.0));
    return text;
}

[[noreturn]] void fail(const std::string& why)
{
    std::fprintf(stderr, "lw_timing_bench: %s\n", why.c_str());
    std::exit(1);
}

void printDetails(const char* name, const SectionRun& run, const Timing& timing)
{
    const double start = run.strikes.front().dueMicros;
    for (const HeardStrike& h : timing.heard) {
        const double due = run.strikes[h.strike].dueMicros;
        std::printf("%s strike %4zu at %7.3f s %s residual_ms=%+.3f match=%.3f\n", name, h.strike, (due - start) * 1e-6,
            h.opensBar ? "bar " : "step", h.residualMs, h.match);
        // Off by more than a millisecond: the calls around it, to tell the
        // music's doing from the timing's.
        if (std::abs(h.residualMs) > 1.0)
            for (const LoggedCall& call : run.calls)
                if (std::abs(call.dueMicros - due) <= 250e3)
                    std::printf("%s   call at %+8.3f ms: note %lld velocity %lld\n", name, (call.dueMicros - due) * 1e-3,
                        static_cast<long long>(call.note), static_cast<long long>(call.velocity));
    }
}

// Takes away the straight line that best fits `values` over `x` (those
// within 2 ms of a first fit, so that a few far off cannot tilt it).
void removeLine(const std::vector<double>& x, std::vector<double>& values)
{
    double slope = 0, offset = 0;
    for (int round = 0; round < 2; ++round) {
        double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (round > 0 && std::abs(values[i] - (offset + slope * x[i])) > 2.0)
                continue;
            n += 1;
            sx += x[i];
            sy += values[i];
            sxx += x[i] * x[i];
            sxy += x[i] * values[i];
        }
        if (n < 2)
            return;
        slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
        offset = (sy - slope * sx) / n;
    }
    for (std::size_t i = 0; i < x.size(); ++i)
        values[i] -= offset + slope * x[i];
}

ExactRender exactFor(const SectionRun& run, int sampleRate, int oversampling,
    double leadSeconds = ExactRender::kLeadSeconds)
{
    std::string problem;
    ExactRender exact =
        renderExactly(run, sampleRate, oversampling, lw::audio::kDefaultPianoGain, leadSeconds, problem);
    if (!problem.empty())
        fail(problem);
    return exact;
}

Figures runCondition(const Options& options, bool pulse, bool loaded)
{
    const char* path = pulse ? "pulse" : "disk";
    const std::string name = std::string(path) + (loaded ? " load" : " quiet");
    const fs::path file = fs::temp_directory_path() /
        ("lw-timing-" + std::to_string(getpid()) + "-" + path + (loaded ? "-load" : "-quiet") + ".raw");

    // The load runs for the whole measurement: the engine's clock acquires
    // the stream under it, as it would on a busy machine.
    std::unique_ptr<BusyLoad> load;
    if (loaded)
        load = std::make_unique<BusyLoad>(coresOnline());

    std::unique_ptr<MonitorRecorder> recorder;
    if (pulse) {
        setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
        recorder = std::make_unique<MonitorRecorder>(file);
        if (!recorder->ok())
            fail("parec could not record the sink 'null.monitor': is the PulseAudio server with the null sink "
                 "running? Start the benchmark with scripts/timing-bench.sh");
    } else {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
        unsetenv("SDL_DISKAUDIODELAY"); // real-time pace
    }

    SectionRun run;
    std::optional<StallWatch> watch; // from the music's start to its end
    lw::audio::AudioEngine::Stats stats;
    double firstCallFrame = 0; // where the engine's synth placed the first call, in its stream
    int sampleRate = 0;
    {
        lw::audio::AudioEngine engine;
        for (const std::string& problem : engine.problems())
            std::fprintf(stderr, "%s: %s\n", name.c_str(), problem.c_str());
        if (!engine.deviceOpen() || !engine.pianoLoaded())
            fail(name + ": the audio device or the soundfont did not open (see above)");
        sampleRate = engine.sampleRate();
        // As in the window, where the device opens at start-up and start is
        // pressed later: the stream's clock has settled and fitted its line
        // (half a second, then two) before the first note.
        std::this_thread::sleep_for(std::chrono::milliseconds(options.settleMs));
        watch.emplace();
        run = playMediumSlowDown(engine.piano(), engine.clock(), options.seconds, options.strikes,
            [&engine] { return engine.stats().notesLate; });
        std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the release tails
        stats = engine.stats();
        firstCallFrame = engine.placedStreamFrame(run.calls.front().dueMicros);
        watch->stop();
    }
    lw::audio::mix::Mix mix;
    if (pulse) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // what the server still holds
        recorder->stop();
        mix = readS16Mix(file, MonitorRecorder::kRate);
    } else {
        mix = lw::audio::mix::readMix(file, sampleRate);
    }
    if (options.keep) {
        std::FILE* out = std::fopen((file.string() + ".strikes").c_str(), "w");
        for (const Strike& strike : run.strikes)
            std::fprintf(out, "%.1f %d\n", strike.dueMicros, strike.opensBar ? 1 : 0);
        std::fclose(out);
        std::printf("%s: kept %s and its .strikes\n", name.c_str(), file.c_str());
    } else {
        fs::remove(file);
    }
    const int busyLoops = load ? load->loops() : 0;
    load.reset();

    // The engine renders at twice the rate and filters down; so does the
    // exact render it is matched against.
    // The reference starts its calls as far into the synth's run as the
    // engine did, so that every note lands on the engine's own frame and
    // what still rings under each strike lines up with the capture.
    const Timing timing = measureTiming(mix, run, exactFor(run, mix.sampleRate, 2, firstCallFrame / sampleRate));
    std::vector<double> all, bars, steps;
    for (const HeardStrike& h : timing.heard) {
        all.push_back(h.residualMs);
        (h.opensBar ? bars : steps).push_back(h.residualMs);
    }
    if (options.verbose)
        printDetails(name.c_str(), run, timing);
    double longestGapMs = 0;
    double silentMs = 0;
    for (std::size_t i = 0; i < timing.dropouts.size(); ++i) {
        const Gap& gap = timing.dropouts[i];
        const double gapMs = gap.frames * 1e3 / mix.sampleRate;
        longestGapMs = std::max(longestGapMs, gapMs);
        silentMs += gapMs;
        if (i < 10 || options.verbose)
            std::printf("%s: dropout at %.3f s of the capture, %.1f ms\n", name.c_str(),
                static_cast<double>(gap.firstFrame) / mix.sampleRate, gapMs);
    }
    if (timing.dropouts.size() > 10 && !options.verbose)
        std::printf("%s: ... and %zu dropouts more (-v lists them); %.0f ms of silence in all\n", name.c_str(),
            timing.dropouts.size() - 10, silentMs);
    // The machine's own stalls over the music, which no thread inside it
    // can avoid: a dropout or a late note beside one is the machine's.
    double longestStallMs = 0;
    std::size_t longStalls = 0;
    for (const StallWatch::Stall& stall : watch->stalls()) {
        longestStallMs = std::max(longestStallMs, stall.lengthMs);
        longStalls += stall.lengthMs >= 50.0 ? 1 : 0;
        if (options.verbose)
            std::printf("%s: the machine stalled at %.3f s of the music for %.1f ms\n", name.c_str(), stall.atSeconds,
                stall.lengthMs);
    }
    std::printf("%s: machine stalls (a %s thread's 1 ms sleeps woken over %.0f ms late): %zu, %zu of them over 50 ms, "
                "longest %.1f ms\n",
        name.c_str(), watch->realtime() ? "real-time" : "ordinary (real time refused)", StallWatch::kStallMs,
        watch->stalls().size(), longStalls, longestStallMs);
    std::printf("%s: busy_loops=%d music_s=%.1f strikes=%zu found=%zu unclear=%zu missed_steps=%llu "
                "notes_late=%llu (before_the_stop=%llu) notes_dropped=%llu fitted_rate_hz=%.1f dropouts=%zu longest_gap_ms=%.1f furthest_ahead_of_line_ms=%.1f line_steps=%llu "
                "least_piano_rendered_ahead_ms=%.1f piano_blocks_short=%llu\n",
        name.c_str(), busyLoops, run.seconds, timing.strikesPlayed,
        timing.heard.size(), timing.unclear, static_cast<unsigned long long>(run.missedSteps),
        static_cast<unsigned long long>(stats.notesLate), static_cast<unsigned long long>(run.notesLateBeforeStop),
        static_cast<unsigned long long>(stats.notesDropped),
        timing.rateHz, timing.dropouts.size(), longestGapMs, stats.furthestAheadOfLineMs,
        static_cast<unsigned long long>(stats.lineSteps), stats.leastRenderedAheadMs,
        static_cast<unsigned long long>(stats.pianoBlocksShort));
    std::printf("%s: residual_ms all %s\n", name.c_str(), describe(all).c_str());
    std::printf("%s: residual_ms bars %s | steps %s\n", name.c_str(), describe(bars).c_str(), describe(steps).c_str());
    // A strike that cannot be found (drowned in a dropout, or its notes
    // scattered) cannot be shown to be in time: it counts as late without
    // bound, so that the figures cannot look better for missing it.
    std::vector<double> scored = all;
    scored.insert(scored.end(), timing.strikesPlayed - timing.heard.size(), INFINITY);
    std::printf("%s: figures over every strike, one not found counting as late without bound: p99=%.3f max=%.3f\n",
        name.c_str(), magnitudePercentile(scored, 0.99), magnitudePercentile(scored, 1.0));
    std::fflush(stdout);
    return {magnitudePercentile(scored, 0.99), magnitudePercentile(scored, 1.0), timing.dropouts.size()};
}

// The onset finder's own error. The routine's calls are rendered straight
// at the rate with every strike moved by a known amount (a quarter of a millisecond or 1 ms either
// way, and one strike 30 ms late; first as a run close to its targets is,
// then as one that is not), and measured against the exact render
// made as for a capture (twice the rate, filtered down): what it reports
// beyond the known moves is its own error.
void checkFinder(const Options& options, const SectionRun& run, double moveUpToMs)
{
    SectionRun moved = run;
    std::vector<double> moveMs(run.strikes.size());
    unsigned seed = 12345;
    for (std::size_t i = 0; i < moveMs.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        moveMs[i] = i == moveMs.size() / 2 ? 30.0 : moveUpToMs * (((seed >> 8) % 2001) / 1000.0 - 1.0);
    }
    for (LoggedCall& call : moved.calls)
        for (std::size_t i = 0; i < run.strikes.size(); ++i)
            if (call.dueMicros == run.strikes[i].dueMicros) {
                call.dueMicros += moveMs[i] * 1e3;
                break;
            }
    const ExactRender capture = exactFor(moved, 48000, 1);
    const ExactRender exact = exactFor(run, 48000, 2);
    const Timing timing = measureTiming(capture.mix, run, exact);
    std::vector<double> error;
    for (const HeardStrike& h : timing.heard) {
        // Where the moved strike really sounded (on the block boundary nearest
        // its call), against where its call was due.
        const double due = run.strikes[h.strike].dueMicros;
        const double sounded = capture.placedFrameOf(due + moveMs[h.strike] * 1e3);
        error.push_back(h.residualMs - (sounded - exact.frameOf(due)) / 48.0);
    }
    // The line fitted over the moved strikes takes up part of the moves:
    // the error is what is left off a line through the differences.
    std::vector<double> seconds;
    for (const HeardStrike& h : timing.heard)
        seconds.push_back(run.strikes[h.strike].dueMicros * 1e-6);
    removeLine(seconds, error);
    if (options.verbose)
        for (std::size_t i = 0; i < timing.heard.size(); ++i)
            std::printf("finder check strike %4zu moved_ms=%+.3f error_ms=%+.3f match=%.3f\n", timing.heard[i].strike,
                moveMs[timing.heard[i].strike], error[i], timing.heard[i].match);
    std::printf("onset finder check (exact render, strikes moved up to %.2f ms and one by 30 ms): strikes=%zu "
                "found=%zu unclear=%zu dropouts=%zu error_ms %s\n",
        moveUpToMs, timing.strikesPlayed, timing.heard.size(), timing.unclear, timing.dropouts.size(), describe(error).c_str());
    std::fflush(stdout);
}

void printSummary(const char* prefix, const Figures& quiet, const Figures& load)
{
    std::printf("%s quiet_p99_ms=%.3f quiet_max_ms=%.3f load_p99_ms=%.3f load_max_ms=%.3f dropouts=%zu\n", prefix,
        quiet.p99, quiet.max, load.p99, load.max, quiet.dropouts + load.dropouts);
}

Figures worst(const Figures& a, const Figures& b)
{
    const auto higher = [](double x, double y) { return std::isnan(x) || std::isnan(y) ? NAN : std::max(x, y); };
    return {higher(a.p99, b.p99), higher(a.max, b.max), a.dropouts + b.dropouts};
}

Options parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "-v") {
            options.verbose = true;
        } else if (arg == "--start-at-once") {
            options.settleMs = 0;
        } else if (arg == "--keep") {
            options.keep = true;
        } else if (arg == "--check-finder") {
            options.checkOnly = true;
        } else if (arg == "--path" && hasValue) {
            const std::string path = argv[++i];
            options.pulse = path == "pulse" || path == "both";
            options.disk = path == "disk" || path == "both";
            if (!options.pulse && !options.disk)
                fail("--path takes pulse, disk or both");
        } else if (arg == "--seconds" && hasValue) {
            options.seconds = std::atof(argv[++i]);
        } else if (arg == "--strikes" && hasValue) {
            options.strikes = static_cast<std::size_t>(std::atol(argv[++i]));
        } else {
            fail("usage: lw_timing_bench [--path pulse|disk|both] [--seconds S] [--strikes N] [--keep] [--check-finder] [--start-at-once] [-v]");
        }
    }
    return options;
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = parse(argc, argv);
    std::printf("timing benchmark: slow down speed 2 (medium), >= %.0f s and >= %zu strikes per condition, "
                "%d busy loops under load\n",
        options.seconds, options.strikes, coresOnline());
    {
        const SectionRun schedule = scheduleMediumSlowDown(options.seconds, options.strikes);
        checkFinder(options, schedule, 0.25);
        checkFinder(options, schedule, 1.0);
    }
    if (options.checkOnly)
        return 0;
    std::vector<std::pair<const char*, std::pair<Figures, Figures>>> paths;
    if (options.pulse) {
        const Figures quiet = runCondition(options, true, false);
        const Figures load = runCondition(options, true, true);
        paths.push_back({"pulse", {quiet, load}});
    }
    if (options.disk) {
        const Figures quiet = runCondition(options, false, false);
        const Figures load = runCondition(options, false, true);
        paths.push_back({"disk", {quiet, load}});
    }
    for (const auto& [path, figures] : paths)
        printSummary((std::string("timing[") + path + "]").c_str(), figures.first, figures.second);
    Figures quiet = paths.front().second.first;
    Figures load = paths.front().second.second;
    for (std::size_t i = 1; i < paths.size(); ++i) {
        quiet = worst(quiet, paths[i].second.first);
        load = worst(load, paths[i].second.second);
    }
    if (paths.size() > 1)
        std::printf("# the last line is the worst of the paths above, figure by figure (dropouts: their sum)\n");
    else
        std::printf("# the last line is the %s path alone\n", paths.front().first);
    printSummary("timing", quiet, load);
    return 0;
}
