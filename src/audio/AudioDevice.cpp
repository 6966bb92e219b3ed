#include "audio/AudioDevice.h"

#include "audio/RealtimeThread.h"

#include <SDL.h>

#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace lw::audio {

namespace {

constexpr int kChannels = 2;
// How long starting waits for the first block, to learn the callback's thread.
constexpr auto kFirstBlockLimit = std::chrono::milliseconds(250);

// SDL's audio is per process: a second engine gets no device of its own.
std::atomic<bool> processDeviceTaken{false};

// SDL's disk driver with no delay writes as fast as it can: under a
// real-time policy it would take a core for as long as it runs.
bool writesAsFastAsItCan()
{
    const char* driver = SDL_GetCurrentAudioDriver();
    const char* delay = std::getenv("SDL_DISKAUDIODELAY");
    return driver != nullptr && std::strcmp(driver, "disk") == 0 && delay != nullptr && std::atoi(delay) == 0;
}

} // namespace

AudioDevice::AudioDevice(int sampleRate, int blockFrames, int serverBufferMs, bool chosen, Render render,
                         void* user)
    : render_(render)
    , user_(user)
{
    if (processDeviceTaken.exchange(true)) {
        problem_ = "The audio device is already open in this program; this engine stays silent.";
        return;
    }
    ownsProcessDevice_ = true;
    // The program handles SIGINT and SIGTERM itself; SDL's handlers would
    // turn them into quit events that nothing reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        fail(SDL_GetError());
        return;
    }
    sdlAudioStarted_ = true;
    // SDL asks a PulseAudio (or PipeWire) server for a buffer of one block
    // and refills it only when a whole block has drained, so a callback a
    // little late is a dropout. The server's client library takes a total
    // latency from the environment: with it the buffer holds this much and
    // SDL tops it up a block at a time, whatever the block's size. A user's
    // own setting wins over the program's default, --latency over both.
    setenv("PULSE_LATENCY_MSEC", std::to_string(serverBufferMs).c_str(), chosen ? 1 : 0);
    // SDL's audio thread is "time critical": let that mean a real-time
    // policy where the system grants one (as root, with RLIMIT_RTPRIO, or
    // through rtkit). SDL keeps the thread as it is when it is refused.
    // Read when the device's thread starts, which may be after opening
    // returns, so the hints stay set.
    if (!writesAsFastAsItCan()) {
        SDL_SetHint(SDL_HINT_THREAD_FORCE_REALTIME_TIME_CRITICAL, "1");
        SDL_SetHint(SDL_HINT_THREAD_PRIORITY_POLICY, "rr");
    }

    SDL_AudioSpec want{};
    want.freq = sampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = kChannels;
    want.samples = static_cast<Uint16>(blockFrames);
    want.callback = &AudioDevice::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts if the hardware differs, so the
    // callback always gets what the synthesiser renders.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        fail(SDL_GetError());
        return;
    }
    sampleRate_ = have.freq;
    blockFrames_ = have.samples;
}

AudioDevice::~AudioDevice()
{
    if (device_ != 0)
        SDL_CloseAudioDevice(device_);
    if (sdlAudioStarted_)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (ownsProcessDevice_)
        processDeviceTaken.store(false);
}

void AudioDevice::start()
{
    if (device_ == 0)
        return;
    SDL_PauseAudioDevice(device_, 0);
    const auto limit = std::chrono::steady_clock::now() + kFirstBlockLimit;
    while (!callbackSeen_.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (callbackSeen_.load(std::memory_order_acquire) && !writesAsFastAsItCan())
        askForRealtime();
}

void AudioDevice::askForRealtime()
{
    if (realtime())
        return; // SDL got it, through rtkit
    // SDL's own request fails where there is no rtkit, even for a user the
    // kernel would grant it to (root, or RLIMIT_RTPRIO above zero): ask the
    // kernel directly for the callback's thread.
    lw::audio::askForRealtime(static_cast<pthread_t>(callbackThread_.load(std::memory_order_relaxed)),
        callbackTid_.load(std::memory_order_relaxed), kAudioRealtimePriority);
}

void AudioDevice::callback(void* self, std::uint8_t* stream, int bytes) noexcept
{
    auto* device = static_cast<AudioDevice*>(self);
    if (!device->callbackSeen_.load(std::memory_order_relaxed)) {
        device->callbackThread_.store(static_cast<unsigned long>(pthread_self()), std::memory_order_relaxed);
        device->callbackTid_.store(gettid(), std::memory_order_relaxed); // once
        device->callbackSeen_.store(true, std::memory_order_release);
    }
    // Opened as interleaved stereo float.
    device->render_(device->user_, reinterpret_cast<float*>(stream), bytes / static_cast<int>(kChannels * sizeof(float)));
}

bool AudioDevice::realtime() const
{
    // The thread lives as long as the device is open.
    return callbackSeen_.load(std::memory_order_acquire) &&
        runsRealtime(static_cast<pthread_t>(callbackThread_.load(std::memory_order_relaxed)));
}

void AudioDevice::fail(const std::string& what)
{
    problem_ = "No audio device could be opened (SDL: " + what +
        "), so the program plays without sound. The environment variable SDL_AUDIODRIVER "
        "chooses SDL's audio driver, e.g. SDL_AUDIODRIVER=pulseaudio, alsa or pipewire; "
        "SDL_AUDIODRIVER=disk writes the sound to the file named by SDL_DISKAUDIOFILE.";
}

} // namespace lw::audio
