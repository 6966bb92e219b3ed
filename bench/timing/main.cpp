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
// After each sound server's run, start and stop are pressed (--presses N
// pairs, 5 unless told) as the window's buttons press them, each press
// noted on the steady clock; the recorder notes when each piece of the
// capture arrived, and the line under those arrivals says when the server
// handed each frame to its sink. The first onset after a start, and the
// corner where the releases begin after a stop (found against an exact
// render of the same calls without the stop), are heard that long after
// their press: the `answer` line, the worst of the presses.
//
// Usage: lw_timing_bench [--path pulse|disk|both|pipewire] [--seconds S] [--strikes N]
//                        [--presses N] [--latency MS] [--block FRAMES]
//                        [--check-finder] [--keep] [--start-at-once] [-v]
// (--latency and --block set the engine's budget as the program's own
// options do; LW_ANSWER_KEEP=DIR keeps each server's capture and its press
// times there.)
// (--start-at-once plays as soon as the device is open, as --play does,
// instead of after the 3 s a window has had.)
// (LW_TIMING_DEBUG=1 prints each strike's search to stderr.)
// The last lines: timing quiet_p99_ms=A quiet_max_ms=B load_p99_ms=C load_max_ms=D dropouts=N
// (with both paths, the worst of the two for each figure, dropouts summed)
// and answer quiet_start_ms=S quiet_stop_ms=T load_start_ms=U load_stop_ms=V.
#include "BusyLoad.h"
#include "Capture.h"
#include "OnsetTiming.h"
#include "ReferenceRender.h"
#include "SectionRun.h"
#include "SoundEdges.h"
#include "StallWatch.h"

#include "Statistics.h"
#include "audio/AudioEngine.h"
#include "audio/mix/MixFile.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace lw::bench;
namespace fs = std::filesystem;

// A stop is pressed at least this long after the last strike, so that the
// strike has rung before the releases are looked for.
constexpr double kQuietBeforeStopMs = 100.0;

struct Options {
    // Set in a process of its own that runs one condition (see
    // runInOwnProcess): "PATH-quiet" or "PATH-load".
    std::string one;
    bool pulse = true;
    bool disk = true;
    bool pipewire = false;
    // Start/stop pairs pressed after each sound server's run, for the answer.
    int presses = 5;
    // The engine's budget, where not its default (the headroom table).
    std::optional<double> latencyMs;
    std::optional<int> blockFrames;
    double seconds = 60;
    std::size_t strikes = 300;
    bool verbose = false;
    bool keep = false; // keep each capture and its strikes' due times in the temporary folder
    bool checkOnly = false;
    // How long the device runs before the music starts: as in the window by
    // default; 0 starts at once, as --play does.
    int settleMs = 3000;
};

// How soon a press is heard: from each press to the first strike (start)
// and to where the releases begin (stop), in ms; NaN where not found.
struct Answer {
    std::vector<double> startMs;
    std::vector<double> stopMs;
    // Of each start: the first note placed this long after the frame the
    // press fell on, and that frame handed to the sink this long after
    // the press (NaN where the capture could not be lined up with the stream).
    std::vector<double> placedMs;
    std::vector<double> serverMs;
};

// The worst of them, one not found counting as late without bound; NaN
// when nothing was pressed (the disk path).
double worstOf(const std::vector<double>& values)
{
    if (values.empty())
        return NAN;
    double worst = 0;
    for (double v : values)
        worst = std::isnan(v) ? INFINITY : std::max(worst, v);
    return worst;
}

struct Figures {
    double p99 = NAN;
    double max = NAN;
    std::size_t dropouts = 0;
    Answer answer;
};

