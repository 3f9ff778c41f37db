#pragma once
// Side-by-side closing of many sinks (speaker-list change, shutdown).
#include <thread>
#include <vector>

namespace vemra::speakers {

template <class Range>
void close_all(const Range& sinks) {
    std::vector<std::thread> closers;
    for (const auto& sink : sinks) {
        if (!sink) continue;
        auto* s = &*sink;
        try {
            closers.emplace_back([s] { s->close(); });
        } catch (...) {
            s->close();  // no thread to spare: close it here
        }
    }
    for (std::thread& t : closers) t.join();
}

}  // namespace vemra::speakers
