#pragma once

#include <cstdint>

namespace lw {

// The one call that every sound of the section goes through: a velocity of 1
// to 127 sounds the note, 0 releases it. Implementations accept calls from any
// thread and apply them in the order they are made.
class NotePlayer {
public:
    virtual ~NotePlayer() = default;
    virtual void PlayNote(std::int64_t note, std::int64_t velocity) = 0;
};

// Swallows every call: the backend of a window that has no sound to make.
class SilentNotePlayer final : public NotePlayer {
public:
    void PlayNote(std::int64_t, std::int64_t) override {}
};

} // namespace lw