// What the PulseAudio server says of its null sink's latency and of the
// streams' buffers, in one line (empty where pactl says nothing).
std::string pulseLatencies()
{
    std::string said;
    for (const char* what : {"pactl list sinks", "pactl list sink-inputs"}) {
        std::FILE* pipe = popen((std::string(what) + " 2>/dev/null").c_str(), "r");
        if (!pipe)
            continue;
        char line[256];
        while (std::fgets(line, sizeof line, pipe))
            if (std::strstr(line, "Latency:")) {
                std::string text = line;
                text.erase(0, text.find_first_not_of(" \t"));
                text.erase(text.find_last_not_of(" \n") + 1);
                said += (said.empty() ? "" : "; ") + text;
            }
        pclose(pipe);
    }
    return said;
}

// The process's resident memory now, in MB (NaN where /proc does not say).
double residentMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return NAN;
}

double loadAverage()
{
    double load = NAN;
    std::ifstream("/proc/loadavg") >> load;
    return load;
}

// Of the residuals' magnitudes: how far off, early or late.
double magnitudePercentile(const std::vector<double>& values, double p)
{
    return percentile(magnitudes(values), p);
}

std::string describe(const std::vector<double>& residuals)
{
    char text[160];
    std::snprintf(text, sizeof text, "n=%zu p50=%.3f p99=%.3f max=%.3f", residuals.size(),
                  magnitudePercentile(residuals, 0.5), magnitudePercentile(residuals, 0.99),
                  magnitudePercentile(residuals, 1.0));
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
                    std::printf("%s   call at %+8.3f ms: note %lld velocity %lld\n", name,
                                (call.dueMicros - due) * 1e-3, static_cast<long long>(call.note),
                                static_cast<long long>(call.velocity));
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

// The calls rendered exactly (as the onset finder's reference), one channel.
std::vector<float> monoOf(const lw::audio::mix::Mix& mix)
{
    std::vector<float> mono(mix.frames());
    for (std::size_t i = 0; i < mono.size(); ++i)
        mono[i] = 0.5f * (mix.left[i] + mix.right[i]);
    return mono;
}

// A reference's lead (about the usual half second) that puts its first
// call on the synthesiser's grid where a call at stream frame `frame` of
// the engine stood: the grid is the synthesiser's control block, counted
// from its first frame.
double leadOnGrid(double frame)
{
    const double grid = static_cast<double>(ExactRender::kSynthBlock) / 2; // output frames, rendered at twice the rate
    const double usual = std::round(ExactRender::kLeadSeconds * 48000 / grid) * grid;
    return (usual + std::fmod(frame, grid)) / 48000;
}

// Where a stop's releases begin in `heard`: against an exact render of the
// calls made before the stop without it (`unreleasedCalls`), lined up with
// `heard` by the first strike (`heardOnset`, found by the same finder in
// both, so that its own error cancels). The due times are frames of the
// stream, which the sink plays frame for frame, so one shift lines up the
// whole stretch.
std::optional<double> releaseHeard(const std::vector<float>& heard, double heardOnset,
                                   const std::vector<LoggedCall>& unreleasedCalls, std::size_t from,
                                   double leadSeconds = ExactRender::kLeadSeconds)
{
    SectionRun run;
    run.calls = unreleasedCalls;
    if (run.calls.empty())
        return std::nullopt;
    std::string problem;
    const ExactRender exact = renderExactly(run, 48000, 2, lw::audio::kDefaultPianoGain, leadSeconds, problem);
    if (!problem.empty())
        fail(problem);
    const std::vector<float> reference = monoOf(exact.mix);
    const auto referenceOnset = firstOnset(
        reference, 48000, static_cast<std::size_t>(exact.frameOf(run.calls.front().dueMicros)), reference.size());
    if (!referenceOnset)
        return std::nullopt;
    const auto shift = static_cast<long>(std::lround(heardOnset - *referenceOnset));
    std::vector<float> linedUp(heard.size(), 0.0f);
    for (std::size_t i = 0; i < linedUp.size(); ++i) {
        const long f = static_cast<long>(i) - shift;
        if (f >= 0 && f < static_cast<long>(reference.size()))
            linedUp[i] = reference[static_cast<std::size_t>(f)];
    }
    const std::size_t to = static_cast<std::size_t>(std::max(0L, static_cast<long>(reference.size()) + shift));
    return releaseStartAgainst(heard, linedUp, 48000, from, std::min(to, from + 48000));
}

// Where each press was heard in the capture. A press at a moment of the
// steady clock falls on the capture's frame the recorder's arrival line
// puts there; the first onset after a start's frame is its first strike.
// The releases are looked for after the stop's frame and after the last
// strike's onset (found where the start's answer says its strikes are
// heard), so that the strike's own attack is not taken for them.
Answer measureAnswer(const std::string& name, const lw::audio::mix::Mix& mix, const ArrivalClock& arrival,
                     const std::vector<PressPair>& presses, double streamToCapture, bool verbose)
{
    const std::vector<float> mono = monoOf(mix);
    const int rate = mix.sampleRate;
    if (verbose)
        std::printf("%s: the recorder's arrivals run at %.2f frames a second of the steady clock\n", name.c_str(),
                    arrival.framesPerSecond());
    const auto frameAt = [&](double nanos) { return static_cast<std::size_t>(std::max(0.0, arrival.frameAt(nanos))); };
    const auto nanosAt = [&](double frame) { return arrival.nanosAt(frame); };
    Answer answer;
    for (std::size_t i = 0; i < presses.size(); ++i) {
        const PressPair& press = presses[i];
        const std::size_t started = frameAt(static_cast<double>(press.startNanos));
        const std::optional<double> onset = firstOnset(mono, rate, started, started + rate);
        const double startMs = onset ? (nanosAt(*onset) - static_cast<double>(press.startNanos)) * 1e-6 : NAN;
        const std::size_t stopped = frameAt(static_cast<double>(press.stopNanos));
        std::optional<double> release;
        if (onset) {
            // After the stop's moment, and after the last strike has rung
            // 50 ms where the start's answer says strikes are heard.
            const std::size_t lastHeard = frameAt(static_cast<double>(press.lastStrikeNanos) + startMs * 1e6);
            release = releaseHeard(mono, *onset, press.calls, std::max(stopped, lastHeard + rate / 20),
                                   leadOnGrid(press.firstCallFrame));
        }
        const double stopMs = release ? (nanosAt(*release) - static_cast<double>(press.stopNanos)) * 1e-6 : NAN;
        answer.startMs.push_back(startMs);
        answer.stopMs.push_back(stopMs);
        // Where the start's time went: from the frame the callbacks' line
        // put at the press to the first note's place (the placement, and
        // the process thread's start), and from that frame being rendered
        // to the sink having it (the server's buffer and the sink's).
        const double placedMs = (press.firstCallFrame - press.startLineFrame) / rate * 1e3;
        const double serverMs =
            (nanosAt(press.startLineFrame + streamToCapture) - static_cast<double>(press.startNanos)) * 1e-6;
        answer.placedMs.push_back(placedMs);
        answer.serverMs.push_back(serverMs);
        if (verbose || !onset || !release)
            std::printf("%s: press %zu start_ms=%.1f stop_ms=%.1f%s\n", name.c_str(), i + 1, startMs, stopMs,
                        press.quietBeforeStop ? "" : " (no quiet moment came for the stop)");
    }
    return answer;
}

// The answer finders' own error, on exact renders of a start and a stop
// made as the benchmark makes them: the routine's calls from the start,
// the stop at the first moment `quietMs` after a strike from 1, 3, 5, 7 and
// 9 s in, and the 128 releases there; the true frames are where the render
// placed the first call and the releases.
void checkAnswerFinders(const SectionRun& schedule, double quietMs)
{
    constexpr double kOtherLead = ExactRender::kLeadSeconds + 0.000437;
    std::vector<double> onsetError, releaseError;
    for (double after : {1.0, 3.0, 5.0, 7.0, 9.0}) {
        SectionRun run;
        const double first = schedule.calls.front().dueMicros;
        double lastStrike = first;
        double stopAt = NAN;
        for (const Strike& strike : schedule.strikes) {
            if (strike.dueMicros - first >= after * 1e6 && strike.dueMicros - lastStrike >= quietMs * 1e3) {
                stopAt = lastStrike + quietMs * 1e3;
                break;
            }
            lastStrike = strike.dueMicros;
        }
        if (std::isnan(stopAt))
            continue;
        for (const LoggedCall& call : schedule.calls)
            if (call.dueMicros <= stopAt)
                run.calls.push_back(call);
        for (std::int64_t note = 0; note < 128; ++note)
            run.calls.push_back({note, 0, stopAt, {}, stopAt});
        run.strikes = strikesOf(run.calls);
        // The "capture": the calls with the stop, rendered with another lead
        // (its first call off the usual grid), and rounded to 16 bits.
        std::string problem;
        const ExactRender exact = renderExactly(run, 48000, 2, lw::audio::kDefaultPianoGain, kOtherLead, problem);
        if (!problem.empty())
            fail(problem);
        std::vector<float> mono = monoOf(exact.mix);
        for (float& sample : mono) // as the 16-bit capture has it
            sample = std::round(sample * 32768.0f) / 32768.0f;
        const auto onset = firstOnset(mono, 48000, static_cast<std::size_t>(exact.frameOf(first)), mono.size());
        std::vector<LoggedCall> unreleased(run.calls.begin(), run.calls.end() - 128);
        // As in a capture: from the stop's moment less the least answer
        // looked for, and after the last strike has rung 50 ms.
        const std::size_t from = std::max(static_cast<std::size_t>(exact.frameOf(stopAt)) - 1440,
                                          static_cast<std::size_t>(exact.placedFrameOf(lastStrike)) + 2400);
        const double firstFrame = exact.frameOf(first);
        const auto release =
            onset ? releaseHeard(mono, *onset, unreleased, from, leadOnGrid(firstFrame)) : std::nullopt;
        onsetError.push_back(onset ? (*onset - exact.placedFrameOf(first)) / 48.0 : NAN);
        releaseError.push_back(release ? (*release - exact.placedFrameOf(stopAt)) / 48.0 : NAN);
    }
    std::string text;
    for (std::size_t i = 0; i < onsetError.size(); ++i) {
        char one[64];
        std::snprintf(one, sizeof one, " %+.2f/%+.2f", onsetError[i], releaseError[i]);
        text += one;
    }
    std::printf("answer finder check (exact renders of %zu start/stop pairs, each stop %.0f ms after a strike): "
                "onset/release error_ms%s\n",
                onsetError.size(), quietMs, text.c_str());
    std::fflush(stdout);
}

enum class Path { Pulse, Disk, PipeWire };

const char* nameOf(Path path)
{
    return path == Path::Pulse ? "pulse" : path == Path::Disk ? "disk" : "pipewire";
}

Figures runCondition(const Options& options, Path path, bool loaded)
{
    const char* pathName = nameOf(path);
    const bool server = path != Path::Disk;
    const std::string name = std::string(pathName) + (loaded ? " load" : " quiet");
    const fs::path file = fs::temp_directory_path() / ("lw-timing-" + std::to_string(getpid()) + "-" + pathName +
                                                       (loaded ? "-load" : "-quiet") + ".raw");
    const double loadBefore = loadAverage();

    // The load runs for the whole measurement: the engine's clock acquires
    // the stream under it, as it would on a busy machine.
    std::unique_ptr<BusyLoad> load;
    if (loaded)
        load = std::make_unique<BusyLoad>(coresOnline());

    std::unique_ptr<SinkRecorder> recorder;
    if (server) {
        const SoundServer sound = path == Path::Pulse ? SoundServer::Pulse : SoundServer::PipeWire;
        setenv("SDL_AUDIODRIVER", path == Path::Pulse ? "pulseaudio" : "pipewire", 1);
        recorder = std::make_unique<SinkRecorder>(sound, file);
        if (!recorder->ok())
            fail(std::string("the recorder could not record the ") + nameOf(sound) +
                 " server's null sink: is the server running? Start the benchmark with scripts/timing-bench.sh");
    } else {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
        unsetenv("SDL_DISKAUDIODELAY"); // real-time pace
    }

    SectionRun run;
    std::optional<StallWatch> watch;      // from the music's start to its end
    std::optional<StallWatch> pressWatch; // over the presses
    std::vector<PressPair> presses;
    std::int64_t musicFrames = 0; // what the recorder had when the run's tails were over
    lw::audio::AudioEngine::Stats stats;
    double firstCallFrame = 0; // where the engine's synth placed the first call, in its stream
    int sampleRate = 0;
    double openMs = 0; // the engine made: soundfont loaded, device open and started
    double rssAfterOpenMb = 0;
    {
        lw::audio::AudioOptions audio;
        if (options.latencyMs) {
            audio.timing.latencyMs = *options.latencyMs;
            audio.timing.latencyChosen = true;
        }
        if (options.blockFrames)
            audio.timing.blockFrames = *options.blockFrames;
        const auto opening = std::chrono::steady_clock::now();
        lw::audio::AudioEngine engine(audio);
        openMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - opening).count();
        rssAfterOpenMb = residentMb();
        for (const std::string& problem : engine.problems())
            std::fprintf(stderr, "%s: %s\n", name.c_str(), problem.c_str());
        if (!engine.deviceOpen() || !engine.pianoLoaded())
            fail(name + ": the audio device or the soundfont did not open (see above)");
        sampleRate = engine.sampleRate();
        const lw::audio::LatencyBudget& budget = engine.budget();
        std::printf(
            "%s: budget: block %d frames, server buffer %d ms (PULSE_LATENCY_MSEC=%s), piano rendered %d frames "
            "ahead, placement %.1f ms, lookahead %.0f ms\n",
            name.c_str(), budget.options.blockFrames, budget.serverBufferMs,
            std::getenv("PULSE_LATENCY_MSEC") ? std::getenv("PULSE_LATENCY_MSEC") : "unset", budget.renderAheadFrames,
            budget.placementSeconds * 1e3, budget.lookaheadSeconds * 1e3);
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
        if (server && options.presses > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300)); // what the server still holds
            musicFrames = recorder->frames();
            pressWatch.emplace();
            if (path == Path::Pulse)
                std::printf("%s: the server says (sink, then the program's stream): %s\n", name.c_str(),
                            pulseLatencies().c_str());
            presses = pressStartStop(engine.piano(), engine.clock(), options.presses, kQuietBeforeStopMs);
            for (PressPair& press : presses)
                if (!press.calls.empty())
                    press.firstCallFrame = engine.placedStreamFrame(press.calls.front().dueMicros);
            for (PressPair& press : presses)
                press.startLineFrame = engine.placedStreamFrame(press.startClockMicros) -
                                       engine.noteLatencySeconds() * engine.sampleRate();
            pressWatch->stop();
        }
    }
    lw::audio::mix::Mix mix;
    lw::audio::mix::Mix whole; // with the presses
    ArrivalClock arrival;
    Answer answer;
    if (server) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // what the server still holds
        recorder->stop();
        mix = readS16Mix(file, SinkRecorder::kRate);
        if (!presses.empty()) {
            arrival = recorder->arrivals();
            whole = mix;
            if (const char* keep = std::getenv("LW_ANSWER_KEEP")) {
                const fs::path kept = fs::path(keep) / file.filename();
                fs::copy_file(file, kept, fs::copy_options::overwrite_existing);
                std::FILE* out = std::fopen((kept.string() + ".presses").c_str(), "w");
                std::fprintf(out, "frames_per_second %.3f\n", arrival.framesPerSecond());
                for (const PressPair& press : presses)
                    std::fprintf(out, "press %lld %lld %lld\n", static_cast<long long>(press.startNanos),
                                 static_cast<long long>(press.stopNanos),
                                 static_cast<long long>(press.lastStrikeNanos));
                std::fclose(out);
            }
            // The run's strikes are measured in the capture up to the presses.
            mix.left.resize(std::min<std::size_t>(mix.left.size(), static_cast<std::size_t>(musicFrames)));
            mix.right.resize(mix.left.size());
        }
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
    if (!presses.empty()) {
        // Stream frames to capture frames: where the run's first strike was
        // placed in the stream, and where it sounded in the capture.
        double streamToCapture = NAN;
        if (!timing.heard.empty() && timing.heard.front().strike == 0)
            streamToCapture = timing.heard.front().frame - firstCallFrame;
        answer = measureAnswer(name, whole, arrival, presses, streamToCapture, options.verbose);
    }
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
    std::printf(
        "%s: busy_loops=%d music_s=%.1f strikes=%zu found=%zu unclear=%zu missed_steps=%llu "
        "notes_late=%llu (before_the_stop=%llu) notes_dropped=%llu fitted_rate_hz=%.1f dropouts=%zu longest_gap_ms=%.1f furthest_ahead_of_line_ms=%.1f line_steps=%llu "
        "least_piano_rendered_ahead_ms=%.1f piano_blocks_short=%llu piano_blocks_waited_for=%llu longest_wait_ms=%.2f\n",
        name.c_str(), busyLoops, run.seconds, timing.strikesPlayed, timing.heard.size(), timing.unclear,
        static_cast<unsigned long long>(run.missedSteps), static_cast<unsigned long long>(stats.notesLate),
        static_cast<unsigned long long>(run.notesLateBeforeStop), static_cast<unsigned long long>(stats.notesDropped),
        timing.rateHz, timing.dropouts.size(), longestGapMs, stats.furthestAheadOfLineMs,
        static_cast<unsigned long long>(stats.lineSteps), stats.leastRenderedAheadMs,
        static_cast<unsigned long long>(stats.pianoBlocksShort),
        static_cast<unsigned long long>(stats.pianoBlocksWaited), stats.longestPianoWaitMs);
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
    const double loadAfter = loadAverage();
    std::printf("%s: load average %.2f before the condition, %.2f after\n", name.c_str(), loadBefore, loadAfter);
    // What the engine costs to open, and the process's memory once it was
    // open (before any capture was read: the benchmark's own buffers later
    // outgrow the program's), with the highest the process reached.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%s: open_ms=%.1f rss_after_open_mb=%.1f peak_mb=%.1f (the benchmark's own captures included)\n",
                name.c_str(), openMs, rssAfterOpenMb, usage.ru_maxrss / 1024.0);
    if (!answer.startMs.empty()) {
        std::string starts, stops;
        for (std::size_t i = 0; i < answer.startMs.size(); ++i) {
            char text[64];
            std::snprintf(text, sizeof text, "%s%.1f", i ? " " : "", answer.startMs[i]);
            starts += text;
            std::snprintf(text, sizeof text, "%s%.1f", i ? " " : "", answer.stopMs[i]);
            stops += text;
        }
        double longest = 0;
        for (const StallWatch::Stall& stall : pressWatch->stalls())
            longest = std::max(longest, stall.lengthMs);
        std::printf("%s: answer over %zu start/stop pairs: start_ms %s | stop_ms %s (worst %.1f | %.1f); machine "
                    "stalls over the presses: %zu, longest %.1f ms\n",
                    name.c_str(), answer.startMs.size(), starts.c_str(), stops.c_str(), worstOf(answer.startMs),
                    worstOf(answer.stopMs), pressWatch->stalls().size(), longest);
        std::printf("%s: where a start's time went (medians): the first note placed %.1f ms after the press's frame; "
                    "that frame with the sink %.1f ms after the press; the rest (the piano's own attack, and the "
                    "finders) %.1f ms\n",
                    name.c_str(), percentile(answer.placedMs, 0.5), percentile(answer.serverMs, 0.5),
                    percentile(answer.startMs, 0.5) - percentile(answer.placedMs, 0.5) -
                        percentile(answer.serverMs, 0.5));
    }
    std::fflush(stdout);
    return {magnitudePercentile(scored, 0.99), magnitudePercentile(scored, 1.0), timing.dropouts.size(), answer};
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
                moveUpToMs, timing.strikesPlayed, timing.heard.size(), timing.unclear, timing.dropouts.size(),
                describe(error).c_str());
    std::fflush(stdout);
}

