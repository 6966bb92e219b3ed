// Pacing benchmark: 400 waits of 5 ms on a process thread with the program's
// wait, and in the same run the same waits as a literal busy poll with a yield
// between polls. Prints the CPU each used (per cent of one core) and how late
// each wait ended past its due time.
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
constexpr std::int64_t kDelayMicros = 5000;

double threadCpuMicros()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

struct Figures {
    double cpuPercent;
    double lateMedian;
    double lateP99;
    double lateMax;
};

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

// Runs `wait` kWaits times on a thread of its own, the way a process does.
Figures measure(const std::function<void(lw::Clock&, lw::StopSignal&, double& dueMicros)>& wait)
{
    Figures f{};
    std::thread process([&] {
        lw::SteadyClock clock;
        lw::StopSignal stop;
        std::vector<double> late;
        late.reserve(kWaits);
        const double cpuStart = threadCpuMicros();
        const double wallStart = clock.nowMicros();
        for (int i = 0; i < kWaits; ++i) {
            double due = 0;
            wait(clock, stop, due);
            late.push_back(clock.nowMicros() - due);
        }
        const double wall = clock.nowMicros() - wallStart;
        f.cpuPercent = 100.0 * (threadCpuMicros() - cpuStart) / wall;
        f.lateMedian = percentile(late, 0.5);
        f.lateP99 = percentile(late, 0.99);
        f.lateMax = percentile(late, 1.0);
    });
    process.join();
    return f;
}

} // namespace

int main()
{
    const Figures project = measure([](lw::Clock& clock, lw::StopSignal& stop, double& due) {
        due = clock.nowMicros() + kDelayMicros; // the wait reads its start right after
        lw::waitStep(clock, stop, kDelayMicros);
    });
    const Figures busy = measure([](lw::Clock& clock, lw::StopSignal&, double& due) {
        const double start = clock.nowMicros();
        due = start + kDelayMicros;
        while (static_cast<double>(kDelayMicros) > clock.nowMicros() - start)
            std::this_thread::yield();
    });

    std::printf("%d waits of %lld us on a process thread\n", kWaits, static_cast<long long>(kDelayMicros));
    std::printf("project wait: cpu %.2f%%  late median %.1f us  p99 %.1f us  max %.1f us\n",
                project.cpuPercent, project.lateMedian, project.lateP99, project.lateMax);
    std::printf("busy poll   : cpu %.2f%%  late median %.1f us  p99 %.1f us  max %.1f us\n",
                busy.cpuPercent, busy.lateMedian, busy.lateP99, busy.lateMax);
    std::printf("pacing cpu_pct=%.2f busy_cpu_pct=%.2f late_median_us=%.1f late_p99_us=%.1f\n",
                project.cpuPercent, busy.cpuPercent, project.lateMedian, project.lateP99);
    return 0;
}
