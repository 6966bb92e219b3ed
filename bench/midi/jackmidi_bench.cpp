// Frame placement of the JACK MIDI output: plays `medium` into a JACK server
// with the dummy backend (started here, of its own name, and stopped at the
// end) with the tests' recorder connected, and measures where every step
// landed. Run by hand:
//   build/release/bin/lw_jackmidi_bench [seconds] [--steady-clock]
// (60 s by default). By default the music keeps the server's time, as it
// does when the MIDI output is heard alone. --steady-clock keeps the steady
// clock's, as with --piano too, mapped onto the frames by a line.
//
// Error of each step (its first message's frame) against its due time: on
// the server's time, due time x the nominal rate plus one offset for the run
// (the median); on the steady clock, where the server's pace strays, the
// distance from the step before against the delay x the median rate. Also
// the callback's CPU. Last line:
//   jackmidi p99_frames=X max_frames=Y
#include "Statistics.h"
#include "midi/JackMidiOut.h"
#include "midi/ServerClock.h"
#include "midi/recorder/JackRecorder.h"
#include "processes/ProcessThread.h"
#include "processes/SteadySlowDown.h"
#include "score/Clock.h"
#include "score/NoteLock.h"
#include "score/Performer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using lw::midi::JackMidiOut;

// Keeps each call's stamp and passes the call on.
class StampingPlayer final : public lw::NotePlayer {
public:
    StampingPlayer(JackMidiOut& out, lw::Clock& clock)
        : out_(out)
        , clock_(clock)
    {
    }
    void PlayNote(std::int64_t n, std::int64_t v) override { out_.PlayNote(n, v); }
    void PlayNoteAt(std::int64_t n, std::int64_t v, double due) override
    {
        {
            std::lock_guard lock(mutex_);
            stamps.push_back(due);
            lateness.push_back(clock_.nowMicros() - due);
        }
        out_.PlayNoteAt(n, v, due);
    }
    double toleratedLatenessMicros() const override { return out_.toleratedLatenessMicros(); }
    double lookaheadMicros() const override { return out_.lookaheadMicros(); }
    void withdrawAfter(double dueMicros) override { out_.withdrawAfter(dueMicros); }
    void sweepEnded(double due) override { out_.sweepEnded(due); }

    std::vector<double> stamps;
    std::vector<double> lateness; // how long after its due time each call was made, us

private:
    std::mutex mutex_;
    JackMidiOut& out_;
    lw::Clock& clock_;
};

using lw::bench::percentile;

struct Server {
    std::string name = "lw-bench-" + std::to_string(getpid());
    bool up = false;
    Server() { up = std::system(("sh " LW_JACK_TEST_SERVER " start " + name).c_str()) == 0; }
    ~Server() { std::system(("sh " LW_JACK_TEST_SERVER " stop " + name).c_str()); }
};

} // namespace

