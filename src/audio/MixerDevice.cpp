#include "audio/MixerDevice.h"

#include <SDL.h>
#include <SDL_mixer.h>

namespace lw::audio {

namespace {

constexpr int kChannels = 2;

} // namespace

MixerDevice::MixerDevice(int sampleRate, int blockFrames, PostMix postMix, void* user)
{
    int openRate = 0;
    Uint16 openFormat = 0;
    int openChannels = 0;
    if (Mix_QuerySpec(&openRate, &openFormat, &openChannels) != 0) {
        // The mixer is per process: a second engine would take over the
        // first one's post-mix hook.
        problem_ = "The audio device is already open in this program; this engine stays silent.";
        return;
    }
    // The program handles SIGINT and SIGTERM itself; SDL's handlers would
    // turn them into quit events that nothing reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        fail(SDL_GetError());
        return;
    }
    sdlAudioStarted_ = true;
    Mix_Init(MIX_INIT_MP3); // failure shows up, and is reported, when a recording is opened

    // No changes allowed: SDL converts if the hardware differs, so the
    // callback always gets what the synthesiser renders.
    if (Mix_OpenAudioDevice(sampleRate, AUDIO_F32SYS, kChannels, blockFrames, nullptr, 0) != 0) {
        fail(Mix_GetError());
        return;
    }
    Mix_SetPostMix(postMix, user);
    open_ = true;
    Mix_QuerySpec(&openRate, &openFormat, &openChannels);
    sampleRate_ = openRate;
}

MixerDevice::~MixerDevice()
{
    if (open_) {
        Mix_HaltMusic();
        Mix_CloseAudio();
    }
    if (sdlAudioStarted_) {
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void MixerDevice::fail(const std::string& what)
{
    problem_ = "No audio device could be opened (SDL: " + what +
        "), so the program plays without sound. The environment variable SDL_AUDIODRIVER "
        "chooses SDL's audio driver, e.g. SDL_AUDIODRIVER=pulseaudio, alsa or pipewire; "
        "SDL_AUDIODRIVER=disk writes the sound to the file named by SDL_DISKAUDIOFILE.";
}

} // namespace lw::audio
