// What the audio callback may not do: allocate memory or take a lock. The
// whole callback mix (recording from memory, the piano from its ring with a
// full note queue behind it, stream clock) runs here on this thread with
// every allocation and every lock acquisition on it counted, by replacing
// the allocation functions and the lock functions of the C library, GLib
// and the C++ library. The piano's own rendering runs between the blocks,
// uncounted: it is not the callback's.
#include "DiskMix.h"

// The replaced allocation functions pair new with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "audio/DecodedAudio.h"
#include "audio/NoteQueue.h"
#include "audio/PianoAhead.h"
#include "audio/PianoFromRing.h"
#include "audio/PianoRing.h"
#include "audio/PianoSynth.h"
#include "audio/Recording.h"
#include "audio/Soundfonts.h"
#include "audio/StreamMix.h"
#include "score/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <new>
#include <pthread.h>
#include <semaphore.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define LW_UNDER_ASAN 1
// From the sanitizer runtime (its header is not always installed).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace {

thread_local bool counting = false;
std::atomic<int> allocations{0};
std::atomic<int> locks{0};

void countAllocation() noexcept
{
    if (counting)
        allocations.fetch_add(1, std::memory_order_relaxed);
}
void countLock() noexcept
{
    if (counting)
        locks.fetch_add(1, std::memory_order_relaxed);
}

// The real function behind one we replace, found once.
template <class F>
F real(const char* name) noexcept
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

// C++ allocation.
void* operator new(std::size_t size)
{
    countAllocation();
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    countAllocation();
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
void* operator new(std::size_t size, std::align_val_t align)
{
    countAllocation();
    if (void* p = std::aligned_alloc(static_cast<std::size_t>(align), (size + static_cast<std::size_t>(align) - 1) &
                                                                          ~(static_cast<std::size_t>(align) - 1)))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align)
{
    return operator new(size, align);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}

// C allocation (FluidSynth, GLib, SDL): through the sanitizer's hooks under
// AddressSanitizer, which owns malloc there; otherwise by replacing malloc
// and its kin, forwarding to the C library's own.
#ifdef LW_UNDER_ASAN
namespace {
void mallocHook(const volatile void*, std::size_t)
{
    countAllocation();
}
void freeHook(const volatile void*)
{
}
[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks(mallocHook, freeHook);
} // namespace
#else
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);

void* malloc(std::size_t size)
{
    countAllocation();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size)
{
    countAllocation();
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size)
{
    countAllocation();
    return __libc_realloc(p, size);
}
void* memalign(std::size_t align, std::size_t size)
{
    countAllocation();
    return __libc_memalign(align, size);
}
void* aligned_alloc(std::size_t align, std::size_t size)
{
    countAllocation();
    return __libc_memalign(align, size);
}
int posix_memalign(void** out, std::size_t align, std::size_t size)
{
    countAllocation();
    *out = __libc_memalign(align, size);
    return *out != nullptr ? 0 : ENOMEM;
}
}
#endif

// Locks: pthread's (std::mutex, SDL), GLib's (FluidSynth), semaphores and
// condition variables.
extern "C" {
int pthread_mutex_lock(pthread_mutex_t* m)
{
    static const auto f = real<int (*)(pthread_mutex_t*)>("pthread_mutex_lock");
    countLock();
    return f(m);
}
int pthread_mutex_trylock(pthread_mutex_t* m)
{
    static const auto f = real<int (*)(pthread_mutex_t*)>("pthread_mutex_trylock");
    countLock();
    return f(m);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* l)
{
    static const auto f = real<int (*)(pthread_rwlock_t*)>("pthread_rwlock_rdlock");
    countLock();
    return f(l);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* l)
{
    static const auto f = real<int (*)(pthread_rwlock_t*)>("pthread_rwlock_wrlock");
    countLock();
    return f(l);
}
int pthread_spin_lock(pthread_spinlock_t* l)
{
    static const auto f = real<int (*)(pthread_spinlock_t*)>("pthread_spin_lock");
    countLock();
    return f(l);
}
int sem_wait(sem_t* s)
{
    static const auto f = real<int (*)(sem_t*)>("sem_wait");
    countLock();
    return f(s);
}
int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m)
{
    static const auto f = real<int (*)(pthread_cond_t*, pthread_mutex_t*)>("pthread_cond_wait");
    countLock();
    return f(c, m);
}
void g_mutex_lock(void* m)
{
    static const auto f = real<void (*)(void*)>("g_mutex_lock");
    countLock();
    f(m);
}
void g_rec_mutex_lock(void* m)
{
    static const auto f = real<void (*)(void*)>("g_rec_mutex_lock");
    countLock();
    f(m);
}
}

