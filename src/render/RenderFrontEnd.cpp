#include "render/RenderFrontEnd.h"

#include "audio/AudioEngine.h"
#include "audio/DecodedAudio.h"
#include "audio/MixerVolume.h"
#include "processes/ProcessTable.h"
#include "processes/RandomSource.h"
#include "render/MidiFile.h"
#include "render/OfflinePiano.h"
#include "render/OutputFile.h"
#include "render/Performance.h"
#include "render/RenderProgress.h"
#include "render/SoundFileWriter.h"
#include "render/SoundfontCheck.h"
#include "options/Options.h"
#include "platform/EndSignals.h"
#include "render/UnfinishedFiles.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lw::render {

namespace {

// The release tail after the last notes: until the piano is silent (below
// the last bit of 16-bit sound), at most this long.
constexpr double kLongestTailSeconds = 3.0;
constexpr float kSilence = 1.0f / 65536.0f;
// The recording is faded out over this long when the performance stops
// before it has ended, as the device does when it stops.
constexpr int kRecordingFadeFrames = 512;
// The render's synthesiser runs at the output rate. Twice the rate (as the
// live piano runs) halves how late the synthesiser's 64-frame control blocks
// can leave a note, from 1.3 ms to 0.7 ms at 48 kHz, neither of which is
// heard, and makes the render three times slower (lw_render_bench).
constexpr int kOversampling = 1;

int badArgument(const std::string& message)
{
    std::fprintf(stderr, "loopwright10: %s\n", message.c_str());
    return kExitBadArguments;
}

int failed(const std::string& message)
{
    std::fprintf(stderr, "loopwright10: %s\n", message.c_str());
    return 1;
}

// A signal ends the render where it is, in the performance or between
// blocks; the unfinished files go with their owners.
int interrupted(const EndSignals& ends)
{
    std::fprintf(stderr, "loopwright10: render interrupted by %s; no file written\n",
                 EndSignals::nameOf(ends.signalNumber()).c_str());
    return ends.exitStatus(1);
}

std::string soundfontProblem(const std::filesystem::path& soundfont)
{
    std::string why = whySoundfontUnusable(soundfont);
    if (why.empty())
        why = "the soundfont '" + soundfont.string() + "' did not load (no General MIDI piano in it?)";
    return why + "; give --soundfont a General MIDI .sf2 file";
}

std::string lengthInWords(const CommandLineOptions& o)
{
    if (o.repeats)
        return std::to_string(*o.repeats) + (*o.repeats == 1 ? " repeat" : " repeats");
    if (o.durationSeconds) {
        char text[32];
        std::snprintf(text, sizeof text, "%g s", *o.durationSeconds);
        return text;
    }
    return "to the end of the recording";
}

bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::error_code error;
    return std::filesystem::weakly_canonical(a, error) == std::filesystem::weakly_canonical(b, error);
}

} // namespace

