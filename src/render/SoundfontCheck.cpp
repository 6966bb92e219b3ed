#include "render/SoundfontCheck.h"

#include "platform/RegularFile.h"

#include <cerrno>
#include <unistd.h>

namespace lw::render {

std::string whySoundfontUnusable(const std::filesystem::path& soundfont)
{
    // The same words for a missing file, a folder, a FIFO or a link loop as
    // the window and --play use.
    platform::OpenedFile opened = platform::openRegularFile(soundfont, "the soundfont");
    if (!opened) {
        std::string why = std::move(opened.problem);
        if (!why.empty() && why.back() == '.')
            why.pop_back();
        return why;
    }
    const std::string named = "the soundfont " + soundfont.string();
    // A soundfont is a RIFF file of form "sfbk".
    char header[12] = {};
    std::size_t got = 0;
    while (got < sizeof header) {
        const ssize_t n = ::read(opened.fd.get(), header + got, sizeof header - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got < sizeof header)
        return named + " is too short to be a soundfont (.sf2)";
    if (std::string(header, 4) != "RIFF" || std::string(header + 8, 4) != "sfbk")
        return named + " is not a soundfont (.sf2)";
    return {};
}

} // namespace lw::render
