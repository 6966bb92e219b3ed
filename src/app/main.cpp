// Start-up: the command line, the application with its menu bar and About
// box, the sound, the main window; and an orderly end however the user quits.
#include "app/CommandLine.h"
#include "audio/AudioEngine.h"
#include "midi/JackMidiOut.h"
#include "midi/NoteOutput.h"
#include "render/RenderFrontEnd.h"
#include "render/SoundfontCheck.h"
#include "terminal/PlayFrontEnd.h"
#include "shell/App.h"
#include "shell/Appearance.h"
#include "shell/DisplayCheck.h"
#include "shell/QuitSignals.h"
#include "shell/Quitting.h"
#include "shell/RecordingResource.h"
#include "shell/SoundProblemsNotice.h"
#include "shell/Window1.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// The recording of the text process, for the front ends without a window.
std::filesystem::path recordingFile()
{
    std::optional<std::filesystem::path> folder;
    try {
        folder = lw::resourcesFolderOf(lw::runningExecutable());
    } catch (const std::filesystem::filesystem_error&) {
    }
    return folder ? *folder / lw::kRecordingFileName : std::filesystem::path(lw::kRecordingFileName);
}

// The engine, for the signal watcher's emergency silence: taken (and so
// released to nobody else) by whichever comes first, the watcher or the
// orderly end.
std::atomic<lw::audio::AudioEngine*> gAudioForEmergency{nullptr};

// The MIDI output likewise: an instrument downstream is told to stop too.
std::atomic<lw::midi::NoteOutput*> gMidiForEmergency{nullptr};

// --list-midi-outputs: the JACK MIDI inputs, one a line, on standard output;
// status 0, or 1 with the reason on standard error when there is no server.
int listMidiOutputs()
{
    const lw::midi::MidiInputs inputs = lw::midi::listMidiInputs();
    if (!inputs.problem.empty()) {
        std::fprintf(stderr, "loopwright10: %s\n", inputs.problem.c_str());
        return 1;
    }
    std::string text;
    for (const auto& port : inputs.ports)
        text += port + "\n";
    return lw::writeAnswer(text);
}

void silenceForEmergency()
{
    if (lw::audio::AudioEngine* engine = gAudioForEmergency.exchange(nullptr))
        engine->silenceNow();
    if (lw::midi::NoteOutput* output = gMidiForEmergency.exchange(nullptr))
        output->endNow();
}

} // namespace

int main(int argc, char** argv)
{
    const lw::ParsedCommandLine parsed = lw::parseCommandLine(argc, argv);
    if (!parsed.error.empty()) {
        std::fputs(lw::errorLine(parsed.error).c_str(), stderr);
        return lw::kExitBadArguments;
    }
    const lw::CommandLineOptions& options = parsed.options;
    // The answers come before any check of files or devices.
    switch (options.frontEnd) {
    case lw::FrontEnd::Help: return lw::writeAnswer(lw::helpText());
    case lw::FrontEnd::Version: return lw::writeAnswer(lw::versionText());
    case lw::FrontEnd::ListProcesses: return lw::writeAnswer(lw::processListText());
    case lw::FrontEnd::ListMidiOutputs: return listMidiOutputs();
    default: break;
    }
    if (!options.soundfont.empty())
        if (const std::string why = lw::render::whySoundfontUnusable(options.soundfont); !why.empty()) {
            std::fputs(lw::errorLine(why + "; give --soundfont a General MIDI .sf2 file").c_str(), stderr);
            return lw::kExitBadArguments;
        }
    if (!options.audioDriver.empty())
        setenv("SDL_AUDIODRIVER", options.audioDriver.c_str(), 1);
    if (options.frontEnd == lw::FrontEnd::Render)
        return lw::render::runRender(options, recordingFile());
    if (options.frontEnd == lw::FrontEnd::Play)
        return lw::terminal::runPlay(options, recordingFile());

    // Before any thread exists, so that only the quit watcher sees the signals.
    lw::QuitSignals::block();

    lw::exitUnlessADisplayCanOpen();
    // The "text" document type is not registered: Linux has no type and
    // creator codes, and the program opens no documents.
    // The toolkit sees only its own options.
    lw::ToolkitArguments toolkit(argv[0], options.toolkitArguments);
    lw::App app(toolkit.argc(), toolkit.argv());
    lw::endOfDisplayCheck();
    // From here on a signal is heard even while start-up is stuck.
    lw::QuitSignals quitSignals(&silenceForEmergency);
    lw::followDesktopAppearance(app);

    lw::audio::AudioOptions audioOptions;
    if (!options.soundfont.empty())
        audioOptions.soundfontCandidates = {options.soundfont};
    if (options.latencyMs) {
        audioOptions.timing.latencyMs = *options.latencyMs;
        audioOptions.timing.latencyChosen = true;
    }
    auto audio = std::make_unique<lw::audio::AudioEngine>(audioOptions);
    if (!options.soundfont.empty() && !audio->pianoLoaded()) {
        std::fprintf(stderr, "loopwright10: the soundfont '%s' did not load; give --soundfont a General MIDI .sf2 file\n",
                     options.soundfont.c_str());
        return lw::kExitBadArguments;
    }
    gAudioForEmergency.store(audio.get());
    _x_loopwright_10_with_text::install(
        [engine = audio.get()](const std::filesystem::path& file) { return engine->openSound(file); });

    // --midi-out: the notes go to JACK (the piano stays silent unless --piano).
    auto output = std::make_unique<lw::midi::NoteOutput>(
        audio->piano(), audio->clock(), audio->noteLatencySeconds(), options.midiOut, [](const std::string& line) { std::fprintf(stderr, "loopwright10: %s\n", line.c_str()); });
    gMidiForEmergency.store(output.get());

    // With --seed the draws are reproducible; without, from the system's entropy.
    std::unique_ptr<lw::RandomSource> seeded;
    if (options.seed)
        seeded = std::make_unique<lw::SeededRandomSource>(*options.seed);
    auto window = std::make_unique<lw::Window1>(lw::WindowServices{
        output->player(),
        [] { return loopwright_10_with_text(); },
        [] {
            auto* r = _x_loopwright_10_with_text::resource();
            return r ? r->whyMissing() : std::string();
        },
        &output->clock(),
        seeded.get(),
        [engine = audio.get()] { return engine->deviceOpen(); },
    });
    auto* quitting = new lw::Quitting(*window, &quitSignals);
    // exit(), not quit(): quit() would first ask the window to close, and the
    // window passes a close request on as a request to quit.
    QObject::connect(quitting, &lw::Quitting::requested, &app, [] { QCoreApplication::exit(0); },
                     Qt::QueuedConnection);

    lw::tellSoundProblems(window.get(), {audio->problems(), audio->deviceOpen(), audio->pianoLoaded()});

    const int status = app.exec();

    // In order: silence and stop the music and join the process threads (the
    // window does both as it closes, once, so that an instrument on the MIDI
    // output hears the ending once), let go of the recording, let the MIDI
    // output's last period out, then close the audio device.
    window.reset();
    // As for the engine below: if the watcher has taken the output, it is
    // ending the program this moment.
    if (gMidiForEmergency.exchange(nullptr) == nullptr)
        for (;;)
            ::pause();
    output.reset();
    _x_loopwright_10_with_text::release();
    // If the watcher has taken the engine it is ending the program this
    // moment: wait for that rather than close the device under it.
    if (gAudioForEmergency.exchange(nullptr) == nullptr)
        for (;;)
            ::pause();
    audio.reset();
    return status;
}