int runRender(const CommandLineOptions& o, const std::filesystem::path& recordingFile, EndSignals& ends)
{
    // Asked to end, the render stops at its next look at the signal; if it
    // does not end in time, the watcher removes the unfinished files.
    ends.answerWith([](int) {});
    ends.silenceWith(&unfinishedFiles::removeNow);
    const auto signalled = [&ends] { return ends.signalNumber() != 0; };

    const bool sound = !o.renderTo.empty();
    const bool midi = !o.exportMidiTo.empty();
    const ProcessEntry& process = *o.process;

    // Everything that can be checked comes before any work.
    if (sound) {
        if (!isSoundFileName(o.renderTo))
            return badArgument("unknown output type for --render '" + o.renderTo.string() +
                               "': name it .wav, .flac or .ogg");
        if (const std::string why = whyNotWritable(o.renderTo); !why.empty())
            return badArgument("cannot write --render '" + o.renderTo.string() + "': " + why);
    }
    if (midi)
        if (const std::string why = whyNotWritable(o.exportMidiTo); !why.empty())
            return badArgument("cannot write --export-midi '" + o.exportMidiTo.string() + "': " + why);
    if (sound && midi && sameFile(o.renderTo, o.exportMidiTo))
        return badArgument("--render and --export-midi name the same file");

    Performance performance;
    std::unique_ptr<OfflinePiano> piano;
    if (!o.soundfont.empty())
        if (const std::string why = whySoundfontUnusable(o.soundfont); !why.empty())
            return badArgument(soundfontProblem(o.soundfont));
    if (sound) {
        const std::vector<std::filesystem::path> soundfonts =
            o.soundfont.empty() ? audio::defaultSoundfontCandidates() : std::vector{o.soundfont};
        piano = std::make_unique<OfflinePiano>(performance.calls, o.sampleRate, kOversampling, soundfonts,
                                               audio::kDefaultPianoGain);
        if (!piano->loaded())
            return o.soundfont.empty() ? failed(piano->problem()) : badArgument(soundfontProblem(o.soundfont));
    }

    std::shared_ptr<const audio::DecodedAudio> recording;
    double recordingMicros = 0;
    if (process.withRecording) {
        audio::DecodeResult decoded = audio::decodeAudioFile(recordingFile, o.sampleRate);
        if (!decoded.audio)
            return failed("the text process needs its recording '" + recordingFile.string() +
                          "', which could not be read: " + decoded.problem +
                          ". Reinstall the program to restore it.");
        recording = decoded.audio;
        recordingMicros = 1e6 * static_cast<double>(recording->frames()) / recording->sampleRate;
    }

    // Without --seed the draws come from the system's entropy, through a
    // seed that is told, so that the same performance can be made again.
    const std::uint64_t seed = o.seed ? *o.seed : entropySeed();
    SeededRandomSource random(seed);
    performance = perform(process, {o.repeats, o.durationSeconds}, random, recordingMicros, signalled);
    if (signalled())
        return interrupted(ends);

    std::string what = std::string(process.commandName);
    if (process.drawsAtRandom)
        what += " (seed " + std::to_string(seed) + ")";

    // Both files are put in place together, once both are complete.
    std::optional<OutputFile> midiFile;
    if (midi) {
        midiFile.emplace(o.exportMidiTo);
        if (!midiFile->ok() || !midiFile->write(standardMidiFile(performance)))
            return failed(midiFile->problem());
    }
    if (!sound) {
        if (signalled())
            return interrupted(ends);
        if (!midiFile->commit())
            return failed(midiFile->problem());
        std::fprintf(stderr, "loopwright10: exported %s, %s, to %s\n", what.c_str(), lengthInWords(o).c_str(),
                     o.exportMidiTo.c_str());
        return 0;
    }

    SoundFileWriter writer(o.renderTo, o.sampleRate);
    if (!writer.ok())
        return failed(writer.problem());

    const auto started = std::chrono::steady_clock::now();
    const std::int64_t endFrame = std::llround(performance.endMicros * o.sampleRate / 1e6);
    const std::int64_t lastFrame = endFrame + static_cast<std::int64_t>(kLongestTailSeconds * o.sampleRate);
    const float recordingGain = static_cast<float>(audio::mixerVolumeOf(kRecordingVolume)) / 128.0f;
    const std::int64_t recordingFrames = recording ? static_cast<std::int64_t>(recording->frames()) : 0;

    RenderProgress progress(what, performance, o.repeats, o.durationSeconds, o.sampleRate);
    std::vector<float> block(2 * OfflinePiano::kBlockFrames);
    std::int64_t frame = 0;
    while (frame < lastFrame) {
        if (signalled()) {
            progress.finish();
            return interrupted(ends);
        }
        const int frames = static_cast<int>(std::min<std::int64_t>(OfflinePiano::kBlockFrames, lastFrame - frame));
        std::fill(block.begin(), block.end(), 0.0f);
        piano->addTo(block.data(), frames);
        for (int i = 0; i < frames && frame + i < recordingFrames; ++i) {
            const std::int64_t at = frame + i;
            float gain = recordingGain;
            // Stopped with the performance, faded like the device does.
            if (at >= endFrame)
                gain *= std::max(0.0f, 1.0f - static_cast<float>(at - endFrame) / kRecordingFadeFrames);
            block[2 * i] += gain * recording->stereo[2 * at];
            block[2 * i + 1] += gain * recording->stereo[2 * at + 1];
        }
        if (!writer.write(block.data(), frames)) {
            progress.finish();
            return failed(writer.problem());
        }
        const bool afterTheEnd = frame >= endFrame;
        frame += frames;
        progress.update(frame);
        if (afterTheEnd &&
            std::all_of(block.begin(), block.begin() + 2 * frames, [](float s) { return std::fabs(s) < kSilence; }))
            break;
    }
    progress.finish();
    if (signalled())
        return interrupted(ends);
    if (!writer.commit())
        return failed(writer.problem());
    if (midiFile && !midiFile->commit())
        return failed(midiFile->problem());

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double music = static_cast<double>(frame) / o.sampleRate;
    std::fprintf(stderr, "loopwright10: rendered %s, %s, to %s: %.1f s of sound in %.2f s, %.0fx real time\n",
                 what.c_str(), lengthInWords(o).c_str(), o.renderTo.c_str(), music, seconds,
                 seconds > 0 ? music / seconds : 0.0);
    return 0;
}

} // namespace lw::render
