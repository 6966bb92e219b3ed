// The JACK MIDI output against a real JACK server (the dummy backend, started
// by the tests' fixture): what arrives, on which frames, and how it ends.
#include "midi/JackMidiOut.h"
#include "midi/MidiMessage.h"
#include "midi/MidiOutOptions.h"
#include "midi/NoteOutput.h"
#include "midi/NoteRouting.h"
#include "midi/OwnServer.h"
#include "midi/ServerClock.h"
#include "midi/recorder/JackRecorder.h"
#include "processes/ProcessThread.h"
#include "processes/SteadySlowDown.h"
#include "score/Clock.h"
#include "score/NoteLock.h"
#include "score/Performer.h"
#include "support/LoggedPiano.h"
#include "support/RecordingNotePlayer.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <thread>

namespace lw::test {
namespace {

using namespace std::chrono_literals;
using midi::JackMidiOut;

std::vector<std::uint8_t> bytesOf(const ReceivedMidi& m)
{
    return {m.bytes.begin(), m.bytes.begin() + m.size};
}

std::unique_ptr<JackRecorder> openRecorder(const std::string& name = "lwrec")
{
    std::string why;
    auto recorder = JackRecorder::open(name, why);
    EXPECT_TRUE(recorder) << why;
    return recorder;
}

TEST(JackMidiOut, MediumArrivesCallForCallOnItsFramesAndStopEndsWithReleasesThenSoundAndNotesOff)
{
    auto recorder = openRecorder();
    ASSERT_TRUE(recorder);
    // Heard alone, the output keeps the music on the server's time, as the
    // program does with --midi-out: each step lands its delay in frames after
    // the one before, however the dummy backend's pace strays.
    auto opened = JackMidiOut::open({.connectTo = "lwrec:in", .serverPacesMusic = true});
    ASSERT_TRUE(opened.out) << opened.problem;
    ASSERT_EQ(opened.problem, "");
    JackMidiOut& out = *opened.out;
    // The program opens its output at start-up; by the first start its frame
    // line is fitted. Here the test waits for that.
    ASSERT_TRUE(eventually([&] { return out.timingSettled(); }, 10s));

    RecordingNotePlayer log;
    LoggedPiano tee(out, log);
    midi::ServerClock clock(out);
    NoteLock notes([&] { return &tee; }, clock);
    SlowDownMedium medium("SlowDownMediumThread");
    medium.attachRun([&](ProcessRun& run) {
        Performer performer(notes, run.stop, clock);
        playSteadySlowDown(performer, kMediumRate);
    });
    const std::uint64_t skippedBefore = out.counts().periodsSkipped;
    medium.Start();
    // Into the second bar's fifth step (eight steps of 175 ms a bar).
    std::this_thread::sleep_for(std::chrono::microseconds(12 * 175000 + 80000));
    notes.allNotesOffThen([&] { medium.Stop(); });
    ASSERT_TRUE(out.waitDelivered(3s));
    std::this_thread::sleep_for(100ms); // anything sent late would have arrived by now

    const auto received = recorder->events();
    const auto made = log.calls();
    ASSERT_GT(made.size(), 128u + 40u);
    // The music ran ahead of the server's time: what it had called for
    // after the stop's moment (the sweep's stamp) was taken back.
    const double stopMoment = made.back().dueMicros;
    std::vector<NoteCall> calls;
    for (std::size_t i = 0; i < made.size(); ++i)
        if (i >= made.size() - 128 || made[i].dueMicros <= stopMoment)
            calls.push_back(made[i]);
    EXPECT_LT(calls.size(), made.size()) << "nothing called ahead was taken back";
    // The program change on connecting, every call due by the stop as a
    // note message, then All Sound Off and All Notes Off.
    ASSERT_EQ(received.size(), 1 + calls.size() + 2);
    EXPECT_EQ(bytesOf(received.front()), (std::vector<std::uint8_t>{0xC0, 0}));
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const auto expected = std::vector<std::uint8_t>{0x90, static_cast<std::uint8_t>(calls[i].note),
                                                        static_cast<std::uint8_t>(calls[i].velocity)};
        ASSERT_EQ(bytesOf(received[1 + i]), expected) << "call " << i;
    }
    // The stop's sweep: notes 0..127 released in order, nothing after the two controllers.
    for (int n = 0; n < 128; ++n)
        ASSERT_EQ(bytesOf(received[received.size() - 130 + n]),
                  (std::vector<std::uint8_t>{0x90, static_cast<std::uint8_t>(n), 0}));
    EXPECT_EQ(bytesOf(received[received.size() - 2]), (std::vector<std::uint8_t>{0xB0, 120, 0}));
    EXPECT_EQ(bytesOf(received[received.size() - 1]), (std::vector<std::uint8_t>{0xB0, 123, 0}));

