#pragma once
// The announcement on the air: a plain record that the mixing step advances one block per tick.
#include <memory>
#include <set>
#include <string>

#include "engine/audio.hpp"
#include "engine/source.hpp"

namespace vemra::engine {

struct Announcement {
    std::set<int> targets;  // replaced whole, never changed in place
    std::string kind;       // "file", "mic" or "live"
    bool chime = false;
    std::string phase = "duck";  // "duck", "chime", "main", "tail", "release"
    long t = 0;
    long chime_pos = 0;
    bool held = true;
    std::shared_ptr<Source> file;  // kind "file" only; closed when the announcement ends
};

// The two-tone chime at `sr`.
Samples make_chime(int sr = SR);

}  // namespace vemra::engine
