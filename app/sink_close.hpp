#pragma once
// Ending replaced speaker sinks without holding up the GUI thread.
#include <memory>

#include "engine/sink.hpp"

namespace vemra::app {

// GUI thread: closes the sink on a short-lived thread of its own that nobody waits for; the
// thread shares ownership of the sink, so it outlives the caller's list. Null is ignored.
void close_later(std::shared_ptr<engine::Sink> sink);

}  // namespace vemra::app
