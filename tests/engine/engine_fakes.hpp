/*
 * Lets a test drive the engine by script and look at what comes out. A ScriptedSource supplies the
 * samples and can run a hook on each read, RecordingSink objects keep the blocks that reach the
 * speakers, and ScriptedEngine can replace the announcement step and collects the monitor blocks.
 * Hooks are plain members without a lock, so set them before another thread starts using the
 * object.
 */
#pragma once
// Scripted sources, recording sinks and an engine whose announcement step a test scripts.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "engine/engine.hpp"

namespace vemra::engine::test {

// Hands out a fixed list of samples (or a constant forever), then zeros; counts its calls.
class ScriptedSource : public Source {
  public:
    // `ends`: finished once the script is used up. A constant source never runs out.
    explicit ScriptedSource(Samples script, bool ends = true)
        : script_(std::move(script)), ends_(ends) {}
    // The script stays empty, so position() and duration() remain 0 however much is read.
    static std::shared_ptr<ScriptedSource> constant(float v) {
        auto s = std::make_shared<ScriptedSource>(Samples{}, false);
        s->constant_ = v;
        s->has_constant_ = true;
        return s;
    }

    Samples read(int n) override {
        // The count and the hook come before any sample is taken: a hook that throws or blocks
        // leaves the script where it was.
        ++reads;
        if (on_read) on_read();
        Samples out(static_cast<std::size_t>(n), 0.f);
        for (int i = 0; i < n; ++i) {
            if (has_constant_) {
                out[static_cast<std::size_t>(i)] = constant_;
            } else if (next_ < script_.size()) {
                out[static_cast<std::size_t>(i)] = script_[next_++];
                // Padding is not counted: a read of 960 with 100 samples left moves position() by
                // 100 / SR.
                ++handed_;
            }
        }
        return out;
    }
    bool finished() const override { return ends_ && !has_constant_ && next_ >= script_.size(); }
    double position() const override { return static_cast<double>(handed_) / SR; }
    void seek(double seconds) override {
        // The requested time is only recorded; whatever it is, the script starts over and
        // position() returns to 0.
        seeks.push_back(seconds);
        next_ = 0;
        handed_ = 0;
    }
    void close() override { ++closes; }
    double duration() const override { return static_cast<double>(script_.size()) / SR; }
    std::string title() const override { return "scripted"; }
    int bitrate() const override { return 0; }
    int src_rate() const override { return SR; }
    bool live() const override { return live_; }
    void trim(double seconds) override { trims.push_back(seconds); }

    std::atomic<int> reads{0};
    std::atomic<int> closes{0};
    std::vector<double> seeks;
    std::vector<double> trims;
    std::function<void()> on_read;
    bool live_ = false;

  private:
    Samples script_;
    bool ends_;
    std::size_t next_ = 0;
    std::size_t handed_ = 0;
    float constant_ = 0.f;
    bool has_constant_ = false;
};

// Keeps every block pushed to it.
class RecordingSink : public Sink {
  public:
    void push(Block b) override {
        // Called outside the lock, so the hook may use count() or blocks(), and a hook that blocks
        // does not hold up a test reading them.
        if (on_push) on_push();
        std::lock_guard g(m_);
        blocks_.push_back(std::move(b));
    }
    void close() override { closed = true; }
    // Returns a copy of the list, so the caller can walk it while pushes go on; the samples
    // themselves stay shared.
    std::vector<Block> blocks() const {
        std::lock_guard g(m_);
        return blocks_;
    }
    std::size_t count() const {
        std::lock_guard g(m_);
        return blocks_.size();
    }

    std::atomic<bool> closed{false};
    std::function<void()> on_push;

  private:
    mutable std::mutex m_;
    std::vector<Block> blocks_;
};

// An engine whose announcement step and monitor output the test scripts and records.
class ScriptedEngine : public Engine {
  public:
    using Engine::Engine;

    AnnStep _announcement_block() override {
        return ann_hook ? ann_hook(*this) : Engine::_announcement_block();
    }
    // The base class is not called, so blocks end here. The lock covers this append only; read
    // monitor_blocks when no thread is mixing.
    void _to_monitor(Block b) override {
        std::lock_guard g(m_);
        monitor_blocks.push_back(std::move(b));
    }

    std::function<AnnStep(Engine&)> ann_hook;
    std::vector<Block> monitor_blocks;

  private:
    std::mutex m_;
};

// One sink per speaker, installed in the engine.
inline std::vector<std::shared_ptr<RecordingSink>> attach_sinks(Engine& e, int count) {
    std::vector<std::shared_ptr<RecordingSink>> out;
    SinkList list;
    for (int i = 0; i < count; ++i) {
        // The engine and the returned list share the same sinks, in speaker order, so out[0]
        // records the first speaker.
        out.push_back(std::make_shared<RecordingSink>());
        list.push_back(out.back());
    }
    e.set_sinks(list);
    return out;
}

inline Block constant_block(float v) {
    return make_block(Samples(BLOCK, v));
}

// Waits up to `seconds` for `pred`.
inline bool wait_for(const std::function<bool()>& pred, double seconds = 5.0) {
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (std::chrono::steady_clock::now() < until) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last check after the deadline catches a condition that came true during the final sleep.
    return pred();
}

}  // namespace vemra::engine::test
