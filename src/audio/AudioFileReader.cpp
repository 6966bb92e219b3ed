#include "audio/AudioFileReader.h"

#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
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
    case ENOENT: return quoted(file) + " does not exist";
    case ELOOP: return quoted(file) + " is a symbolic link loop";
    case EACCES: return quoted(file) + " may not be read (permission denied)";
    default: return quoted(file) + " could not be opened: " + std::strerror(error);
    }
}

// Frames resampled at a time.
constexpr long kResampleFrames = 65536;

bool told(const std::atomic<bool>* giveUp)
{
    return giveUp != nullptr && giveUp->load(std::memory_order_relaxed);
}

struct DeleteResampler {
    void operator()(SRC_STATE* state) const noexcept { src_delete(state); }
};

// The file's first `kept` channels (1 or 2), interleaved.
std::vector<float> readChannels(SNDFILE* file, int channels, int kept, sf_count_t framesExpected,
                                const std::atomic<bool>* giveUp)
{
    std::vector<float> samples;
    // The header's count may be an estimate (MP3): a hint, not a bound.
    if (framesExpected > 0 && framesExpected < (sf_count_t{1} << 31))
        samples.reserve(static_cast<std::size_t>(kept * framesExpected));
    std::vector<float> chunk(static_cast<std::size_t>(kReadFrames * channels));
    sf_count_t got = 0;
    while (!told(giveUp) && (got = sf_readf_float(file, chunk.data(), kReadFrames)) > 0) {
        for (sf_count_t i = 0; i < got; ++i)
            for (int c = 0; c < kept; ++c)
                samples.push_back(chunk[static_cast<std::size_t>(i * channels + c)]);
    }
    return samples;
}

// Resamples `kept`-channel audio by `ratio`, in parts so that a request to
// give up is heard. Empty on failure (with `problem` set) or when told to
// give up.
std::vector<float> resample(const std::vector<float>& in, int kept, double ratio, const std::atomic<bool>* giveUp,
                            std::string& problem)
{
    int error = 0;
    // A band-limited (sinc) resampler: speech from 22.05 kHz up to the
    // device's rate without images of its band above the old Nyquist. The
    // fastest of libsamplerate's sinc converters: flat over 80 % of the
    // band, and the 74 s recording takes about a third of the time of the
    // next better one (0.35-0.48 s against 1.1-1.2 s on a busy 2-core machine).
    const std::unique_ptr<SRC_STATE, DeleteResampler> state(src_new(SRC_SINC_FASTEST, kept, &error));
    if (!state) {
        problem = src_strerror(error);
        return {};
    }
    const auto inFrames = static_cast<long>(in.size()) / kept;
    std::vector<float> out(static_cast<std::size_t>(kept) * static_cast<std::size_t>(std::ceil(inFrames * ratio) + 64));
    long read = 0;
    long written = 0;
    for (;;) {
        if (told(giveUp))
            return {};
        SRC_DATA data{};
        const long part = std::min(kResampleFrames, inFrames - read);
        data.data_in = in.data() + static_cast<std::size_t>(read) * kept;
        data.input_frames = part;
        data.data_out = out.data() + static_cast<std::size_t>(written) * kept;
        data.output_frames = static_cast<long>(out.size()) / kept - written;
        data.src_ratio = ratio;
        data.end_of_input = read + part == inFrames ? 1 : 0;
        if ((error = src_process(state.get(), &data)) != 0) {
            problem = src_strerror(error);
            return {};
        }
        read += data.input_frames_used;
        written += data.output_frames_gen;
        if (data.end_of_input && data.output_frames_gen == 0)
            break;
        if (data.output_frames_gen == 0 && data.input_frames_used == 0 && !data.end_of_input)
            break; // no progress: the output is full
    }
    out.resize(static_cast<std::size_t>(written) * kept);
    return out;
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

DecodeResult AudioFileReader::decode(int targetSampleRate, const std::atomic<bool>* giveUp)
{
    const std::string name = quoted(handles_->file);
    if (targetSampleRate < 1)
        return {nullptr, "no sample rate to decode " + name + " to"};
    // Mono stays mono until the end: half the resampling.
    const int kept = std::min(handles_->info.channels, 2);
    std::vector<float> samples =
        readChannels(handles_->sound.get(), handles_->info.channels, kept, handles_->info.frames, giveUp);
    if (told(giveUp))
        return {nullptr, "decoding " + name + " was given up"};
    if (samples.empty())
        return {nullptr, name + " holds no audio"};
    if (handles_->info.samplerate != targetSampleRate) {
        std::string problem;
        samples =
            resample(samples, kept, static_cast<double>(targetSampleRate) / handles_->info.samplerate, giveUp, problem);
        if (told(giveUp))
            return {nullptr, "decoding " + name + " was given up"};
        if (samples.empty())
            return {nullptr, name + " could not be resampled (" + problem + ")"};
    }
    auto audio = std::make_shared<DecodedAudio>();
    audio->sampleRate = targetSampleRate;
    if (kept == 2) {
        audio->stereo = std::move(samples);
    } else {
        audio->stereo.resize(2 * samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i)
            audio->stereo[2 * i] = audio->stereo[2 * i + 1] = samples[i];
    }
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
