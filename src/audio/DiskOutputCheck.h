#pragma once

#include <string>

namespace lw::audio {

// [main], before SDL's audio starts. SDL's disk driver opens its output
// file (SDL_DISKAUDIOFILE, "sdlaudio.raw" by default) with a plain blocking
// open: a FIFO there holds the program up until a reader comes, and a file
// in a folder that does not exist fails with a bare error. When the disk
// driver is chosen (SDL_AUDIODRIVER) and its file is neither an existing
// regular file nor a new file in an existing folder, this points the driver
// at /dev/null, so that the program goes on silent, and returns what
// happened and what to do. Empty when there is nothing to say.
std::string divertUnusableDiskOutput();

} // namespace lw::audio
