// Pacing benchmark: 400 waits of 5 ms on a process thread with the program's
// wait, and in the same run the same waits as a literal busy poll with a yield
// between polls. Prints the CPU each used (per cent of one core) and how late
// each wait ended past its due time. The two are interleaved in rounds, and a
// third kind, a plain sleep to the due time, is measured with them: it shows
// how late this machine wakes a sleeping thread while the figures are taken,
// which is what the program's wait has to absorb (a shared virtual machine
// can wake threads milliseconds late at times).
#include "Statistics.h"
#include "score/Clock.h"
#include "score/Pacing.h"
#include "score/StopSignal.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <thread>
#include <vector>

namespace {

constexpr int kWaits = 400;
constexpr int kRounds = 8;
constexpr std::int64_t kDelayMicros = 5000;

double threadCpuMicros()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

using lw::bench::percentile;

// One way of waiting a step; sets `dueMicros` to when the step is due.
using WaitOnce = std::function<void(lw::Clock&, lw::StopSignal&, double& dueMicros)>;

struct Tally {
    std::vector<double> late;
    double cpuMicros = 0;
    double wallMicros = 0;

    double cpuPercent() const { return 100.0 * cpuMicros / wallMicros; }
};

} // namespace

int main()
{
    const WaitOnce project = [](lw::Clock& clock, lw::StopSignal& stop, double& due) {
        due = clock.nowMicros() + kDelayMicros;
        lw::waitUntil(clock, stop, due);
    };
    const WaitOnce busy = [](lw::Clock& clock, lw::StopSignal&, double& due) {
        const double start = clock.nowMicros();
        due = start + kDelayMicros;
        while (static_cast<double>(kDelayMicros) > clock.nowMicros() - start)
            std::this_thread::yield();
    };
    const WaitOnce sleep = [](lw::Clock& clock, lw::StopSignal&, double& due) {
        due = clock.nowMicros() + kDelayMicros;
        std::this_thread::sleep_for(std::chrono::microseconds(kDelayMicros));
    };
    const std::vector<const WaitOnce*> kinds{&project, &busy, &sleep};
    std::vector<Tally> tallies(kinds.size());

    // All on one thread of its own, the way a process waits.
    std::thread process([&] {
        lw::SteadyClock clock;
        lw::StopSignal stop;
        for (int round = 0; round < kRounds; ++round) {
            for (std::size_t k = 0; k < kinds.size(); ++k) {
                Tally& t = tallies[k];
                const double cpuStart = threadCpuMicros();
                const double wallStart = clock.nowMicros();
                for (int i = 0; i < kWaits / kRounds; ++i) {
                    double due = 0;
                    (*kinds[k])(clock, stop, due);
                    t.late.push_back(clock.nowMicros() - due);
                }
                t.wallMicros += clock.nowMicros() - wallStart;
                t.cpuMicros += threadCpuMicros() - cpuStart;
            }
        }
    });
    process.join();

    const char* names[] = {"project wait", "busy poll   ", "plain sleep "};
    std::printf("%d waits of %lld us each way, on a process thread, in %d interleaved rounds\n", kWaits,
                static_cast<long long>(kDelayMicros), kRounds);
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        const Tally& t = tallies[k];
        std::printf("%s: cpu %6.2f%%  late median %8.1f us  p99 %8.1f us  max %8.1f us\n", names[k], t.cpuPercent(),
                    percentile(t.late, 0.5), percentile(t.late, 0.99), percentile(t.late, 1.0));
    }
    std::printf("pacing cpu_pct=%.2f busy_cpu_pct=%.2f late_median_us=%.1f late_p99_us=%.1f\n", tallies[0].cpuPercent(),
                tallies[1].cpuPercent(), percentile(tallies[0].late, 0.5), percentile(tallies[0].late, 0.99));
    return 0;
}
