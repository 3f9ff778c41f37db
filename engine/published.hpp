#pragma once
// Fields that cross threads as whole values: a reader sees the old or the new value, never a
// torn one.
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace vemra::engine {

// A value replaced as a whole by a swapped pointer. Any thread.
template <class T>
class Published {
  public:
    Published() = default;
    explicit Published(std::shared_ptr<T> v) : v_(std::move(v)) {}

    std::shared_ptr<T> get() const { return v_.load(std::memory_order_acquire); }
    void set(std::shared_ptr<T> v) { v_.store(std::move(v), std::memory_order_release); }

  private:
    std::atomic<std::shared_ptr<T>> v_;
};

// A text read and written by several threads; each read gets a whole value.
class SharedText {
  public:
    explicit SharedText(std::string v = {}) : value_(std::move(v)) {}
    std::string get() const {
        std::lock_guard g(m_);
        return value_;
    }
    void set(std::string v) {
        std::lock_guard g(m_);
        value_ = std::move(v);
    }
    bool empty() const {
        std::lock_guard g(m_);
        return value_.empty();
    }

  private:
    mutable std::mutex m_;
    std::string value_;
};

// One atomic value per speaker. Entries are read and written by any thread; the list as a
// whole is swapped by `resize`/`assign`, which run under Engine.lock.
template <class T>
class SpeakerValues {
  public:
    using Entries = std::vector<std::atomic<T>>;

    SpeakerValues(int n, T init) { assign(std::vector<T>(clamp_count(n), init)); }

    std::size_t size() const { return entries()->size(); }
    T get(std::size_t i) const { return entries()->at(i).load(std::memory_order_relaxed); }
    void set(std::size_t i, T v) { entries()->at(i).store(v, std::memory_order_relaxed); }

    std::vector<T> values() const {
        auto e = entries();
        std::vector<T> out;
        out.reserve(e->size());
        for (const auto& x : *e) out.push_back(x.load(std::memory_order_relaxed));
        return out;
    }

    // Keeps the first n entries, padding with `pad`.
    void resize(int n, T pad) {
        std::vector<T> v = values();
        v.resize(clamp_count(n), pad);
        assign(v);
    }

    void assign(const std::vector<T>& v) {
        auto e = std::make_shared<Entries>(v.size());
        for (std::size_t i = 0; i < v.size(); ++i) (*e)[i].store(v[i], std::memory_order_relaxed);
        v_.store(std::move(e), std::memory_order_release);
    }

    // The present list; the mixing step takes it once per tick.
    std::shared_ptr<Entries> entries() const { return v_.load(std::memory_order_acquire); }

  private:
    static std::size_t clamp_count(int n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }
    std::atomic<std::shared_ptr<Entries>> v_;
};

}  // namespace vemra::engine
