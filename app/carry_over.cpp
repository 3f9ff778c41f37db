/*
 * Renumbers what the window and the engine hold per speaker once the speaker list has been edited.
 * The helpers read the mapping either by new position, to fetch an old value, or by searching it
 * for an old index. _apply_speaker_list first works out the carried values from the old state,
 * then switches the engine over under its lock, and after that closes the dropped sinks and
 * rebuilds the tiles and the monitor choice.
 */
#include "app/carry_over.hpp"

#include <algorithm>
#include <mutex>

#include "app/main_window.hpp"
#include "app/sink_close.hpp"
#include "app/speaker_rules.hpp"

namespace vemra::app {

bool is_identity(const SpeakerMapping& mapping, int n) {
    if (n < 0 || mapping.size() != static_cast<std::size_t>(n)) return false;
    // An added speaker's nullopt differs from every number, so it fails this test too.
    for (int k = 0; k < n; ++k)
        if (mapping[static_cast<std::size_t>(k)] != k) return false;
    return true;
}

// With marks {2} and the mapping {2, nullopt, 0}, the result is {0}: old speaker 2 now stands
// first, and the added one starts unmarked.
std::set<int> carry_targets(const std::set<int>& air, const SpeakerMapping& mapping) {
    std::set<int> out;
    for (std::size_t k = 0; k < mapping.size(); ++k)
        if (mapping[k] && air.count(*mapping[k])) out.insert(static_cast<int>(k));
    return out;
}

std::set<int> carry_live_targets(const std::set<int>& live, const std::set<int>& air,
                                 const SpeakerMapping& mapping) {
    // The marks decide here, not the talk's own set. A talk to both of two speakers has targets
    // {0, 1}; with the mapping {0, 1, nullopt}, carrying them would leave out the added speaker 2.
    if (air.empty()) return targets_or_all({}, static_cast<int>(mapping.size()));
    return carry_targets(live, mapping);
}

// With the mapping {2, 0}, target 2 becomes 0 and target 1, which no position keeps, becomes -1.
int carry_monitor(int target, const SpeakerMapping& mapping) {
    if (target < 0) return target;
    const auto it = std::find(mapping.begin(), mapping.end(), std::optional<int>(target));
    return it == mapping.end() ? -1 : static_cast<int>(it - mapping.begin());
}

std::vector<int> removed_indices(int old_count, const SpeakerMapping& mapping) {
    std::vector<int> out;
    for (int j = 0; j < old_count; ++j)
        if (std::find(mapping.begin(), mapping.end(), std::optional<int>(j)) == mapping.end())
            out.push_back(j);
    return out;
}

void MainWindow::_apply_speaker_list(const SpeakerMapping& mapping) {
    // These three are worked out while the engine's lists and the marks still use the old
    // numbering.
    const auto volumes = carry_values(engine->spk_volume.values(), mapping, 1.0);
    const auto mutes = carry_values(engine->spk_mute.values(), mapping, false);
    const auto new_air = carry_targets(air, mapping);
    // With nothing moved, the open sinks and the tiles are left alone.
    if (is_identity(mapping, engine->n)) return;

    const int monitor_before = engine->monitor_target;
    engine::SinkList old_sinks;
    {
        std::lock_guard g(engine->lock);
        // This copy keeps the old sinks alive after set_sinks replaces the list, so the removed
        // ones can still be closed below.
        old_sinks = *engine->sinks.get();
        engine->set_count(static_cast<int>(mapping.size()));
        engine->spk_volume.assign(volumes);
        engine->spk_mute.assign(mutes);
        engine->set_sinks(carry_values(old_sinks, mapping, std::shared_ptr<engine::Sink>()));
        // In the same step as the new count, so no tick sends what is on the air to a moved
        // index: a live talk by the marks' rule, a file or push-to-talk by its own targets.
        if (const auto on_air = engine->ann_state(); on_air && on_air->kind == "live")
            engine->set_live_targets(carry_live_targets(on_air->targets, air, mapping));
        else if (engine->ann)
            engine->ann->targets = carry_targets(engine->ann->targets, mapping);
    }
    // Done after the lock is released: close_later may have to close on this very thread, and that
    // would hold up whoever waits for the lock. Sinks of kept speakers are the same objects in the
    // new list and stay open.
    for (int j : removed_indices(static_cast<int>(old_sinks.size()), mapping))
        close_later(old_sinks[static_cast<std::size_t>(j)]);
    if (monitor_before >= 0) {
        std::lock_guard g(engine->lock);
        engine->monitor_target = carry_monitor(monitor_before, mapping);
    }

    // Replaced only now, because carry_live_targets above has to see the old marks.
    air = new_air;
    _build_tiles();
    _fill_monitor();
    _show_air();
}

}  // namespace vemra::app
