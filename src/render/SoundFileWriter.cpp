#include "render/SoundFileWriter.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>

namespace lw::render {

namespace {

int formatOf(const std::filesystem::path& name)
{
    std::string ext = name.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".wav")
        return SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    if (ext == ".flac")
        return SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
    if (ext == ".ogg")
        return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    return 0;
}

} // namespace

struct SoundFileWriter::Handle {
    SNDFILE* file = nullptr;
    ~Handle()
    {
        if (file)
            sf_close(file);
    }
};

bool isSoundFileName(const std::filesystem::path& name)
{
    return formatOf(name) != 0;
}

SoundFileWriter::SoundFileWriter(const std::filesystem::path& target, int sampleRate)
    : output_(target)
    , handle_(std::make_unique<Handle>())
{
    if (!output_.ok()) {
        problem_ = output_.problem();
        return;
    }
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 2;
    info.format = formatOf(target);
    if (info.format == 0 || !sf_format_check(&info)) {
        problem_ = "cannot write sound files of the type of '" + target.string() + "'";
        return;
    }
    // libsndfile closes the descriptor with the file.
    handle_->file = sf_open_fd(output_.descriptor(), SFM_WRITE, &info, SF_TRUE);
    if (!handle_->file) {
        problem_ = "could not write '" + target.string() + "': " + sf_strerror(nullptr);
        return;
    }
    output_.descriptorClosedElsewhere();
    // Peaks above full scale are clipped rather than wrapped round.
    sf_command(handle_->file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

SoundFileWriter::~SoundFileWriter() = default;

bool SoundFileWriter::write(const float* interleaved, std::int64_t frames)
{
    if (!ok())
        return false;
    if (sf_writef_float(handle_->file, interleaved, frames) != frames) {
        problem_ = "could not write '" + output_.target().string() + "': " + sf_strerror(handle_->file);
        return false;
    }
    return true;
}

bool SoundFileWriter::commit()
{
    if (!ok())
        return false;
    sf_write_sync(handle_->file);
    const int closed = sf_close(handle_->file);
    handle_->file = nullptr;
    if (closed != 0) {
        problem_ = "could not finish '" + output_.target().string() + "': " + sf_error_number(closed);
        return false;
    }
    if (!output_.commit()) {
        problem_ = output_.problem();
        return false;
    }
    return true;
}

} // namespace lw::render
