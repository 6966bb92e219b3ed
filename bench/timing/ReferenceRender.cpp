/*
 * Builds the benchmark's references without sound hardware. scheduleMediumSlowDown runs the
 * slow-down routine on a clock that jumps straight to each due time and logs its calls into a
 * silent piano until enough seconds and strikes have passed. renderExactly gives those logged
 * calls to a FluidSynth instance, starting each on the 64-frame block boundary nearest its due
 * frame. At twice the rate, halved then filters and decimates each channel. renderExactly sets the
 * ExactRender's firstDueMicros, leadSeconds and oversampling, so its frame helpers agree with
 * where the notes were placed.
 */
#include "ReferenceRender.h"

#include "processes/SteadySlowDown.h"
#include "score/Clock.h"
#include "score/NoteLock.h"
#include "score/NotePlayer.h"
#include "score/Performer.h"
#include "score/ProcessStopped.h"
#include "score/StopSignal.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace lw::bench {

namespace {

// Time passes the moment it is waited for.
class JumpingClock final : public Clock {
public:
    double nowMicros() noexcept override { return now_; }
    // The clock never moves backwards: a wait for a time already past leaves it where it is, so
    // every wait returns at once.
    void passTime(double dueMicros, StopSignal&) override { now_ = std::max(now_, dueMicros); }

private:
    double now_ = 1e9;
};

// The environment variable wins; then the two fixed paths are tried in order. An empty result
// makes renderExactly report a problem.
std::string soundfontPath()
{
    if (const char* chosen = std::getenv("LOOPWRIGHT_SOUNDFONT"))
        return chosen;
    for (const char* path : {"/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/default-GM.sf2"})
        if (std::filesystem::exists(path))
            return path;
    return {};
}

} // namespace

SectionRun scheduleMediumSlowDown(double minSeconds, std::size_t minStrikes)
{
    SilentNotePlayer nowhere;
    LoggedPiano logged(nowhere);
    JumpingClock clock;
    const double start = clock.nowMicros();
    bool enough = false;
    std::size_t lastCount = 0;
    NoteLock notes(
        [&]() -> NotePlayer* {
            // Checked again only when time has moved on.
            if (!enough && clock.nowMicros() - start >= minSeconds * 1e6) {
                // The whole log is rescanned with strikesOf only when the logged strike count has
                // changed since the last check, not on every player lookup.
                const std::size_t count = logged.strikes();
                if (count != lastCount) {
                    lastCount = count;
                    // Once set, enough is never cleared, so from then on the provider hands out no
                    // player.
                    enough = strikesOf(logged.calls()).size() >= minStrikes;
                }
            }
            return enough ? nullptr : &logged;
        },
        clock);
    StopSignal stop;
    Performer performer(notes, stop, clock);
    // A ProcessStopped that ends the routine is expected and swallowed; the run is built from
    // whatever was logged up to then.
    try {
        playSteadySlowDown(performer, kMediumRate);
    } catch (const ProcessStopped&) {
    }
    // The stop's sweep, a little after the last call.
    logged.PlayNoteAt(0, 0, clock.nowMicros() + 50e3);

    SectionRun run;
    run.calls = logged.calls();
    run.strikes = strikesOf(run.calls);
    // Measured on the jumping clock, from its start to the time after the last due call, not in
    // wall time.
    run.seconds = (clock.nowMicros() - start) * 1e-6;
    return run;
}

namespace {

// Halves the rate: a windowed-sinc low-pass (cut at 0.45 of the lower
// rate), symmetric, so that it delays nothing once centred.
std::vector<float> halved(const std::vector<float>& in)
{
    // A 97-tap Blackman-windowed sinc; output frame n is centred on input frame 2n.
    constexpr int kHalf = 48;
    std::vector<double> taps(2 * kHalf + 1);
    double sum = 0;
    for (int k = -kHalf; k <= kHalf; ++k) {
        const double x = 0.45 * k; // cut at 0.45 of the output rate = 0.225 of the input rate
        const double sinc = k == 0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
        const double window = 0.42 + 0.5 * std::cos(M_PI * k / kHalf) + 0.08 * std::cos(2 * M_PI * k / kHalf);
        taps[k + kHalf] = sinc * window;
        // The taps' sum divides each output (see below), so a constant input comes out unchanged.
        sum += taps[k + kHalf];
    }
    // An odd last input frame is dropped: 9 input frames give 4 output frames.
    std::vector<float> out(in.size() / 2);
    for (std::size_t n = 0; n < out.size(); ++n) {
        double acc = 0;
        for (int k = -kHalf; k <= kHalf; ++k) {
            const long at = static_cast<long>(2 * n) + k;
            // Taps that fall outside the input count as silence but the full sum still divides, so
            // the first and last 48 input frames come out slightly quieter.
            if (at >= 0 && at < static_cast<long>(in.size()))
                acc += taps[k + kHalf] * in[static_cast<std::size_t>(at)];
        }
        out[n] = static_cast<float>(acc / sum);
    }
    return out;
}

} // namespace

