#pragma once

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define LW_HAS_MXCSR 1
#endif

namespace lw::audio {

// [callback] While it lives, floats too small for a normal number are
// taken as zero (x86's flush-to-zero and denormals-are-zero), so that a
// release tail or a filter dying away into denormals does not slow the
// callback down by orders of magnitude. Puts the thread's own mode back
// afterwards. Does nothing on other processors.
class DenormalsOff {
public:
#ifdef LW_HAS_MXCSR
    DenormalsOff() noexcept
        : saved_(_mm_getcsr())
    {
        constexpr unsigned kFlushToZero = 0x8000;
        constexpr unsigned kDenormalsAreZero = 0x0040;
        _mm_setcsr(saved_ | kFlushToZero | kDenormalsAreZero);
    }
    ~DenormalsOff()
    {
        _mm_setcsr(saved_);
    }
#else
    DenormalsOff() noexcept = default;
#endif

    DenormalsOff(const DenormalsOff&) = delete;
    DenormalsOff& operator=(const DenormalsOff&) = delete;

#ifdef LW_HAS_MXCSR
private:
    unsigned saved_;
#endif
};

} // namespace lw::audio
