#include "audio/AudioDevice.h"

#include "audio/RealtimeThread.h"

#include <SDL.h>

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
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

bool isSocket(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// The sound servers running for this user, as SDL names their drivers, in
// the order to try them: PipeWire, then PulseAudio (PipeWire's own PulseAudio
// service included). Empty when none is.
std::string serversRunning()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* pwRuntime = std::getenv("PIPEWIRE_RUNTIME_DIR");
    const char* pwRemote = std::getenv("PIPEWIRE_REMOTE");
    const std::string remote = pwRemote && *pwRemote ? pwRemote : "pipewire-0";
    std::string servers;
    if (remote[0] == '/' ? isSocket(remote)
                         : (pwRuntime && isSocket(std::string(pwRuntime) + "/" + remote)) ||
                               (runtime && isSocket(std::string(runtime) + "/" + remote)))
        servers = "pipewire";
    const char* pulseServer = std::getenv("PULSE_SERVER");
    if ((pulseServer && *pulseServer) || (runtime && isSocket(std::string(runtime) + "/pulse/native")))
        servers += servers.empty() ? "pulseaudio" : ",pulseaudio";
    return servers;
}

// How long opening the device may take: a sound server whose session manager
// is gone never links the stream, and SDL would wait for it for ever.
constexpr auto kOpenLimit = std::chrono::seconds(5);

// An open on a thread of its own, so that the main thread can give up on it.
// Shared with that thread: an open given up on is closed there when it ends.
struct PendingOpen {
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    SDL_AudioDeviceID device = 0;
    std::string error;
};

// Whether SIGINT or SIGTERM waits for this thread (blocked, as the front
// ends keep them for their own reading): a user who wants to quit during
// start-up is not kept waiting for the device.
bool quitSignalPending()
{
    sigset_t pending;
    sigemptyset(&pending);
    return ::sigpending(&pending) == 0 && (sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGTERM) == 1);
}

} // namespace

AudioDevice::AudioDevice(int sampleRate, int blockFrames, int serverBufferMs, bool chosen, Render render, void* user)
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
    // With no driver named, the servers that are running first: SDL's own
    // order reaches ALSA before PipeWire and plays silently past it.
    const char* named = std::getenv("SDL_AUDIODRIVER");
    const std::string servers = named && *named ? std::string() : serversRunning();
    if (!servers.empty())
        SDL_SetHint(SDL_HINT_AUDIODRIVER, servers.c_str());
    bool started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!started && !servers.empty()) {
        // None of them would serve: SDL's own order.
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "");
        started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    }
    if (!started) {
        fail(SDL_GetError());
        return;
    }
    sdlAudioStarted_ = true;
    if (!named || !*named)
        std::fprintf(stderr, "loopwright10: sound through %s (%s; --audio-driver chooses another)\n",
                     SDL_GetCurrentAudioDriver(),
                     servers.empty() ? "no PipeWire or PulseAudio server is running" : "the sound server running");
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

    auto open = std::make_shared<PendingOpen>();
    SDL_AudioSpec& want = open->want;
    want.freq = sampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = kChannels;
    want.samples = static_cast<Uint16>(blockFrames);
    want.callback = &AudioDevice::callback;
    want.userdata = this;
    // No changes allowed: SDL converts if the hardware differs, so the
    // callback always gets what the synthesiser renders. Opened paused, so
    // an open given up on never calls back.
    std::thread([open] {
        const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &open->want, &open->have, 0);
        const std::lock_guard hold(open->lock);
        open->finished = true;
        open->device = device;
        open->error = device == 0 ? SDL_GetError() : "";
        if (open->abandoned && device != 0)
            SDL_CloseAudioDevice(device);
        open->done.notify_all();
    }).detach();
    std::unique_lock wait(open->lock);
    const auto limit = std::chrono::steady_clock::now() + kOpenLimit;
    while (!open->finished && std::chrono::steady_clock::now() < limit && !quitSignalPending())
        open->done.wait_for(wait, std::chrono::milliseconds(20));
    if (!open->finished) {
        // SDL cannot be told to stop waiting: its audio is left as it is
        // (not closed, not shut down) until the program ends.
        open->abandoned = true;
        abandoned_ = true;
        const bool quitting = quitSignalPending();
        problem_ = std::string("The sound server (") + SDL_GetCurrentAudioDriver() + ") did not open a stream " +
                   (quitting ? "before the program was asked to quit" : "within 5 s") +
                   ", so the program plays without sound. Its session manager "
                   "(such as WirePlumber) may have stopped: restart the sound server, or choose another driver "
                   "with --audio-driver or SDL_AUDIODRIVER.";
        return;
    }
    device_ = open->device;
    if (device_ == 0) {
        fail(open->error);
        return;
    }
    sampleRate_ = open->have.freq;
    blockFrames_ = open->have.samples;
}

AudioDevice::~AudioDevice()
{
    if (abandoned_)
        return; // SDL's audio is still inside the open given up on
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
    device->render_(device->user_, reinterpret_cast<float*>(stream),
                    bytes / static_cast<int>(kChannels * sizeof(float)));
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
