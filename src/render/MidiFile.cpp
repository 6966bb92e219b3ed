#include "render/MidiFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace lw::render {

namespace {

constexpr std::uint16_t kTicksPerQuarter = 1000;
constexpr std::uint32_t kMicrosPerQuarter = 1000;
constexpr std::uint8_t kNoteOn = 0x90;        // channel 1
constexpr std::uint8_t kProgramChange = 0xC0; // channel 1
constexpr std::uint8_t kPiano = 0;

void bigEndian(std::string& out, std::uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The longest delta time a Standard MIDI File can hold: four bytes of
// seven bits each (about 4.5 minutes at a tick a microsecond).
constexpr std::uint64_t kLongestDelta = 0x0FFFFFFF;
// What a track's length field can count.
constexpr std::uint64_t kLongestTrack = 0xFFFFFFFF;

void variableLength(std::string& out, std::uint64_t value)
{
    char groups[10];
    int n = 0;
    do {
        groups[n++] = static_cast<char>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (n > 1)
        out.push_back(static_cast<char>(groups[--n] | 0x80));
    out.push_back(groups[0]);
}

// A wait of any length before the next event: a longer wait than one delta
// can hold is carried by empty text events (a meta event that every reader
// skips), each after the longest delta.
void waitBeforeEvent(std::string& out, std::uint64_t ticks)
{
    while (ticks > kLongestDelta) {
        variableLength(out, kLongestDelta);
        out += std::string("\xFF\x01\x00", 3);
        ticks -= kLongestDelta;
    }
    variableLength(out, ticks);
}

// Microseconds of musical time to ticks; never negative, never beyond the
// 64-bit range (the longest render is far shorter).
std::uint64_t tickOf(double micros)
{
    constexpr double kBeyond = 18446744073709551616.0; // 2^64
    const double rounded = std::round(micros);
    if (!(rounded > 0.0))
        return 0;
    return rounded >= kBeyond ? ~std::uint64_t{0} : static_cast<std::uint64_t>(rounded);
}

std::uint8_t dataByte(std::int64_t value)
{
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(value, 0, 127));
}

} // namespace

std::string standardMidiFile(const Performance& performance)
{
    std::string track;
    // Tempo first, so that every reader counts ticks as microseconds.
    variableLength(track, 0);
    track += "\xFF\x51\x03";
    bigEndian(track, kMicrosPerQuarter, 3);
    variableLength(track, 0);
    track.push_back(static_cast<char>(kProgramChange));
    track.push_back(static_cast<char>(kPiano));

    std::uint64_t lastTick = 0;
    for (const NoteCall& call : performance.calls) {
        const std::uint64_t tick = tickOf(call.dueMicros);
        waitBeforeEvent(track, tick > lastTick ? tick - lastTick : 0);
        lastTick = std::max(lastTick, tick);
        track.push_back(static_cast<char>(kNoteOn));
        track.push_back(static_cast<char>(dataByte(call.note)));
        track.push_back(static_cast<char>(dataByte(call.velocity)));
    }
    variableLength(track, 0);
    track += std::string("\xFF\x2F\x00", 3);
    if (track.size() > kLongestTrack)
        return {};

    std::string file = "MThd";
    bigEndian(file, 6, 4);
    bigEndian(file, 0, 2); // format 0
    bigEndian(file, 1, 2); // one track
    bigEndian(file, kTicksPerQuarter, 2);
    file += "MTrk";
    bigEndian(file, static_cast<std::uint32_t>(track.size()), 4);
    file += track;
    return file;
}

} // namespace lw::render
