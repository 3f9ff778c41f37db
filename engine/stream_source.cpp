/*
 * Thin front of a radio station: the calls go to a StreamState that the connection thread holds as
 * well. Construction starts that thread and closing only clears the run flag, so neither waits for
 * the network. The queue takes its own lock, while the counters are atomics.
 */
#include "engine/stream_source.hpp"

#include "engine/stream_connection.hpp"
#include "engine/stream_rules.hpp"

namespace vemra::engine {

StreamSource::StreamSource(std::string url, std::string name)
    : st_(std::make_shared<StreamState>(std::move(url), std::move(name))) {
    start_radio_thread(st_);
}

StreamSource::StreamSource(std::string url, std::string name, NoConnection)
    : st_(std::make_shared<StreamState>(std::move(url), std::move(name))) {}

StreamSource::~StreamSource() {
    // The thread has its own reference to the state, so dropping ours would not end it; the
    // cleared flag does.
    close();
}

Samples StreamSource::read(int n) {
    return st_->read(n);
}
double StreamSource::position() const {
    // Counts only samples really delivered, so silence while buffering does not advance it: 96,000
    // samples at 48 kHz are 2.0 s.
    return static_cast<double>(st_->pos.load()) / SR;
}
void StreamSource::close() {
    st_->run.store(false);
}
void StreamSource::trim(double keep_sec) {
    st_->trim(keep_sec);
}
std::string StreamSource::title() const {
    return st_->title.get();
}
int StreamSource::bitrate() const {
    return st_->bitrate.load();
}
int StreamSource::src_rate() const {
    return st_->src_rate.load();
}
std::string StreamSource::name() const {
    return st_->name.get();
}
std::string StreamSource::state() const {
    return st_->state.get();
}
std::string StreamSource::error() const {
    return st_->error.get();
}
std::string StreamSource::codec() const {
    return st_->codec.get();
}
const std::string& StreamSource::url() const {
    // Needs no lock because the string is const; the reference is valid as long as the state
    // lives.
    return st_->url;
}
std::size_t StreamSource::buffered() const {
    return st_->buffered();
}
void StreamSource::_push(Block x) {
    st_->push(std::move(x));
}
std::string StreamSource::_fix_text(std::string_view bytes) {
    return fix_text(bytes);
}

}  // namespace vemra::engine
