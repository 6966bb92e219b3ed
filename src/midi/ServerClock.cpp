#include "midi/ServerClock.h"

#include "midi/JackMidiOut.h"
#include "score/StopSignal.h"

#include <algorithm>
#include <chrono>

namespace lw::midi {

namespace {
// Below this the server's time cannot tell (a frame is 21 us at 48 kHz).
constexpr double kShortestSleepMicros = 50.0;
} // namespace

double ServerClock::nowMicros() noexcept
{
    return out_.serverMicros();
}

void ServerClock::passTime(double dueMicros, StopSignal& stop)
{
    const double left = std::max(dueMicros - nowMicros(), kShortestSleepMicros);
    stop.sleepUntil(std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double, std::micro>(left)));
}

} // namespace lw::midi