void printSummary(const std::string& prefix, const Figures& quiet, const Figures& load)
{
    std::printf("%s quiet_p99_ms=%.3f quiet_max_ms=%.3f load_p99_ms=%.3f load_max_ms=%.3f dropouts=%zu\n",
                prefix.c_str(), quiet.p99, quiet.max, load.p99, load.max, quiet.dropouts + load.dropouts);
}

void printAnswer(const std::string& prefix, const Figures& quiet, const Figures& load)
{
    std::printf("%s quiet_start_ms=%.1f quiet_stop_ms=%.1f load_start_ms=%.1f load_stop_ms=%.1f\n", prefix.c_str(),
                worstOf(quiet.answer.startMs), worstOf(quiet.answer.stopMs), worstOf(load.answer.startMs),
                worstOf(load.answer.stopMs));
}

Figures worst(const Figures& a, const Figures& b)
{
    const auto higher = [](double x, double y) { return std::isnan(x) || std::isnan(y) ? NAN : std::max(x, y); };
    Figures w{higher(a.p99, b.p99), higher(a.max, b.max), a.dropouts + b.dropouts, {}};
    // The answer only where a sound server was pressed (the disk path has no listener's time).
    w.answer = a.answer.startMs.empty() ? b.answer : a.answer;
    return w;
}

