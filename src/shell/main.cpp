// Start-up: the command line, the application with its menu bar and About
// box, the sound, the main window; and an orderly end however the user quits.
#include "audio/AudioEngine.h"
#include "shell/App.h"
#include "shell/Appearance.h"
#include "shell/CommandLine.h"
#include "shell/DisplayCheck.h"
#include "shell/QuitSignals.h"
#include "shell/Quitting.h"
#include "shell/RecordingResource.h"
#include "shell/SoundProblemsNotice.h"
#include "shell/Window1.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// The engine, for the signal watcher's emergency silence: taken (and so
// released to nobody else) by whichever comes first, the watcher or the
// orderly end.
std::atomic<lw::audio::AudioEngine*> gAudioForEmergency{nullptr};

void silenceForEmergency()
{
    if (lw::audio::AudioEngine* engine = gAudioForEmergency.exchange(nullptr))
        engine->silenceNow();
}

} // namespace

int main(int argc, char** argv)
{
    const lw::CommandLineAnswer answer = lw::answerCommandLine(argc, argv);
    if (answer.handled) {
        std::fputs(answer.text.c_str(), stdout);
        return 0;
    }

    // Before any thread exists, so that only the quit watcher sees the signals.
    lw::QuitSignals::block();

    lw::exitUnlessADisplayCanOpen();
    // The "text" document type is not registered: Linux has no type and
    // creator codes, and the program opens no documents.
    lw::App app(argc, argv);
    lw::endOfDisplayCheck();
    // From here on a signal is heard even while start-up is stuck.
    lw::QuitSignals quitSignals(&silenceForEmergency);
    lw::followDesktopAppearance(app);

    auto audio = std::make_unique<lw::audio::AudioEngine>();
    gAudioForEmergency.store(audio.get());
    _x_loopwright_10_with_text::install(
        [engine = audio.get()](const std::filesystem::path& file) { return engine->openSound(file); });

    auto window = std::make_unique<lw::Window1>(lw::WindowServices{
        audio->piano(),
        [] { return loopwright_10_with_text(); },
        [] {
            auto* r = _x_loopwright_10_with_text::resource();
            return r ? r->whyMissing() : std::string();
        },
        nullptr,
        nullptr,
        [engine = audio.get()] { return engine->deviceOpen(); },
    });
    auto* quitting = new lw::Quitting(*window, &quitSignals);
    // exit(), not quit(): quit() would first ask the window to close, and the
    // window passes a close request on as a request to quit.
    QObject::connect(quitting, &lw::Quitting::requested, &app, [] { QCoreApplication::exit(0); },
                     Qt::QueuedConnection);

    lw::tellSoundProblems(window.get(), {audio->problems(), audio->deviceOpen(), audio->pianoLoaded()});

    const int status = app.exec();

    // In order: silence and stop the music, join the process threads, let go
    // of the recording, then close the audio device.
    window->silenceEverything();
    window.reset();
    _x_loopwright_10_with_text::release();
    // If the watcher has taken the engine it is ending the program this
    // moment: wait for that rather than close the device under it.
    if (gAudioForEmergency.exchange(nullptr) == nullptr)
        for (;;)
            ::pause();
    audio.reset();
    return status;
}
