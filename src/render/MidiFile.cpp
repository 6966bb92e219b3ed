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
        const auto tick = static_cast<std::uint64_t>(std::max(0.0, std::round(call.dueMicros)));
        variableLength(track, tick > lastTick ? tick - lastTick : 0);
        lastTick = std::max(lastTick, tick);
        track.push_back(static_cast<char>(kNoteOn));
        track.push_back(static_cast<char>(dataByte(call.note)));
        track.push_back(static_cast<char>(dataByte(call.velocity)));
    }
    variableLength(track, 0);
    track += std::string("\xFF\x2F\x00", 3);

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