int main(int argc, char** argv)
{
    double seconds = 60.0;
    bool steadyClock = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--steady-clock")
            steadyClock = true;
        else
            seconds = std::atof(argv[i]);
    }
    Server server;
    if (!server.up) {
        std::fprintf(stderr, "jackmidi bench: could not start a JACK server (jackd, package jackd2)\n");
        return 1;
    }
    setenv("JACK_DEFAULT_SERVER", server.name.c_str(), 1);

    std::string why;
    auto recorder = lw::test::JackRecorder::open("lwrec", why);
    if (!recorder) {
        std::fprintf(stderr, "jackmidi bench: %s\n", why.c_str());
        return 1;
    }
    auto opened = JackMidiOut::open({.connectTo = "lwrec:in", .serverPacesMusic = !steadyClock});
    if (!opened.out || !opened.problem.empty()) {
        std::fprintf(stderr, "jackmidi bench: %s\n", opened.problem.c_str());
        return 1;
    }
    JackMidiOut& out = *opened.out;
    while (!out.timingSettled())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    lw::SteadyClock steady;
    lw::midi::ServerClock serverTime(out);
    lw::Clock& clock = steadyClock ? static_cast<lw::Clock&>(steady) : serverTime;
    StampingPlayer player(out, clock);
    std::uint64_t missedSteps = 0;
    lw::NoteLock notes([&] { return &player; }, clock);
    lw::SlowDownMedium medium("SlowDownMediumThread");
    medium.attachRun([&](lw::ProcessRun& run) {
        lw::Performer performer(notes, run.stop, clock);
        try {
            lw::playSteadySlowDown(performer, lw::kMediumRate);
        } catch (...) {
            missedSteps = performer.missedSteps();
            throw;
        }
    });
    const auto before = out.counts();
    // The press, on the music's clock: where the first message's frame is
    // measured from (the server's time counts its frames).
    const double pressMicros = clock.nowMicros();
    medium.Start();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    notes.allNotesOffThen([&] { medium.Stop(); });
    out.waitDelivered(std::chrono::seconds(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto after = out.counts();

    const auto received = recorder->events();
    // The music, without the stop's sweep and what the stop took back (the
    // calls made ahead for after its moment, the sweep's stamp).
    const double stopMicros = player.stamps.back();
    std::size_t calls = 0;
    while (calls < player.stamps.size() - 128 && player.stamps[calls] <= stopMicros)
        ++calls;
    const std::size_t takenBack = player.stamps.size() - 128 - calls;
    if (received.size() != 1 + calls + 128 + 2) {
        std::fprintf(stderr, "jackmidi bench: %zu messages received for %zu calls due by the stop\n", received.size(),
                     calls);
        return 1;
    }
    // The frame of every step: the first message of each due time.
    std::map<double, std::uint32_t> steps;
    std::size_t splitSteps = 0;
    for (std::size_t i = 0; i < calls; ++i) {
        const auto [it, fresh] = steps.emplace(player.stamps[i], received[1 + i].frame);
        if (!fresh && it->second != received[1 + i].frame)
            ++splitSteps;
    }
    std::vector<double> errors;
    const double nominalRate = 48000.0;
    std::vector<double> rates;
    for (auto it = std::next(steps.begin()); it != steps.end(); ++it)
        rates.push_back((it->second - std::prev(it)->second) / ((it->first - std::prev(it)->first) * 1e-6));
    const double rate = percentile(rates, 0.5);
    if (steadyClock) {
        for (auto it = std::next(steps.begin()); it != steps.end(); ++it) {
            const double expected = (it->first - std::prev(it)->first) * 1e-6 * rate;
            errors.push_back(std::abs(static_cast<double>(it->second - std::prev(it)->second) - expected));
        }
    } else {
        // Frames counted from the first step's, so that the doubles stay exact.
        const double dueZero = steps.begin()->first;
        const std::uint32_t frameZero = steps.begin()->second;
        std::vector<double> offsets;
        for (const auto& [due, frame] : steps)
            offsets.push_back(static_cast<double>(static_cast<std::int32_t>(frame - frameZero)) -
                              (due - dueZero) * 1e-6 * nominalRate);
        const double offset = percentile(offsets, 0.5);
        for (double o : offsets)
            errors.push_back(std::abs(o - offset));
    }

    // How far the server's own periods strayed from one steady line over the
    // run (callback time against frame): the wander any placement that stays
    // with the server has to ride.
    const auto cycleLog = recorder->cycles();
    double n = 0, st = 0, sf = 0, stt = 0, stf = 0;
    for (const auto& c : cycleLog) {
        const double t = (c.steadyNanos - cycleLog.front().steadyNanos) * 1e-9;
        const double f = static_cast<double>(c.frame - cycleLog.front().frame);
        n += 1, st += t, sf += f, stt += t * t, stf += t * f;
    }
    const double lineRate = (n * stf - st * sf) / (n * stt - st * st);
    const double lineStart = (sf - lineRate * st) / n;
    double wander = 0;
    for (const auto& c : cycleLog) {
        const double t = (c.steadyNanos - cycleLog.front().steadyNanos) * 1e-9;
        wander = std::max(wander,
                          std::abs(static_cast<double>(c.frame - cycleLog.front().frame) - (lineStart + lineRate * t)));
    }

    const double periodSeconds = 256.0 / 48000.0;
    const auto cycles = after.cycles - before.cycles;
    const double cpu = (after.callbackNanos - before.callbackNanos) * 1e-9 / (cycles * periodSeconds);
    std::printf("jackmidi: %.0f s of medium%s, %zu steps, %zu messages, %zu taken back by the stop; placement %.1f ms, "
                "lookahead %.0f ms\n",
                seconds, steadyClock ? " on the steady clock" : " on the server's time", steps.size(), received.size(),
                takenBack, out.latencySeconds() * 1e3, out.lookaheadMicros() / 1e3);
    std::printf("server rate (median over the steps) %.1f frames/s; the line's %.1f\n", rate, out.framesPerSecond());
    std::printf("the server's periods strayed up to %.1f ms from one line over the run (%.1f frames/s)\n",
                wander / lineRate * 1e3, lineRate);
    std::printf("step error, frames: p50 %.2f  p99 %.2f  max %.2f  (steps split over frames: %zu)\n",
                percentile(errors, 0.5), percentile(errors, 0.99), percentile(errors, 1.0), splitSteps);
    std::vector<double> callLateness(player.lateness.begin(), player.lateness.begin() + static_cast<long>(calls));
    std::printf("calls made after their due time, ms: p50 %.2f  p99 %.2f  max %.2f; steps re-anchored %llu\n",
                percentile(callLateness, 0.5) * 1e-3, percentile(callLateness, 0.99) * 1e-3,
                percentile(callLateness, 1.0) * 1e-3, static_cast<unsigned long long>(missedSteps));
    std::printf("messages late %llu, dropped %llu; line steps after the server %llu; periods the server skipped %llu\n",
                static_cast<unsigned long long>(after.late - before.late),
                static_cast<unsigned long long>(after.dropped - before.dropped),
                static_cast<unsigned long long>(after.lineSteps - before.lineSteps),
                static_cast<unsigned long long>(after.periodsSkipped - before.periodsSkipped));
    std::printf("callback: %.3f %% of a core over %llu periods, longest %.1f us\n", cpu * 100,
                static_cast<unsigned long long>(cycles), after.maxCallbackNanos * 1e-3);
    // From the press to the first message's frame: on the server's time a
    // due time is a frame count, so this is exact arithmetic; on the steady
    // clock it is not measured.
    double pressMs = NAN;
    if (!steadyClock) {
        const auto pressFrame = static_cast<std::uint32_t>(std::llround(pressMicros * 1e-6 * nominalRate));
        pressMs = static_cast<std::int32_t>(received[1].frame - pressFrame) / nominalRate * 1e3;
    }
    std::printf("jackmidi p99_frames=%.2f max_frames=%.2f press_ms=%.2f\n", percentile(errors, 0.99),
                percentile(errors, 1.0), pressMs);
    return 0;
}
