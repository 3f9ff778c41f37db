#pragma once
// Measuring playlist files off the GUI thread.
#include <functional>
#include <string>
#include <vector>

namespace vemra::app {

// Any thread: the container's length in seconds; 0 when the file does not open, is no media
// file or gives no length. Opens the path only as a local file.
double measure_duration(const std::string& path) noexcept;

// Called on the scan thread once per path, in list order.
using DurationReport = std::function<void(const std::string& path, double seconds)>;

// GUI thread, returns at once: one detached thread "durations" measures `todo` in order and
// reports each result. The thread owns its list and its copy of `report`.
void start_duration_scan(std::vector<std::string> todo, DurationReport report);

}  // namespace vemra::app
