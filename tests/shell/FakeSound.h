#pragma once

#include "audio/Sound.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lw::test {

// A recording that logs what is done to it; it plays until stopped, or for
// a given number of is-playing questions.
class FakeSound final : public audio::Sound {
public:
    void setVolume(int volume) override { log("volume " + std::to_string(volume)); }
    void play() override
    {
        log("play");
        playing_ = true;
    }
    void stop() override
    {
        log("stop");
        playing_ = false;
    }
    bool isPlaying() const override
    {
        if (questionsLeft_ >= 0 && questionsLeft_-- <= 0)
            playing_ = false;
        return playing_;
    }

    // From now on the recording ends after `questions` more is-playing questions.
    void endAfterQuestions(int questions) { questionsLeft_ = questions; }

    std::vector<std::string> calls() const
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    void log(std::string s)
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(s));
    }

    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    mutable std::atomic<bool> playing_{false};
    mutable std::atomic<int> questionsLeft_{-1};
};

} // namespace lw::test
