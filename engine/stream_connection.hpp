#pragma once
// The thread "radio" of one station: connects, decodes into the shared buffer and reconnects
// every 3 s after a failure, until the station's run flag is cleared.
#include <memory>

#include "engine/stream_state.hpp"

namespace vemra::engine {

// Starts the detached thread; it holds `st` until it ends.
void start_radio_thread(std::shared_ptr<StreamState> st);

}  // namespace vemra::engine
