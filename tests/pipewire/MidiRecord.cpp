// A MIDI recorder for the shell tests: the tests' JACK recorder as a program.
// Registers `lwrec:in` on whichever JACK it finds (PipeWire's under pw-jack),
// says "ready" on stderr, and on SIGTERM or SIGINT prints every message it
// received, one a line in hex ("90 3e 6e"), on stdout.
#include "midi/recorder/JackRecorder.h"

#include <csignal>
#include <cstdio>
#include <pthread.h>

int main()
{
    sigset_t ends;
    sigemptyset(&ends);
    sigaddset(&ends, SIGTERM);
    sigaddset(&ends, SIGINT);
    // Before the client's threads start, so that they inherit the mask.
    pthread_sigmask(SIG_BLOCK, &ends, nullptr);
    std::string why;
    auto recorder = lw::test::JackRecorder::open("lwrec", why);
    if (!recorder) {
        std::fprintf(stderr, "lw_midi_record: %s\n", why.c_str());
        return 1;
    }
    std::fprintf(stderr, "lw_midi_record: ready\n");
    int signal = 0;
    sigwait(&ends, &signal);
    for (const auto& m : recorder->events()) {
        for (int i = 0; i < m.size; ++i)
            std::printf(i ? " %02x" : "%02x", m.bytes[i]);
        std::printf("\n");
    }
    return 0;
}
