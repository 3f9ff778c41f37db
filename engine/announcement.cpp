// The announcement sequencer: one phase step per mixing tick, and the voice detector of live
// talk. Both run in the mixing thread with Engine.lock held.
#include "engine/announcement.hpp"

#include <cmath>
#include <stdexcept>

#include "engine/engine.hpp"
#include "engine/file_source.hpp"

namespace vemra::engine {

Announcement::Announcement(std::set<int> targets_, std::string kind_, bool chime_,
                           const std::optional<std::string>& path)
    : targets(std::move(targets_)), kind(std::move(kind_)), chime(chime_) {
    // Tests the member, because kind_ has already been moved from here.
    if (kind == "file") {
        if (!path) throw std::invalid_argument("a file announcement needs a file");
        file = std::make_shared<FileSource>(*path);
    }
}

Announcement::Announcement(std::set<int> targets_, bool chime_, std::shared_ptr<Source> file_)
    : targets(std::move(targets_)), kind("file"), chime(chime_), file(std::move(file_)) {
    // As above, file_ is empty after the move, so the member is checked.
    if (!file) throw std::invalid_argument("a file announcement needs a file");
}

namespace {

// Stops at the shorter of the two; when a source gives less than a block, the rest of out keeps
// the zeros it came with.
void scale_into(Samples& out, const Samples& in, double gain) {
    const float g = static_cast<float>(gain);
    const std::size_t m = std::min(out.size(), in.size());
    for (std::size_t k = 0; k < m; ++k) out[k] = in[k] * g;
}

}  // namespace

// Moves the announcement on by one block and returns that block with the wish to duck the music. A
// new phase normally acts from the next tick, but a tail that runs out goes through the release
// branch below in the same call.
Engine::AnnStep Engine::_announcement_block() {
    if (!ann) return {nullptr, false};
    Announcement& a = *ann;
    Samples block(BLOCK, 0.f);

    if (a.phase == "duck") {
        // Time advances in whole blocks: 16800 samples of duck at 960 per tick end on the 18th
        // tick, and the 19200 of tail on the 20th.
        a.t += BLOCK;
        if (a.t >= DUCK_SAMPLES) {
            a.phase = a.chime ? "chime" : "main";
            a.t = 0;
            mic.clear();  // what was said while the music went down is not aired
        }
    } else if (a.phase == "chime") {
        const auto len = static_cast<long>(chime.size());
        if (a.chime_pos < len) {
            const long take = std::min<long>(BLOCK, len - a.chime_pos);
            std::copy_n(chime.begin() + a.chime_pos, take, block.begin());
        }
        // The position may pass the end, so an empty chime costs one silent tick before main.
        a.chime_pos += BLOCK;
        if (a.chime_pos >= len) {
            a.phase = "main";
            a.t = 0;
            mic.clear();  // nor what was said during the chime
        }
    } else if (a.phase == "main") {
        if (a.mic_kind()) {
            scale_into(block, mic.read(BLOCK), mic_gain.load());
            if (!a.held) {
                a.phase = "tail";
                a.t = 0;
            }
        } else {
            if (a.file) scale_into(block, a.file->read(BLOCK), ann_volume.load());
            // Asked after the read, so the block with the file's last samples still goes out.
            if (!a.file || a.file->finished()) {
                a.phase = "tail";
                a.t = 0;
            }
        }
    } else if (a.phase == "tail") {
        if (a.mic_kind()) scale_into(block, mic.read(BLOCK), mic_gain.load());
        a.t += BLOCK;
        if (a.t >= TAIL_SAMPLES) {
            a.phase = "release";
            a.t = 0;
        }
    }

    Block out = make_block(std::move(block));
    // Reached from a finished tail or from cancel_announcement, which sets this phase from
    // outside.
    if (a.phase == "release") {
        if (a.file) a.file->close();
        // This may destroy the object behind a, so a must not be used after it.
        ann.reset();
        voice = false;
        return {out, false};
    }
    if (a.kind == "live") return {out, _live_ducking(*out)};
    return {out, true};
}

// Updates the hold and voice before looking at the mode, so both stay current under "always" and
// "off" too.
bool Engine::_live_ducking(const Samples& block) {
    double sum = 0.0;
    for (float x : block) sum += static_cast<double>(x) * static_cast<double>(x);
    const double rms = block.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(block.size()));
    // With a hold of 3, a loud block sets 3, the next two quiet blocks still count as voice and
    // the third does not.
    if (rms > VOICE_RMS)
        _voice_hold = VOICE_HOLD_BLOCKS;
    else if (_voice_hold > 0)
        --_voice_hold;
    const bool v = _voice_hold > 0;
    voice = v;
    const std::shared_ptr<const std::string> mode = live_duck.get();
    if (mode && *mode == "always") return true;
    if (mode && *mode == "off") return false;
    return v;
}

}  // namespace vemra::engine
