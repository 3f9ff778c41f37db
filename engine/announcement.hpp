#pragma once
// The announcement on the air: a plain record that the mixing step advances one block per tick.
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "engine/audio.hpp"
#include "engine/source.hpp"

namespace vemra::engine {

// Owned by Engine.ann; every field is read and written under Engine.lock only.
struct Announcement {
    Announcement() = default;
    // GUI thread, outside Engine.lock. Kind "file" opens `path` and throws the file source's
    // own failure when it does not open; the other kinds open nothing.
    Announcement(std::set<int> targets, std::string kind, bool chime,
                 const std::optional<std::string>& path = std::nullopt);
    // Kind "file" over a source that is already open (the owner closes it when it ends).
    Announcement(std::set<int> targets, bool chime, std::shared_ptr<Source> file);

    std::set<int> targets;  // replaced whole, never changed in place
    std::string kind;       // "file", "mic" or "live"
    bool chime = false;
    std::string phase = "duck";  // "duck", "chime", "main", "tail", "release"
    long t = 0;                  // samples into the timed phases "duck" and "tail"
    long chime_pos = 0;
    bool held = true;              // microphone kinds: false ends the main phase
    std::shared_ptr<Source> file;  // kind "file" only; closed when the announcement ends

    bool mic_kind() const { return kind == "mic" || kind == "live"; }
};

// Lengths of the timed phases, in samples.
inline constexpr long DUCK_SAMPLES = static_cast<long>(0.35 * SR);
inline constexpr long TAIL_SAMPLES = static_cast<long>(0.4 * SR);

// The two-tone chime at `sr`: E5 then C5 with harmonics and a decaying envelope, 1.9 s.
Samples make_chime(int sr = SR);

}  // namespace vemra::engine
