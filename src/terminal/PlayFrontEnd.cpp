#include "terminal/PlayFrontEnd.h"

#include "audio/AudioEngine.h"
#include "midi/NoteOutput.h"
#include "options/Options.h"
#include "platform/EndSignals.h"
#include "platform/RegularFile.h"
#include "processes/ProcessTable.h"
#include "processes/ProcessThread.h"
#include "processes/RandomSource.h"
#include "score/Clock.h"
#include "score/NoteLock.h"
#include "score/Performer.h"
#include "terminal/PlayStatus.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>

namespace lw::terminal {

namespace {

// No audio device and no MIDI out: nothing could be heard.
constexpr int kExitCannotPlay = 1;
// How often the status line is redrawn and the end of the text process looked for.
constexpr auto kPoll = std::chrono::milliseconds(100);

// The engine's message about its device, for a front end that cannot go
// on without one: "so the program plays without sound" is not so here.
std::string cannotPlayBecause(std::string problem)
{
    static constexpr std::string_view kSilent = ", so the program plays without sound";
    if (const auto at = problem.find(kSilent); at != std::string::npos)
        problem.erase(at, kSilent.size());
    else
        return problem;
    return "--play cannot play: " + problem + " Or write a file with --render.";
}

// " for 3 repeats", " for 12.5 s", or nothing without a length.
std::string lengthText(const CommandLineOptions& o)
{
    char text[64] = "";
    if (o.repeats)
        std::snprintf(text, sizeof text, " for %lld repeat%s", static_cast<long long>(*o.repeats),
                      *o.repeats == 1 ? "" : "s");
    else if (o.durationSeconds)
        std::snprintf(text, sizeof text, " for %g s", *o.durationSeconds);
    return text;
}

std::string clockText(double seconds)
{
    const long whole = static_cast<long>(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

} // namespace

int runPlay(const CommandLineOptions& o, audio::AudioEngine& engine, midi::NoteOutput& output,
            const std::filesystem::path& recordingFile, EndSignals& ends)
{
    // A signal is waited for below, between redraws of the status line.
    ends.answerWith([](int) {});

    const ProcessEntry& process = *o.process;
    // With nothing to play into there is nothing to hear: said once, as
    // the reason it cannot play, rather than as the window's "plays
    // without sound".
    const bool nowhereToPlay = !engine.deviceOpen() && !output.toMidi();
    for (const std::string& problem : engine.problems())
        std::fprintf(stderr, "loopwright10: %s\n", (nowhereToPlay ? cannotPlayBecause(problem) : problem).c_str());
    if (nowhereToPlay) {
        if (engine.problems().empty())
            std::fputs("loopwright10: --play cannot play: no audio device could be opened. Choose one with "
                       "--audio-driver or SDL_AUDIODRIVER, or write a file with --render.\n",
                       stderr);
        return kExitCannotPlay;
    }

    std::shared_ptr<audio::Sound> recording;
    if (process.withRecording) {
        recording = engine.openSound(recordingFile);
        if (!recording) {
            // Why, as the window says it: not a regular file, or not audio.
            std::string why = platform::regularFileProblem(recordingFile, "The recording");
            if (why.empty())
                why = "The recording " + recordingFile.string() + " could not be read as audio.";
            std::fprintf(stderr,
                         "loopwright10: the text process needs its recording, which cannot be had. %s "
                         "Reinstall the program to restore it.\n",
                         why.c_str());
            return 1;
        }
    }

    const std::uint64_t seed = o.seed ? *o.seed : entropySeed();
    SeededRandomSource random(seed);
    Clock& clock = output.clock();
    PlayStatus status(output.player(), {o.repeats, o.durationSeconds});
    NoteLock notes([&status]() -> NotePlayer* { return &status; }, clock);
    std::atomic<bool> stopButtonEnabled{true};

    ProcessThread thread(std::string(process.instanceName));
    thread.attachRun([&](ProcessRun& run) {
        Performer performer(notes, run.stop, clock);
        ProcessSurroundings surroundings{
            performer,
            random,
            stopButtonEnabled,
            [&recording, &performer] { return recording && recording->playingAt(performer.musicalTimeMicros()); },
            run.thread,
        };
        process.play(surroundings);
    });

    if (recording) {
        recording->setVolume(kRecordingVolume);
        recording->play();
    }
    thread.Start();
    const auto started = std::chrono::steady_clock::now();

    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    std::string heading = std::string(process.commandName);
    if (process.drawsAtRandom)
        heading += " (seed " + std::to_string(seed) + ")";
    if (!terminal)
        std::fprintf(stderr, "loopwright10: playing %s%s; Ctrl+C or SIGTERM stops\n", heading.c_str(),
                     lengthText(o).c_str());

    bool reachedLength = false;
    for (;;) {
        if (ends.waitFor(kPoll))
            break;
        // The text process ends by itself once its recording is over.
        if (!thread.isRunning())
            break;
        // --repeats or --duration: the music has reached its end.
        if (status.endedBy(clock.nowMicros())) {
            reachedLength = true;
            break;
        }
        if (terminal) {
            const PlayStatus::Snapshot s = status.snapshot();
            const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            std::string bass = s.bassVelocity > 0 ? std::to_string(s.bassVelocity) : std::string("-");
            std::fprintf(stderr, "\r%s  repeat %lld  step %.1f ms  bass %s  %s\033[K", heading.c_str(),
                         static_cast<long long>(s.repeat), s.stepMicros / 1000.0, bass.c_str(),
                         clockText(elapsed).c_str());
            std::fflush(stderr);
        }
    }
    if (terminal)
        std::fputs("\n", stderr);
    // A process that ended by itself made its last calls a lookahead before
    // they are due: let them sound before the sweep takes back what is left.
    if (ends.signalNumber() == 0 && !reachedLength)
        std::this_thread::sleep_for(std::chrono::microseconds(std::llround(status.lookaheadMicros())));

    // As the stop button: the stop is seen as disabled first, then every
    // note is released under the note lock, the recording stopped and the
    // process stopped before the lock is let go.
    stopButtonEnabled.store(false);
    notes.allNotesOffThen([&] {
        if (recording)
            recording->stop();
        thread.Stop();
    });
    const int signalNumber = ends.signalNumber();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (signalNumber != 0) {
        std::fprintf(stderr, "loopwright10: %s stopped by %s after %s\n", heading.c_str(),
                     EndSignals::nameOf(signalNumber).c_str(), clockText(elapsed).c_str());
        return ends.exitStatus(0);
    }
    std::fprintf(stderr, "loopwright10: %s %s after %s\n", heading.c_str(),
                 reachedLength ? (o.repeats ? "played its repeats" : "played its duration")
                               : "ended with its recording",
                 clockText(elapsed).c_str());
    return 0;
}

} // namespace lw::terminal
