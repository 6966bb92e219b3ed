#include "render/RenderFrontEnd.h"

#include "audio/AudioEngine.h"
#include "audio/DecodedAudio.h"
#include "audio/FluidLog.h"
#include "audio/MixerVolume.h"
#include "audio/PianoSynth.h"
#include "audio/Soundfonts.h"
#include "options/Options.h"
#include "platform/EndSignals.h"
#include "processes/ProcessTable.h"
#include "processes/RandomSource.h"
#include "render/MidiFile.h"
#include "render/OfflinePiano.h"
#include "render/OutputFile.h"
#include "render/Performance.h"
#include "render/RenderChecks.h"
#include "render/RenderProgress.h"
#include "render/SoundFileWriter.h"
#include "render/SoundfontCheck.h"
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
    std::fputs(errorLine(message).c_str(), stderr);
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

// `said`: the synthesiser's own first complaint, if any.
std::string soundfontProblem(const std::filesystem::path& soundfont, const std::string& said = {})
{
    std::string why = whySoundfontUnusable(soundfont);
    if (why.empty())
        why = "the soundfont " + soundfont.string() + " did not load (" +
              (said.empty() ? std::string("no General MIDI piano in it?") : said) + ")";
    return why + "; give --soundfont a General MIDI .sf2 file";
}

// The export alone needs no soundfont, but a LOOPWRIGHT_SOUNDFONT that names
// no usable one is told as the render, --play and the window tell it: by
// loading the soundfonts as they do (only when that variable is set).
std::string environmentSoundfontNotice(int sampleRate)
{
    if (audio::userNamedSoundfont().empty())
        return {};
    audio::FluidLog synthLog;
    const audio::PianoSynth synth(sampleRate, audio::kDefaultPianoGain, audio::defaultSoundfontCandidates());
    return synth.loaded() ? synth.notice() : synth.problem();
}

void tell(const std::string& line)
{
    if (!line.empty())
        std::fprintf(stderr, "loopwright10: %s\n", line.c_str());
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

    // Everything that can be checked comes before any work: the names,
    // whether the files may be made (by making them, under temporary names),
    // the soundfont, the recording and the length of the performance.
    if (sound && !isSoundFileName(o.renderTo))
        return badArgument("unknown output type for --render '" + o.renderTo.string() +
                           "': name it .wav, .flac or .ogg");
    const std::vector<std::filesystem::path> soundfonts =
        o.soundfont.empty() ? audio::defaultSoundfontCandidates() : std::vector{o.soundfont};
    if (const std::string why = outputProblem({o.renderTo, o.exportMidiTo, soundfonts, recordingFile}); !why.empty())
        return badArgument(why);
    if (!o.soundfont.empty())
        if (const std::string why = whySoundfontUnusable(o.soundfont); !why.empty())
            return badArgument(soundfontProblem(o.soundfont));
    if (const std::string why = tooLongBeforePlaying(o.durationSeconds, kLongestPerformanceMicros); !why.empty())
        return badArgument(why);

    std::optional<OutputFile> soundFile;
    std::optional<OutputFile> midiFile;
    if (sound) {
        soundFile.emplace(writeTargetOf(o.renderTo));
        if (!soundFile->ok())
            return badArgument(soundFile->problem());
    }
    if (midi) {
        midiFile.emplace(writeTargetOf(o.exportMidiTo));
        if (!midiFile->ok())
            return badArgument(midiFile->problem());
    }

    Performance performance;
    std::unique_ptr<OfflinePiano> piano;
    if (sound) {
        audio::FluidLog synthLog;
        piano = std::make_unique<OfflinePiano>(performance.calls, o.sampleRate, kOversampling, soundfonts,
                                               audio::kDefaultPianoGain);
        const audio::FluidLog::Messages said = synthLog.take();
        if (!piano->loaded())
            return o.soundfont.empty()
                       ? failed(piano->problem())
                       : badArgument(soundfontProblem(o.soundfont, said.errors.empty() ? "" : said.errors.front()));
        tell(piano->notice());
    } else if (o.soundfont.empty()) {
        tell(environmentSoundfontNotice(o.sampleRate));
    }

    std::shared_ptr<const audio::DecodedAudio> recording;
    double recordingMicros = 0;
    if (process.withRecording) {
        audio::DecodeResult decoded = audio::decodeAudioFile(recordingFile, o.sampleRate);
        if (!decoded.audio)
            return failed("the text process needs its recording '" + recordingFile.string() +
                          "', which could not be read: " + decoded.problem + ". Reinstall the program to restore it.");
        recording = decoded.audio;
        recordingMicros = 1e6 * static_cast<double>(recording->frames()) / recording->sampleRate;
    }

    // Without --seed the draws come from the system's entropy, through a
    // seed that is told, so that the same performance can be made again.
    const std::uint64_t seed = o.seed ? *o.seed : entropySeed();
    SeededRandomSource random(seed);
    const PerformanceLength length{o.repeats, o.durationSeconds};
    performance = perform(process, length, random, recordingMicros, kLongestPerformanceMicros, signalled);
    if (signalled())
        return interrupted(ends);
    if (const std::string why =
            tooLongAfterPlaying(performance, std::string(process.commandName), length, kLongestPerformanceMicros);
        !why.empty())
        return badArgument(why);

    std::string what = std::string(process.commandName);
    if (process.drawsAtRandom)
        what += " (seed " + std::to_string(seed) + ")";

    // Both files are put in place together, once both are complete.
    if (midi) {
        const std::string bytes = standardMidiFile(performance);
        if (bytes.empty())
            return badArgument("the performance has too many notes for one MIDI track (4 GB); ask for less");
        if (!midiFile->write(bytes))
            return failed(midiFile->problem());
    }
    if (!sound) {
        if (signalled())
            return interrupted(ends);
        if (!midiFile->commit(signalled))
            return signalled() ? interrupted(ends) : failed(midiFile->problem());
        std::fprintf(stderr, "loopwright10: exported %s, %s, to %s\n", what.c_str(), lengthInWords(o).c_str(),
                     o.exportMidiTo.c_str());
        return 0;
    }

    const std::int64_t endFrame = std::llround(performance.endMicros * o.sampleRate / 1e6);
    const std::int64_t lastFrame = endFrame + static_cast<std::int64_t>(kLongestTailSeconds * o.sampleRate);
    SoundFileWriter writer(*soundFile, o.sampleRate, lastFrame);
    if (!writer.ok())
        return failed(writer.problem());

    const auto started = std::chrono::steady_clock::now();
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
    if (!writer.commit(signalled))
        return signalled() ? interrupted(ends) : failed(writer.problem());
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
