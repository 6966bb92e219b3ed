#pragma once

namespace lw::audio {

// How a note call's moment becomes a place in the output stream.
enum class NoteTiming {
    // At the frame that its time maps to, plus one constant latency.
    SampleAccurate,
    // At the start of the first block rendered after the call: the naive way,
    // quantised to the block; kept to compare against in the onset benchmark.
    BlockStart,
};

} // namespace lw::audio
