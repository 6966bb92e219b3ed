/*
 * Writes stereo sound into an OutputFile through libsndfile, choosing the format from the file's
 * extension. libsndfile does its I/O through the virtual callbacks here, on the OutputFile's
 * descriptor, so writeFrom can keep the first errno and a failure names the system's reason. The
 * order is: construct, which checks the format and opens the file; write each block; commit, which
 * closes the library's file and only then commits the OutputFile. A failure at any step sets
 * problem_, and every later write or commit returns false.
 */
#include "render/SoundFileWriter.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace lw::render {

namespace {

// What a RIFF chunk can count, less room for the header: data beyond this
// needs RF64.
constexpr std::int64_t kLargestPlainWavData = 0xFFFFFFFFLL - 4096;
// Two channels of three bytes each: 6 bytes a frame.
constexpr std::int64_t kBytesPerFrame = 2 * 3; // stereo, 24-bit

std::string lowerExtension(const std::filesystem::path& name)
{
    std::string ext = name.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

} // namespace

// Owns the SNDFILE, closed at destruction if still open; the descriptor is the OutputFile's and is
// not closed here.
struct SoundFileWriter::Handle {
    SNDFILE* file = nullptr;
    int fd = -1;
    int error = 0; // errno of the first of our writes that failed
    ~Handle()
    {
        if (file)
            sf_close(file);
    }
};

namespace {

using Handle = SoundFileWriter::Handle;

sf_count_t fileLength(void* data)
{
    struct stat info {};
    return ::fstat(static_cast<Handle*>(data)->fd, &info) == 0 ? info.st_size : -1;
}

sf_count_t seekTo(sf_count_t offset, int whence, void* data)
{
    return ::lseek(static_cast<Handle*>(data)->fd, offset, whence);
}

sf_count_t readInto(void* buffer, sf_count_t count, void* data)
{
    auto* h = static_cast<Handle*>(data);
    sf_count_t done = 0;
    while (done < count) {
        // Retries reads interrupted by a signal; at the end of the file it returns the bytes read
        // so far.
        const ssize_t n = ::read(h->fd, static_cast<char*>(buffer) + done, static_cast<std::size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

sf_count_t writeFrom(const void* buffer, sf_count_t count, void* data)
{
    auto* h = static_cast<Handle*>(data);
    sf_count_t done = 0;
    while (done < count) {
        const ssize_t n =
            ::write(h->fd, static_cast<const char*>(buffer) + done, static_cast<std::size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that makes no progress counts as a full disk (ENOSPC); only the first error is
        // kept.
        if (n <= 0) {
            if (h->error == 0)
                h->error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += n;
    }
    return done;
}

sf_count_t position(void* data)
{
    return ::lseek(static_cast<Handle*>(data)->fd, 0, SEEK_CUR);
}

} // namespace

bool isSoundFileName(const std::filesystem::path& name)
{
    // With 0 frames only the extension decides.
    return soundFileFormat(name, 0) != 0;
}

int soundFileFormat(const std::filesystem::path& name, std::int64_t frames)
{
    const std::string ext = lowerExtension(name);
    // The RF64 switch lies at (0xFFFFFFFF − 4096) / 6 = 715,827,199 frames, about 4.1 hours at 48
    // kHz.
    if (ext == ".wav")
        return (frames > kLargestPlainWavData / kBytesPerFrame ? SF_FORMAT_RF64 : SF_FORMAT_WAV) | SF_FORMAT_PCM_24;
    if (ext == ".flac")
        return SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
    if (ext == ".ogg")
        return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    return 0;
}

SoundFileWriter::SoundFileWriter(OutputFile& output, int sampleRate, std::int64_t mostFrames)
    : output_(output)
    , handle_(std::make_unique<Handle>())
{
    // An OutputFile that could not be made passes its own problem on.
    if (!output_.ok()) {
        problem_ = output_.problem();
        return;
    }
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 2;
    info.format = soundFileFormat(output_.target(), mostFrames);
    // sf_format_check refuses a format, rate or channel count libsndfile cannot write together.
    if (info.format == 0 || !sf_format_check(&info)) {
        problem_ = "cannot write sound files of the type of '" + output_.target().string() + "'";
        return;
    }
    handle_->fd = output_.descriptor();
    SF_VIRTUAL_IO io{fileLength, seekTo, readInto, writeFrom, position};
    // The Handle is the user data every callback receives.
    handle_->file = sf_open_virtual(&io, SFM_WRITE, &info, handle_.get());
    if (!handle_->file) {
        fail("write", sf_strerror(nullptr));
        return;
    }
    // Peaks above full scale are clipped rather than wrapped round.
    sf_command(handle_->file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

SoundFileWriter::~SoundFileWriter() = default;

void SoundFileWriter::fail(const std::string& doing, const std::string& libraryReason)
{
    // Our own recorded errno wins over the library's text, which is taken only when no write of
    // ours failed.
    const std::string reason = handle_->error != 0 ? std::strerror(handle_->error) : libraryReason;
    problem_ = "could not " + doing + " '" + output_.target().string() + "': " + reason;
    if (handle_->error != 0)
        output_.failedWith(handle_->error);
}

bool SoundFileWriter::write(const float* interleaved, std::int64_t frames)
{
    if (!ok())
        return false;
    // A short count and an error recorded by writeFrom both fail the write.
    if (sf_writef_float(handle_->file, interleaved, frames) != frames || handle_->error != 0) {
        fail("write", sf_strerror(handle_->file));
        return false;
    }
    return true;
}

bool SoundFileWriter::commit()
{
    if (!ok())
        return false;
    const int closed = sf_close(handle_->file);
    // Cleared so the Handle's destructor does not close the file a second time.
    handle_->file = nullptr;
    if (closed != 0 || handle_->error != 0) {
        fail("finish", sf_error_number(closed));
        return false;
    }
    // The OutputFile is committed only after the close succeeded.
    if (!output_.commit()) {
        problem_ = output_.problem();
        return false;
    }
    return true;
}

} // namespace lw::render