    // Every step lands delay x 48 kHz frames after the one before, within
    // two frames, and all calls of a step on one frame. Under AddressSanitizer
    // the unoptimised, instrumented build can miss the dummy backend's short
    // periods on a busy machine: the messages are checked there, their frames
    // only in the plain build.
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "frames are checked in the plain build";
#endif
    std::map<double, std::uint32_t> stepFrame; // due time -> frame of the step
    for (std::size_t i = 0; i + 128 < calls.size(); ++i) {
        const auto [it, fresh] = stepFrame.emplace(calls[i].dueMicros, received[1 + i].frame);
        if (!fresh) {
            EXPECT_EQ(received[1 + i].frame, it->second) << "a step's calls share one frame";
        }
    }
    ASSERT_GE(stepFrame.size(), 10u);
    const auto counts = out.counts();
    // Said with a failure: whether the server itself fell behind meanwhile.
    const std::string periodsSkipped =
        "periods the server skipped while the music played: " + std::to_string(counts.periodsSkipped - skippedBefore);
    EXPECT_EQ(counts.late, 0u) << periodsSkipped;
    EXPECT_EQ(counts.lineSteps, 0u);
    for (auto it = std::next(stepFrame.begin()); it != stepFrame.end(); ++it) {
        const auto before = std::prev(it);
        const double expected = (it->first - before->first) * 1e-6 * 48000.0;
        EXPECT_NEAR(static_cast<double>(it->second - before->second), expected, 2.0)
            << "step due at " << it->first << "; " << periodsSkipped;
    }
}

// The signal watcher's way out, when the main thread does not answer: the
// ending goes out from its own thread, after what was already queued.
TEST(JackMidiOut, EndNowSendsTheEndingFromAnotherThreadAndWaitsForIt)
{
    auto recorder = openRecorder();
    ASSERT_TRUE(recorder);
    auto opened = JackMidiOut::open({.programChangeOnConnect = false, .connectTo = "lwrec:in"});
    ASSERT_TRUE(opened.out) << opened.problem;
    JackMidiOut& out = *opened.out;
    ASSERT_TRUE(eventually([&] { return out.timingSettled(); }, 10s));
    out.PlayNote(60, 90);
    out.PlayNote(64, 90);
    bool delivered = false;
    std::thread watcher([&] { delivered = out.endNow(); });
    watcher.join();
    EXPECT_TRUE(delivered);
    const auto received = recorder->events();
    ASSERT_EQ(received.size(), 2u + 130u);
    EXPECT_EQ(bytesOf(received[0]), (std::vector<std::uint8_t>{0x90, 60, 90}));
    EXPECT_EQ(bytesOf(received[1]), (std::vector<std::uint8_t>{0x90, 64, 90}));
    for (int n = 0; n < 128; ++n)
        ASSERT_EQ(bytesOf(received[2 + n]), (std::vector<std::uint8_t>{0x90, static_cast<std::uint8_t>(n), 0}));
    EXPECT_EQ(bytesOf(received[130]), (std::vector<std::uint8_t>{0xB0, 120, 0}));
    EXPECT_EQ(bytesOf(received[131]), (std::vector<std::uint8_t>{0xB0, 123, 0}));
}

// A stop's sweep slowed by a busy machine (each of its calls a millisecond
// after the one before) still has every release on the stop's frame: they
// went out with the stop, and the sweep's own calls add nothing.
TEST(JackMidiOut, ASlowSweepsReleasesAllLandOnTheStopsFrame)
{
    auto recorder = openRecorder();
    ASSERT_TRUE(recorder);
    auto opened = JackMidiOut::open({.programChangeOnConnect = false, .connectTo = "lwrec:in"});
    ASSERT_TRUE(opened.out) << opened.problem;
    JackMidiOut& out = *opened.out;
    ASSERT_TRUE(eventually([&] { return out.timingSettled(); }, 10s));
    const auto steadyMicros = [] {
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    out.PlayNoteAt(60, 90, steadyMicros());
    std::this_thread::sleep_for(50ms);
    const double stop = steadyMicros();
    out.withdrawAfter(stop);
    for (int n = 0; n < 128; ++n) {
        out.PlayNoteAt(n, 0, stop);
        std::this_thread::sleep_for(1ms);
    }
    out.sweepEnded(stop);
    ASSERT_TRUE(out.waitDelivered(2s));
    std::this_thread::sleep_for(50ms);
    const auto received = recorder->events();
    ASSERT_EQ(received.size(), 1u + 130u) << "the note, the 128 releases once each, CC 120 and CC 123";
    for (int n = 0; n < 128; ++n) {
        ASSERT_EQ(bytesOf(received[1 + n]), (std::vector<std::uint8_t>{0x90, static_cast<std::uint8_t>(n), 0}));
        EXPECT_EQ(received[1 + n].frame, received[1].frame) << "release of note " << n;
    }
    EXPECT_EQ(bytesOf(received[129]), (std::vector<std::uint8_t>{0xB0, 120, 0}));
}

struct ConnectCase {
    std::string wanted;
    bool connects;
    std::string problemHas;
};

void PrintTo(const ConnectCase& c, std::ostream* os)
{
    *os << '"' << c.wanted << '"';
}

class JackMidiOutConnect : public ::testing::TestWithParam<ConnectCase> {};

TEST_P(JackMidiOutConnect, ByFullNameOrAUniquePart)
{
    auto first = openRecorder("lwrec");
    auto second = openRecorder("lwrec-two");
    ASSERT_TRUE(first && second);
    const auto listed = midi::listMidiInputs();
    ASSERT_EQ(listed.problem, "");
    EXPECT_EQ(listed.ports, (std::vector<std::string>{"lwrec:in", "lwrec-two:in"}));

    auto opened = JackMidiOut::open({.connectTo = GetParam().wanted});
    ASSERT_TRUE(opened.out);
    EXPECT_NE(opened.problem.find(GetParam().problemHas), std::string::npos) << opened.problem;
    // Connected: the program change on connecting reaches the second recorder only.
    if (GetParam().connects) {
        ASSERT_TRUE(eventually([&] { return second->events().size() == 1; }, 5s));
        EXPECT_EQ(bytesOf(second->events().front()), (std::vector<std::uint8_t>{0xC0, 0}));
    } else {
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(second->connections(), 0);
        EXPECT_EQ(second->events().size(), 0u);
    }
    EXPECT_EQ(first->connections(), 0);
    EXPECT_EQ(first->events().size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Ports, JackMidiOutConnect,
                         ::testing::Values(ConnectCase{"lwrec-two:in", true, ""}, ConnectCase{"two", true, ""},
                                           ConnectCase{"lwrec", false, "matches several"},
                                           ConnectCase{"nothing-like-it", false, "no JACK MIDI input matches"}),
                         [](const auto& info) {
                             std::string name = info.param.wanted;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// The program change on connecting goes out once, and before the first note
// played right after the connection, whoever made it: the output itself at
// open (its own notice of the connection passed over), or another client.
TEST(JackMidiOut, ProgramChangeOnConnectingComesOnceBeforeTheFirstNote)
{
    for (const bool atOpen : {true, false}) {
        SCOPED_TRACE(atOpen ? "connected at open" : "connected by another client");
        auto recorder = openRecorder();
        ASSERT_TRUE(recorder);
        JackMidiOut::Options options;
        if (atOpen)
            options.connectTo = "lwrec:in";
        auto opened = JackMidiOut::open(options);
        ASSERT_TRUE(opened.out) << opened.problem;
        if (!atOpen) {
            ASSERT_TRUE(recorder->connectFrom(opened.out->portName()));
            // Sent on the server's notice, which comes in its own time.
            ASSERT_TRUE(eventually([&] { return recorder->events().size() == 1; }, 5s));
        }
        opened.out->PlayNote(60, 90);
        opened.out->sweepEnded(0.0);
        ASSERT_TRUE(opened.out->waitDelivered(2s));
        std::this_thread::sleep_for(300ms); // a second program change would have come by now
        const auto received = recorder->events();
        ASSERT_GE(received.size(), 4u);
        EXPECT_EQ(bytesOf(received[0]), (std::vector<std::uint8_t>{0xC0, 0}));
        EXPECT_EQ(bytesOf(received[1]), (std::vector<std::uint8_t>{0x90, 60, 90}));
        EXPECT_EQ(received.size(), 4u) << "one program change, the note, CC 120 and CC 123";
    }
}

TEST(JackMidiOut, ChannelAndNoProgramChangeAreKept)
{
    auto recorder = openRecorder();
    ASSERT_TRUE(recorder);
    auto opened = JackMidiOut::open({.channel = 10, .programChangeOnConnect = false, .connectTo = "lwrec:in"});
    ASSERT_TRUE(opened.out) << opened.problem;
    opened.out->PlayNote(60, 90);
    opened.out->sweepEnded(0.0);
    ASSERT_TRUE(opened.out->waitDelivered(2s));
    std::this_thread::sleep_for(50ms);
    const auto received = recorder->events();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(bytesOf(received[0]), (std::vector<std::uint8_t>{0x99, 60, 90}));
    EXPECT_EQ(bytesOf(received[1]), (std::vector<std::uint8_t>{0xB9, 120, 0}));
    EXPECT_EQ(bytesOf(received[2]), (std::vector<std::uint8_t>{0xB9, 123, 0}));
}

TEST(JackMidiOut, WithoutAServerSaysWhatToStart)
{
    setenv("JACK_DEFAULT_SERVER", "lw-no-such-server", 1);
    auto opened = JackMidiOut::open({});
    const auto listed = midi::listMidiInputs();
    EXPECT_FALSE(opened.out);
    for (const auto& message : {opened.problem, listed.problem}) {
        EXPECT_NE(message.find("no JACK server is running"), std::string::npos) << message;
        EXPECT_NE(message.find("jackd"), std::string::npos) << message;
        EXPECT_NE(message.find("PipeWire"), std::string::npos) << message;
    }
}

TEST(JackMidiOut, ServerGoneWhilePlayingSaysSoOnceAndGoesOnWithThePiano)
{
    const std::string name = ownServerName("killed");
    OwnServer server(name);
    ASSERT_TRUE(server.started()) << "could not start a JACK server named " << name;
    setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);

    // The music on the server's time, as with --midi-out alone: once the
    // server is gone, that time goes on and the piano's calls are moved onto
    // the steady clock, which the piano plays by.
    JackMidiOut::Options options;
    options.serverPacesMusic = true;
    auto opened = JackMidiOut::open(options);
    ASSERT_TRUE(opened.out) << opened.problem;
    midi::ServerClock serverTime(*opened.out);
    RecordingNotePlayer piano;
    std::vector<std::string> said;
    std::mutex saidLock;
    SteadyClock pianoClock;
    midi::NoteRouting routing(piano, pianoClock, opened.out.get(), false, [&](const std::string& line) {
        std::lock_guard lock(saidLock);
        said.push_back(line);
    });

    std::atomic<bool> playing{true};
    std::atomic<bool> timeRanBack{false};
    std::thread music([&] {
        double last = serverTime.nowMicros();
        for (int n = 0; playing; n = (n + 1) % 128) {
            const double now = serverTime.nowMicros();
            if (now < last)
                timeRanBack = true;
            last = now;
            routing.PlayNoteAt(n, 80, now);
            std::this_thread::sleep_for(5ms);
        }
    });
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(piano.count(), 0u) << "the piano is silent while the JACK output plays";
    server.stop();
    const bool pianoTookOver = eventually([&] { return piano.count() > 10; }, 5s);
    playing = false;
    music.join();
    EXPECT_TRUE(pianoTookOver);
    EXPECT_EQ(said.size(), 1u);
    EXPECT_FALSE(routing.toMidi());
    EXPECT_FALSE(timeRanBack);
    // Made on time, so due about now on the steady clock (the server's own
    // count is another clock altogether).
    const double steadyNow =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
    const auto pianoCalls = piano.calls();
    ASSERT_FALSE(pianoCalls.empty());
    EXPECT_NEAR(pianoCalls.back().dueMicros, steadyNow, 500e3);

    const auto start = std::chrono::steady_clock::now();
    opened.out.reset(); // closes the client of a server that is gone
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

// Beside the built-in piano the MIDI notes wait as long as the piano's, or
// the synth on the other end would sound ahead of it; alone they keep their
// own shorter room.
TEST(NoteOutput, BesideThePianoTheMidiNotesWaitAsLongAsThePianosAndAloneTheirOwn)
{
    // The engine's placement, made longer than the output's own (two
    // periods) so that the two cases differ.
    const double pianoLatency = 2.0 * audio::LatencyBudget::of({}).placementSeconds;
    for (const bool pianoToo : {true, false}) {
        RecordingNotePlayer piano;
        SteadyClock clock;
        MidiOutOptions request;
        request.enabled = true;
        request.keepPiano = pianoToo;
        midi::NoteOutput output(piano, clock, pianoLatency, request, nullptr);
        ASSERT_TRUE(output.toMidi()) << "no JACK server for the test";
        if (pianoToo)
            EXPECT_DOUBLE_EQ(output.midiLatencySeconds(), pianoLatency) << "with the piano";
        else
            EXPECT_LT(output.midiLatencySeconds(), pianoLatency) << "alone";
        EXPECT_GT(output.midiLatencySeconds(), 0.0);
    }
}

} // namespace
} // namespace lw::test
