#include "app/carry_over.hpp"

#include <algorithm>

namespace vemra::app {

bool is_identity(const SpeakerMapping& mapping, int n) {
    if (n < 0 || mapping.size() != static_cast<std::size_t>(n)) return false;
    for (int k = 0; k < n; ++k)
        if (mapping[static_cast<std::size_t>(k)] != k) return false;
    return true;
}

std::set<int> carry_targets(const std::set<int>& air, const SpeakerMapping& mapping) {
    std::set<int> out;
    for (std::size_t k = 0; k < mapping.size(); ++k)
        if (mapping[k] && air.count(*mapping[k])) out.insert(static_cast<int>(k));
    return out;
}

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

}  // namespace vemra::app
