#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace lw {

// A value a process sends to the window in an update.
using UpdateValue = std::variant<bool, std::int64_t, std::string>;
// What the process hands over: key-value pairs...
using UpdatePairs = std::vector<std::pair<std::string, UpdateValue>>;
// ...and what the receiver gets for each posting: one dictionary.
using UserInterfaceUpdate = std::map<std::string, UpdateValue>;

// Runs tasks later, one after another in posting order, on the thread that
// owns the receivers (the window injects one that runs on the main thread).
// post() may be called from any thread.
class UpdatePoster {
public:
    virtual ~UpdatePoster() = default;
    virtual void post(std::function<void()> task) = 0;
};

} // namespace lw
