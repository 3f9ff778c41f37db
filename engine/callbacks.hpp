#pragma once
// The two callables the main window hands to the engine and to the status watcher.
#include <functional>
#include <string>
#include <vector>

namespace vemra::engine {

// Reports the end of a file track; returns at once and does not fail. Runs on a short-lived
// thread of its own (inline only when no thread can be started).
using TrackEndFn = std::function<void()>;

// Gives the addresses of the enabled speakers, in list order, empty ones included. Runs in the
// watcher's thread at the start of every sweep.
using GetIpsFn = std::function<std::vector<std::string>()>;

}  // namespace vemra::engine
