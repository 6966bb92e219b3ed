// Start-up: the command line, the application with its menu bar and About
// box, the sound, the main window; and an orderly end however the user quits.
#include "audio/AudioEngine.h"
#include "shell/App.h"
#include "shell/Appearance.h"
#include "shell/CommandLine.h"
#include "shell/QuitSignals.h"
#include "shell/Quitting.h"
#include "shell/RecordingResource.h"
#include "shell/Window1.h"

#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    const lw::CommandLineAnswer answer = lw::answerCommandLine(argc, argv);
    if (answer.handled) {
        std::fputs(answer.text.c_str(), stdout);
        return 0;
    }

    // Before any thread exists, so that only the quit watcher sees the signals.
    lw::QuitSignals::block();

    // The "text" document type is not registered: Linux has no type and
    // creator codes, and the program opens no documents.
    lw::App app(argc, argv);
    lw::followDesktopAppearance(app);

    app.bindMenuHandler(QStringLiteral("aboutlw10"), [&app] { return app._aboutlw10_Action(); });

    auto audio = std::make_unique<lw::audio::AudioEngine>();
    for (const auto& problem : audio->problems())
        std::fprintf(stderr, "loopwright10: %s\n", problem.c_str());
    _x_loopwright_10_with_text::install(
        [engine = audio.get()](const std::filesystem::path& file) { return engine->openSound(file); });

    auto window = std::make_unique<lw::Window1>(lw::WindowServices{
        audio->piano(),
        [] { return loopwright_10_with_text(); },
        [] {
            auto* r = _x_loopwright_10_with_text::resource();
            return r ? r->whyMissing() : std::string();
        },
    });
    auto* quitting = new lw::Quitting(*window);
    // exit(), not quit(): quit() would first ask the window to close, and the
    // window passes a close request on as a request to quit.
    QObject::connect(quitting, &lw::Quitting::requested, &app, [] { QCoreApplication::exit(0); },
                     Qt::QueuedConnection);

    if (!audio->problems().empty()) {
        QStringList lines;
        for (const auto& p : audio->problems())
            lines << QString::fromStdString(p);
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Loopwright 10 v2"),
                                    QStringLiteral("The program will play without sound."), QMessageBox::Ok,
                                    window.get());
        box->setInformativeText(lines.join(QStringLiteral("\n\n")));
        box->setAttribute(Qt::WA_DeleteOnClose);
        QTimer::singleShot(0, box, [box] { box->open(); });
    }

    const int status = app.exec();

    // In order: silence and stop the music, join the process threads, let go
    // of the recording, then close the audio device.
    window->silenceEverything();
    window.reset();
    _x_loopwright_10_with_text::release();
    audio.reset();
    return status;
}
