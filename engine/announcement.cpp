// Placeholder until the announcement sequencer lands: no chime samples and no announcement
// blocks yet. Nothing here is finished.
#include "engine/announcement.hpp"
#include "engine/engine.hpp"

namespace vemra::engine {

Samples make_chime(int) {
    return {};
}

Engine::AnnStep Engine::_announcement_block() {
    if (!ann) return {nullptr, false};
    return {nullptr, false};
}

}  // namespace vemra::engine