ExactRender renderExactly(const SectionRun& run, int sampleRate, int oversampling, double gain, double leadSeconds,
                          std::string& problem)
{
    ExactRender render;
    render.leadSeconds = leadSeconds;
    render.mix.sampleRate = sampleRate;
    const int rate = sampleRate * oversampling;
    const std::string soundfont = soundfontPath();
    // The synth is declared after the settings, so it is destroyed before the settings it was made
    // from.
    std::unique_ptr<fluid_settings_t, decltype(&delete_fluid_settings)> settings(new_fluid_settings(),
                                                                                 &delete_fluid_settings);
    fluid_settings_setnum(settings.get(), "synth.sample-rate", rate);
    fluid_settings_setnum(settings.get(), "synth.gain", gain);
    fluid_settings_setint(settings.get(), "synth.chorus.active", 0);
    fluid_settings_setint(settings.get(), "synth.polyphony", 64);
    std::unique_ptr<fluid_synth_t, decltype(&delete_fluid_synth)> synth(new_fluid_synth(settings.get()),
                                                                        &delete_fluid_synth);
    // On failure the render comes back with no frames, but with its sample rate and lead set.
    if (soundfont.empty() || fluid_synth_sfload(synth.get(), soundfont.c_str(), 1) == FLUID_FAILED) {
        problem = "no soundfont could be loaded for the exact rendering (set LOOPWRIGHT_SOUNDFONT)";
        return render;
    }
    // With no calls there is nothing to place: the render is empty, and no problem is reported.
    if (run.calls.empty())
        return render;

    render.firstDueMicros = run.calls.front().dueMicros;
    render.oversampling = oversampling;
    // The block boundary nearest the call's frame, in the synth's frames.
    const auto placeOf = [&](double dueMicros) {
        // Example at 48000 Hz × 2, lead 0.5 s, a call 10.1 ms after the first: 96000 × 0.5101 =
        // 48969.6 synth frames; 48969.6 / 64 ≈ 765.15 rounds to 765, so the call starts at frame
        // 48960.
        const double synthFrame = rate * (render.leadSeconds + (dueMicros - render.firstDueMicros) * 1e-6);
        return static_cast<std::size_t>(std::llround(synthFrame / ExactRender::kSynthBlock)) *
               static_cast<std::size_t>(ExactRender::kSynthBlock);
    };
    // One second of synth frames after the last call's place leaves room for its tail.
    const std::size_t total = placeOf(run.calls.back().dueMicros) + static_cast<std::size_t>(rate);
    std::vector<float> left(total, 0.0f), right(total, 0.0f);
    std::size_t rendered = 0;
    // A target at or before what is already rendered writes nothing, so calls that share a block
    // are given to the synth back to back.
    const auto renderTo = [&](std::size_t frame) {
        while (rendered < frame) {
            const int count = static_cast<int>(std::min<std::size_t>(frame - rendered, 4096));
            fluid_synth_write_float(synth.get(), count, &left[rendered], 0, 1, &right[rendered], 0, 1);
            rendered += static_cast<std::size_t>(count);
        }
    };
    for (const LoggedCall& call : run.calls) {
        // Rendered up to the boundary, the synth starts the call on it.
        renderTo(std::min(placeOf(call.dueMicros), total));
        // Every call goes to channel 0; a velocity of zero or less releases the note.
        if (call.velocity > 0)
            fluid_synth_noteon(synth.get(), 0, static_cast<int>(call.note), static_cast<int>(call.velocity));
        else
            fluid_synth_noteoff(synth.get(), 0, static_cast<int>(call.note));
    }
    renderTo(total);
    // Only an oversampling of exactly 2 is brought down; with any other value the channels are
    // moved out as rendered.
    render.mix.left = oversampling == 2 ? halved(left) : std::move(left);
    render.mix.right = oversampling == 2 ? halved(right) : std::move(right);
    return render;
}

} // namespace lw::bench