// The figures of one condition, as a line a parent reads back.
void printFiguresLine(const Figures& f)
{
    std::printf("#figures %.17g %.17g %zu %zu", f.p99, f.max, f.dropouts, f.answer.startMs.size());
    for (double v : f.answer.startMs)
        std::printf(" %.17g", v);
    for (double v : f.answer.stopMs)
        std::printf(" %.17g", v);
    std::printf("\n");
    std::fflush(stdout);
}

// Runs one condition in a process of its own, passing its lines on, and
// reads its figures back. Each condition gets the engine a run of the
// program gets: the first of its process. A second engine in one process
// (the load condition, after the quiet one) was heard 15 to 30 ms sooner
// after a press, the stream's frames reaching the sink about as soon as
// they were rendered, whatever the server's buffer: not what a user's
// window does.
Figures runInOwnProcess(int argc, char** argv, const std::string& condition)
{
    std::vector<std::string> args(argv, argv + argc);
    args.push_back("--one");
    args.push_back(condition);
    int out[2];
    if (pipe(out) != 0)
        fail("no pipe for the " + condition + " run");
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0)
        fail("could not start the " + condition + " run");
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argvChild;
        for (std::string& arg : args)
            argvChild.push_back(arg.data());
        argvChild.push_back(nullptr);
        execv("/proc/self/exe", argvChild.data());
        _exit(127);
    }
    close(out[1]);
    std::FILE* in = fdopen(out[0], "r");
    Figures figures;
    bool read = false;
    char line[8192];
    while (std::fgets(line, sizeof line, in)) {
        if (std::strncmp(line, "#figures ", 9) != 0) {
            std::fputs(line, stdout);
            std::fflush(stdout);
            continue;
        }
        char* at = line + 9;
        figures.p99 = std::strtod(at, &at);
        figures.max = std::strtod(at, &at);
        figures.dropouts = static_cast<std::size_t>(std::strtoul(at, &at, 10));
        const std::size_t presses = std::strtoul(at, &at, 10);
        for (std::size_t i = 0; i < presses; ++i)
            figures.answer.startMs.push_back(std::strtod(at, &at));
        for (std::size_t i = 0; i < presses; ++i)
            figures.answer.stopMs.push_back(std::strtod(at, &at));
        read = true;
    }
    std::fclose(in);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail("the " + condition + " run did not finish (see above)");
    return figures;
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
            options.pipewire = path == "pipewire";
            if (!options.pulse && !options.disk && !options.pipewire)
                fail("--path takes pulse, disk, both or pipewire");
        } else if (arg == "--one" && hasValue) {
            options.one = argv[++i];
        } else if (arg == "--presses" && hasValue) {
            options.presses = std::atoi(argv[++i]);
        } else if (arg == "--latency" && hasValue) {
            options.latencyMs = std::atof(argv[++i]);
        } else if (arg == "--block" && hasValue) {
            options.blockFrames = std::atoi(argv[++i]);
        } else if (arg == "--seconds" && hasValue) {
            options.seconds = std::atof(argv[++i]);
        } else if (arg == "--strikes" && hasValue) {
            options.strikes = static_cast<std::size_t>(std::atol(argv[++i]));
        } else {
            fail("usage: lw_timing_bench [--path pulse|disk|both|pipewire] [--seconds S] [--strikes N] [--presses N] "
                 "[--latency MS] [--block FRAMES] [--keep] [--check-finder] [--start-at-once] [-v]");
        }
    }
    return options;
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = parse(argc, argv);
    if (!options.one.empty()) {
        const std::size_t dash = options.one.rfind('-');
        const std::string pathName = options.one.substr(0, dash);
        const Path path = pathName == "pulse" ? Path::Pulse : pathName == "disk" ? Path::Disk : Path::PipeWire;
        printFiguresLine(runCondition(options, path, options.one.substr(dash + 1) == "load"));
        return 0;
    }
    std::printf("timing benchmark: slow down speed 2 (medium), >= %.0f s and >= %zu strikes per condition, "
                "%d busy loops under load\n",
                options.seconds, options.strikes, coresOnline());
    {
        const SectionRun schedule = scheduleMediumSlowDown(options.seconds, options.strikes);
        checkFinder(options, schedule, 0.25);
        checkFinder(options, schedule, 1.0);
        checkAnswerFinders(schedule, kQuietBeforeStopMs);
    }
    if (options.checkOnly)
        return 0;
    std::vector<std::pair<Path, std::pair<Figures, Figures>>> paths;
    for (const auto& [chosen, path] :
         {std::pair{options.pulse, Path::Pulse}, std::pair{options.pipewire, Path::PipeWire},
          std::pair{options.disk, Path::Disk}}) {
        if (!chosen)
            continue;
        const Figures quiet = runInOwnProcess(argc, argv, std::string(nameOf(path)) + "-quiet");
        const Figures load = runInOwnProcess(argc, argv, std::string(nameOf(path)) + "-load");
        paths.push_back({path, {quiet, load}});
    }
    std::string from;
    for (const auto& [path, figures] : paths) {
        printSummary(std::string("timing[") + nameOf(path) + "]", figures.first, figures.second);
        if (!figures.first.answer.startMs.empty())
            printAnswer(std::string("answer[") + nameOf(path) + "]", figures.first, figures.second);
        from += (from.empty() ? "" : "+") + std::string(nameOf(path));
    }
    Figures quiet = paths.front().second.first;
    Figures load = paths.front().second.second;
    for (std::size_t i = 1; i < paths.size(); ++i) {
        quiet = worst(quiet, paths[i].second.first);
        load = worst(load, paths[i].second.second);
    }
    const bool answered = !quiet.answer.startMs.empty();
    std::printf("# the timing line is the worst of %s figure by figure (dropouts: their sum)%s; the answer is the "
                "worst of %d presses per condition, press to heard (the server's handing of the frame to its null "
                "sink)\n",
                from.c_str(), answered ? "" : "", options.presses);
    printSummary("timing", quiet, load);
    if (answered)
        printAnswer("answer", quiet, load);
    return 0;
}
