// Start-up: the command line, the application with its menu bar and About
// box, the sound, the main window; and an orderly end however the user quits.
#include "app/CommandLine.h"
#include "app/LiveSound.h"
#include "midi/JackMidiOut.h"
#include "platform/EndSignals.h"
#include "processes/ProcessTable.h"
#include "render/RenderFrontEnd.h"
#include "render/SoundfontCheck.h"
#include "shell/App.h"
#include "shell/Appearance.h"
#include "shell/DisplayCheck.h"
#include "shell/QuitSignals.h"
#include "shell/Quitting.h"
#include "shell/RecordingResource.h"
#include "shell/SoundProblemsNotice.h"
#include "shell/Window1.h"
#include "terminal/PlayFrontEnd.h"

#include <QPushButton>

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

// --play: the sound opened as for the window, then the terminal's own play.
int playFromTerminal(const lw::CommandLineOptions& options, lw::EndSignals& ends)
{
    // A signal while the sound opens ends the program at once: nothing
    // sounds yet, and an open that never completes must not hold it.
    int refused = 0;
    // On a line of its own: the status line may be on the terminal.
    auto sound = lw::LiveSound::open(
        options, [](const std::string& line) { std::fprintf(stderr, "\nloopwright10: %s\n", line.c_str()); }, refused);
    if (!sound)
        return refused;
    ends.silenceWith([s = sound.get()] { s->silenceNow(); });
    const int status = lw::terminal::runPlay(options, sound->engine(), sound->output(), recordingFile(), ends);
    // The text process's own end rings out in full; a signal's end is quick.
    // MIDI out heard alone needs no ring-out: the output lets its last
    // period out as it closes, and the instrument rings on by itself.
    const bool pianoSounds = sound->engine().deviceOpen() && (!sound->output().toMidi() || options.midiOut.keepPiano);
    if (pianoSounds)
        sound->ringOut(ends.signalNumber() == 0);
    ends.silenceWith({});
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    // Before any thread exists, so that only the watcher sees the signals;
    // until a front end says how to answer, a signal ends the program at once.
    lw::EndSignals::block();
    lw::EndSignals ends;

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
        return lw::render::runRender(options, recordingFile(), ends);
    if (options.frontEnd == lw::FrontEnd::Play)
        return playFromTerminal(options, ends);

    lw::exitUnlessADisplayCanOpen();
    // The "text" document type is not registered: Linux has no type and
    // creator codes, and the program opens no documents.
    // The toolkit sees only its own options.
    lw::ToolkitArguments toolkit(argv[0], options.toolkitArguments);
    lw::App app(toolkit.argc(), toolkit.argv());
    lw::endOfDisplayCheck();
    // From here on a signal asks the window to quit, as Ctrl+Q does.
    lw::QuitSignals quitSignals(ends);
    lw::followDesktopAppearance(app);

    int refused = 0;
    auto sound = lw::LiveSound::open(
        options, [](const std::string& line) { std::fprintf(stderr, "loopwright10: %s\n", line.c_str()); }, refused);
    if (!sound)
        return refused;
    ends.silenceWith([s = sound.get()] { s->silenceNow(); });
    lw::_x_loopwright_10_with_text::install(
        [engine = &sound->engine()](const std::filesystem::path& file) { return engine->openSound(file); });

    auto window = std::make_unique<lw::Window1>(lw::WindowServices{
        sound->output().player(),
        [] { return lw::loopwright_10_with_text(); },
        [] {
            auto* r = lw::_x_loopwright_10_with_text::resource();
            return r ? r->whyMissing() : std::string();
        },
        &sound->output().clock(),
        nullptr,
        [engine = &sound->engine()] { return engine->deviceOpen(); },
        // With --seed every start plays that seed's draws; without, each
        // start of a process that draws says its seed, so that it can be
        // rendered again.
        options.seed,
        [](const lw::ProcessEntry& process, std::uint64_t seed) {
            std::fprintf(stderr, "loopwright10: %s starts with seed %llu (--process %s --seed %llu draws it again)\n",
                         std::string(process.menuText).c_str(), static_cast<unsigned long long>(seed),
                         std::string(process.commandName).c_str(), static_cast<unsigned long long>(seed));
        },
    });
    auto* quitting = new lw::Quitting(*window, &quitSignals);
    // exit(), not quit(): quit() would first ask the window to close, and the
    // window passes a close request on as a request to quit.
    QObject::connect(
        quitting, &lw::Quitting::requested, &app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);

    lw::tellSoundProblems(window.get(),
                          {sound->engine().problems(), sound->engine().deviceOpen(), sound->engine().pianoLoaded()});

    const int status = app.exec();

    // In order: silence and stop the music and join the process threads (the
    // window does both as it closes, once, so that an instrument on the MIDI
    // output hears the ending once), let the releases be heard, let the MIDI
    // output's last period out, let go of the recording, then close the
    // audio device.
    // Only music that was playing has releases to let ring.
    const bool wasPlaying = window->member<QPushButton>("stop")->isEnabled();
    window.reset();
    if (wasPlaying)
        sound->ringOut(false);
    sound->closeOutput();
    lw::_x_loopwright_10_with_text::release();
    ends.silenceWith({});
    sound.reset();
    if (const int signal = ends.signalNumber(); signal != 0)
        std::fprintf(stderr, "loopwright10: %s received; the window closed and the sound stopped\n",
                     lw::EndSignals::nameOf(signal).c_str());
    return ends.exitStatus(status);
}
