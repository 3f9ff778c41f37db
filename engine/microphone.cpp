// Stand-in until the sound-device layer lands: never opens, keeps the queue semantics.
#include "engine/microphone.hpp"

namespace vemra::engine {

struct Microphone::Impl {
    mutable std::mutex lock;
    ChunkQueue q;
    std::atomic<float> level{0.f};
    std::string error;
};

Microphone::Microphone() : impl_(std::make_unique<Impl>()) {}
Microphone::~Microphone() = default;
bool Microphone::open(const std::optional<std::string>&) {
    impl_->error = "микрофон не найден (нет устройств)";
    return false;
}
void Microphone::close() {}
void Microphone::clear() {
    std::lock_guard g(impl_->lock);
    impl_->q.clear();
}
Samples Microphone::read(int n) {
    Samples out(static_cast<std::size_t>(n > 0 ? n : 0), 0.f);
    std::lock_guard g(impl_->lock);
    impl_->q.read_into(out.data(), out.size());
    return out;
}
bool Microphone::has_stream() const {
    return false;
}
float Microphone::level() const {
    return impl_->level;
}
std::string Microphone::error() const {
    return impl_->error;
}
int Microphone::rate() const {
    return SR;
}
std::size_t Microphone::queued() const {
    std::lock_guard g(impl_->lock);
    return impl_->q.samples();
}
void Microphone::_cb(const float* in, unsigned long frames) {
    Samples x(in, in + frames);
    std::lock_guard g(impl_->lock);
    impl_->q.push(make_block(std::move(x)));
    while (impl_->q.samples() > static_cast<std::size_t>(SR)) impl_->q.drop_oldest();
}

}  // namespace vemra::engine
