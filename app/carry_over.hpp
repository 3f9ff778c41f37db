#pragma once
// Moving per-speaker state to new positions after the speaker list was edited. Pure helpers,
// any thread.
#include <optional>
#include <set>
#include <vector>

namespace vemra::app {

// For each new speaker position the old index, or nullopt for a speaker added in the dialog.
using SpeakerMapping = std::vector<std::optional<int>>;

// True when the mapping is 0, 1, ..., n-1: nothing was added, removed or moved.
bool is_identity(const SpeakerMapping& mapping, int n);

// One value per new position: the old value when the old index is inside `old`, else `fill`.
template <class T>
std::vector<T> carry_values(const std::vector<T>& old, const SpeakerMapping& mapping, T fill) {
    std::vector<T> out;
    out.reserve(mapping.size());
    for (const auto& j : mapping) {
        const bool inside = j && *j >= 0 && static_cast<std::size_t>(*j) < old.size();
        out.push_back(inside ? old[static_cast<std::size_t>(*j)] : fill);
    }
    return out;
}

// The new positions whose old index was marked.
std::set<int> carry_targets(const std::set<int>& air, const SpeakerMapping& mapping);

// Where a running live talk goes after the change: its speakers at their new places, removed
// ones dropped; a talk to every speaker (nothing marked) goes to every speaker of the new list.
std::set<int> carry_live_targets(const std::set<int>& live, const std::set<int>& air,
                                 const SpeakerMapping& mapping);

// A speaker index follows its speaker (-1 when it was removed); any negative target (nothing,
// all) stays.
int carry_monitor(int target, const SpeakerMapping& mapping);

// Old indices 0..old_count-1 that no new position keeps, ascending.
std::vector<int> removed_indices(int old_count, const SpeakerMapping& mapping);

}  // namespace vemra::app
