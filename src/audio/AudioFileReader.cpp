#include "audio/AudioFileReader.h"

#include <samplerate.h>
#include <sndfile.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lw::audio {

namespace {

// Frames read from the file at a time.
constexpr sf_count_t kReadFrames = 16384;

std::string quoted(const std::filesystem::path& file)
{
    return "\"" + file.string() + "\"";
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) noexcept
        : fd_(fd)
    {
    }
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const noexcept { return fd_; }

private:
    int fd_;
};

struct CloseSoundFile {
    void operator()(SNDFILE* file) const noexcept { sf_close(file); }
};

std::string openFailure(const std::filesystem::path& file, int error)
{
    switch (error) {
    case ENOENT:
        return quoted(file) + " does not exist";
    case ELOOP:
        return quoted(file) + " is a symbolic link loop";
    case EACCES:
        return quoted(file) + " may not be read (permission denied)";
    default:
        return quoted(file) + " could not be opened: " + std::strerror(error);
    }
}

// The file's first two channels (mono to both sides), as float stereo.
std::vector<float> readStereo(SNDFILE* file, int channels, sf_count_t framesExpected)
{
    std::vector<float> stereo;
    // The header's count may be an estimate (MP3): a hint, not a bound.
    if (framesExpected > 0 && framesExpected < (sf_count_t{1} << 31))
        stereo.reserve(2 * static_cast<std::size_t>(framesExpected));
    std::vector<float> chunk(static_cast<std::size_t>(kReadFrames * channels));
    sf_count_t got = 0;
    while ((got = sf_readf_float(file, chunk.data(), kReadFrames)) > 0) {
        for (sf_count_t i = 0; i < got; ++i) {
            const float* frame = &chunk[static_cast<std::size_t>(i * channels)];
            stereo.push_back(frame[0]);
            stereo.push_back(channels > 1 ? frame[1] : frame[0]);
        }
    }
    return stereo;
}

} // namespace

struct AudioFileReader::Handles {
    explicit Handles(int fd)
        : descriptor(fd)
    {
    }
    // Closed after the sound file that reads it.
    FileDescriptor descriptor;
    std::unique_ptr<SNDFILE, CloseSoundFile> sound;
    SF_INFO info{};
    std::filesystem::path file;
};

AudioFileReader::AudioFileReader(std::unique_ptr<Handles> handles)
    : handles_(std::move(handles))
{
}

AudioFileReader::~AudioFileReader() = default;

AudioFileReader::Opened AudioFileReader::open(const std::filesystem::path& file)
{
    // Non-blocking, so that a FIFO named like a recording cannot hold the
    // caller up: it is refused below like anything that is not a regular file.
    auto handles = std::make_unique<Handles>(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (handles->descriptor.get() < 0)
        return {nullptr, openFailure(file, errno)};
    struct stat status {};
    if (::fstat(handles->descriptor.get(), &status) != 0)
        return {nullptr, openFailure(file, errno)};
    if (!S_ISREG(status.st_mode))
        return {nullptr, quoted(file) + " is not a regular file"};

    // The descriptor stays ours; libsndfile only reads through it.
    handles->sound.reset(sf_open_fd(handles->descriptor.get(), SFM_READ, &handles->info, SF_FALSE));
    if (!handles->sound)
        return {nullptr, quoted(file) + " could not be read as audio (" + sf_strerror(nullptr) + ")"};
    if (handles->info.channels < 1 || handles->info.samplerate < 1)
        return {nullptr, quoted(file) + " could not be read as audio (no channels or no sample rate)"};
    handles->file = file;
    return {std::unique_ptr<AudioFileReader>(new AudioFileReader(std::move(handles))), {}};
}

DecodeResult AudioFileReader::decode(int targetSampleRate)
{
    if (targetSampleRate < 1)
        return {nullptr, "no sample rate to decode " + quoted(handles_->file) + " to"};
    std::vector<float> stereo = readStereo(handles_->sound.get(), handles_->info.channels, handles_->info.frames);
    if (stereo.empty())
        return {nullptr, quoted(handles_->file) + " holds no audio"};

    auto audio = std::make_shared<DecodedAudio>();
    audio->sampleRate = targetSampleRate;
    if (handles_->info.samplerate == targetSampleRate) {
        audio->stereo = std::move(stereo);
        return {std::move(audio), {}};
    }
    const double ratio = static_cast<double>(targetSampleRate) / handles_->info.samplerate;
    const auto inFrames = static_cast<long>(stereo.size() / 2);
    audio->stereo.resize(2 * static_cast<std::size_t>(std::ceil(inFrames * ratio) + 16));
    SRC_DATA data{};
    data.data_in = stereo.data();
    data.input_frames = inFrames;
    data.data_out = audio->stereo.data();
    data.output_frames = static_cast<long>(audio->stereo.size() / 2);
    data.src_ratio = ratio;
    data.end_of_input = 1;
    // A band-limited (sinc) resampler: speech from 22.05 kHz up to the
    // device's rate without images of its band above the old Nyquist.
    if (const int error = src_simple(&data, SRC_SINC_MEDIUM_QUALITY, 2); error != 0)
        return {nullptr, quoted(handles_->file) + " could not be resampled (" + src_strerror(error) + ")"};
    audio->stereo.resize(2 * static_cast<std::size_t>(data.output_frames_gen));
    return {std::move(audio), {}};
}

DecodeResult decodeAudioFile(const std::filesystem::path& file, int targetSampleRate)
{
    AudioFileReader::Opened opened = AudioFileReader::open(file);
    if (!opened.reader)
        return {nullptr, std::move(opened.problem)};
    return opened.reader->decode(targetSampleRate);
}

} // namespace lw::audio
