#pragma once

// A Standard MIDI File read back by the format's own rules, knowing nothing
// of the program's writer, and strict where a lenient reader would let a
// broken file pass: a delta time or a meta event's length of more than four
// bytes, a track whose length field does not match its bytes, or a track
// that does not end with its end-of-track event is a problem.
#include <cstdint>
#include <string>
#include <vector>

namespace lw::test {

struct MidiEvent {
    std::uint64_t tick;
    std::vector<std::uint8_t> bytes; // status and data, or FF type data for a meta event
};

struct MidiFile {
    int format = -1;
    int tracks = 0;
    int division = 0;
    std::vector<MidiEvent> events;
    std::string problem; // empty for a valid file
};

inline MidiFile readMidi(const std::string& data)
{
    MidiFile file;
    std::size_t at = 0;
    auto byte = [&]() -> std::uint8_t {
        if (at >= data.size())
            throw std::string("the file ends inside an event");
        return static_cast<std::uint8_t>(data[at++]);
    };
    auto u = [&](int bytes) {
        std::uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | byte();
        return v;
    };
    // A variable-length quantity: at most four bytes, so at most 0x0FFFFFFF.
    auto vlq = [&](const char* what) {
        const std::size_t start = at;
        std::uint64_t v = 0;
        std::uint8_t b = 0;
        do {
            if (at - start == 4)
                throw std::string(what) + " of more than four bytes at byte " + std::to_string(start);
            b = byte();
            v = (v << 7) | (b & 0x7F);
        } while (b & 0x80);
        return v;
    };
    try {
        if (data.substr(0, 4) != "MThd")
            throw std::string("no MThd");
        at = 4;
        const std::uint32_t headerLength = u(4);
        file.format = static_cast<int>(u(2));
        file.tracks = static_cast<int>(u(2));
        file.division = static_cast<int>(u(2));
        at = 8 + headerLength;
        if (data.substr(at, 4) != "MTrk")
            throw std::string("no MTrk");
        at += 4;
        const std::uint32_t trackLength = u(4);
        const std::size_t end = at + trackLength;
        if (end != data.size())
            throw "the track's length field says " + std::to_string(trackLength) + " bytes, the file holds " +
                std::to_string(data.size() - at);
        std::uint64_t tick = 0;
        std::uint8_t running = 0;
        while (at < end) {
            tick += vlq("a delta time");
            MidiEvent e{tick, {}};
            std::uint8_t status = static_cast<std::uint8_t>(data.at(at));
            if (status == 0xFF) {
                ++at;
                const std::uint8_t type = byte();
                const std::uint64_t length = vlq("a meta event's length");
                e.bytes = {0xFF, type};
                for (std::uint64_t i = 0; i < length; ++i)
                    e.bytes.push_back(byte());
            } else {
                if (status & 0x80)
                    ++at, running = status;
                else
                    status = running;
                e.bytes = {status};
                const int dataBytes = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
                for (int i = 0; i < dataBytes; ++i)
                    e.bytes.push_back(byte());
            }
            file.events.push_back(e);
        }
        if (file.events.empty() || file.events.back().bytes != std::vector<std::uint8_t>{0xFF, 0x2F})
            throw std::string("the track does not end with its end-of-track event");
    } catch (const std::string& problem) {
        file.problem = problem;
    }
    return file;
}

// The note events alone (the channel messages 0x90), without the meta events
// that carry long waits.
inline std::vector<MidiEvent> noteEventsOf(const MidiFile& file)
{
    std::vector<MidiEvent> notes;
    for (const MidiEvent& e : file.events)
        if (!e.bytes.empty() && (e.bytes[0] & 0xF0) == 0x90)
            notes.push_back(e);
    return notes;
}

} // namespace lw::test
