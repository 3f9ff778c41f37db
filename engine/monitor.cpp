// Stand-in until the sound-device layer lands: never opens, so pushes are dropped.
#include "engine/monitor.hpp"

#include <algorithm>
#include <mutex>

namespace vemra::engine {

struct LocalMonitor::Impl {
    mutable std::mutex lock;
    ChunkQueue q;
    std::string error;
};

LocalMonitor::LocalMonitor() : impl_(std::make_unique<Impl>()) {}
LocalMonitor::~LocalMonitor() = default;
bool LocalMonitor::open(const std::optional<std::string>&) {
    impl_->error = "вывод на ПК не открылся (нет устройств)";
    return false;
}
void LocalMonitor::close() {}
void LocalMonitor::push(Block) {}
bool LocalMonitor::is_open() const {
    return false;
}
std::string LocalMonitor::error() const {
    return impl_->error;
}
std::size_t LocalMonitor::queued_blocks() const {
    std::lock_guard g(impl_->lock);
    return impl_->q.chunks();
}
void LocalMonitor::_cb(float* out, unsigned long frames) {
    std::fill(out, out + frames, 0.f);
}

}  // namespace vemra::engine