namespace lw::audio {
namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 256;
constexpr std::int64_t kBlockNanos = 1'000'000'000LL * kBlock / kRate;

struct Counted {
    int allocations = 0;
    int locks = 0;
};

// Adds what `body` allocates and locks on this thread to `counted`.
template <class Body>
void countWhile(Counted& counted, Body&& body)
{
    allocations = 0;
    locks = 0;
    counting = true;
    body();
    counting = false;
    counted.allocations += allocations.load();
    counted.locks += locks.load();
}

// The music's clock, as far as the test has let it run.
class SteppedClock final : public Clock {
public:
    double nowMicros() noexcept override { return now.load(); }
    void passTime(double, StopSignal&) override {}
    std::atomic<double> now{0.0};
};

TEST(CallbackBudget, TheCountersSeeAnAllocationAndALock)
{
    std::mutex mutex;
    Counted counted;
    countWhile(counted, [&] {
        int* volatile cxx = new int(1);
        delete cxx;
        void* volatile c = std::malloc(16);
        std::free(c);
        const std::lock_guard lock(mutex);
    });
    EXPECT_GE(counted.allocations, 2);
    EXPECT_GE(counted.locks, 1);
}

TEST(CallbackBudget, TheMixNeitherAllocatesNorLocksWithAFullQueueAndTheRecordingPlaying)
{
    // Everything the engine's callback uses, made as the engine makes it.
    constexpr double kLatencySeconds = 0.080;
    PianoSynth synth(kRate * SynthSlices::oversamplingFor(kRate), 0.6, defaultSoundfontCandidates());
    ASSERT_TRUE(synth.loaded()) << synth.problem();
    NoteQueue queue(4096);
    StreamTime time(kRate);
    SteppedClock music;
    PianoRing ring(2 * kRate);
    PianoAhead ahead(synth, queue, time, ring, kRate, NoteTiming::SampleAccurate, kLatencySeconds, 2 * kBlock);
    PianoFromRing renderer(ring, ahead, time, kRate, BlockTimeLine::tuningFor(kLatencySeconds, double(kBlock) / kRate),
                           0.5 * kBlock / kRate);
    auto deck = std::make_shared<RecordingDeck>(kRate);
    StreamMix mix(deck->channel(), renderer);

    const DecodeResult decoded = decodeAudioFile(test::toneFixture(), kRate);
    ASSERT_NE(decoded.audio, nullptr) << decoded.problem;
    std::shared_ptr<Sound> recording = deck->open(decoded.audio);
    recording->setVolume(40);
    recording->play();

    const std::int64_t start = 1'000'000'000'000LL;
    std::vector<float> stream(2 * kBlock);

    // The queue full: chords struck and released over the next two seconds,
    // many notes a block.
    std::size_t pushed = 0;
    for (std::size_t i = 0; i < queue.capacity(); ++i) {
        NoteEvent event;
        event.dueNanos =
            start + static_cast<std::int64_t>(i) * 2'000'000'000LL / static_cast<std::int64_t>(queue.capacity());
        event.note = static_cast<std::uint8_t>(30 + (i / 2) % 50);
        event.velocity = i % 2 == 0 ? 110 : 0;
        pushed += queue.push(event) ? 1 : 0;
    }
    ASSERT_EQ(pushed, queue.capacity());
    EXPECT_FALSE(queue.push(NoteEvent{})) << "the queue is full";

    int blocks = 0;
    bool heard = false;
    Counted counted;
    for (; blocks < 3 * kRate / kBlock; ++blocks) { // three seconds of blocks
        const std::int64_t now = start + blocks * kBlockNanos;
        countWhile(counted, [&] { mix.render(stream.data(), kBlock, now); });
        heard = heard || stream[0] != 0.0f;
        // The piano's thread, between the callbacks.
        music.now = static_cast<double>(now) * 1e-3;
        ahead.renderAhead();
    }
    EXPECT_EQ(counted.allocations, 0);
    EXPECT_EQ(counted.locks, 0);
    // It did its work: every note applied and heard, in time (no block found
    // the piano short, none of the notes late), the recording played to its
    // end.
    EXPECT_EQ(queue.front(), nullptr);
    EXPECT_TRUE(heard);
    EXPECT_EQ(renderer.blocksShort(), 0u);
    EXPECT_EQ(ahead.notesLate(), 0u);
    EXPECT_FALSE(recording->isPlaying());

    // The engine going: the fade takes nothing either.
    mix.fadeOut();
    Counted fading;
    countWhile(fading, [&] {
        mix.render(stream.data(), kBlock, start + blocks * kBlockNanos);
        mix.render(stream.data(), kBlock, start + (blocks + 1) * kBlockNanos);
    });
    EXPECT_TRUE(mix.faded());
    EXPECT_EQ(fading.allocations, 0);
    EXPECT_EQ(fading.locks, 0);
}

} // namespace
} // namespace lw::audio
