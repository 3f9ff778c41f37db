/*
 * Mixes music and announcements into one block per speaker on a steady 20 ms clock. A detached
 * thread runs run_loop, which calls _tick and then sleeps, catches up or restarts its schedule.
 * Under Engine.lock a tick reads the track, advances the announcement, moves the duck gains and
 * mixes; after releasing it, the tick pushes the blocks to the sinks and the monitor and reports a
 * finished track. Setters reach the thread through the lock or through values that are replaced
 * whole. The engine must be owned by a shared_ptr before start, and shutdown ends the loop before
 * closing the outputs.
 */
#include "engine/engine.hpp"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <thread>

namespace vemra::engine {

namespace {

double steady_now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The time must come from steady_now, as both count from the same epoch; a time already past
// returns at once.
void steady_sleep_until(double t) {
    using namespace std::chrono;
    std::this_thread::sleep_until(
        steady_clock::time_point(duration_cast<steady_clock::duration>(duration<double>(t))));
}

void print_failure(const char* what) {
    std::printf("engine: %s\n", what);
    std::fflush(stdout);
}

// One speaker's block: (music x gain + announcement) x factor, hard-clipped; returns its peak.
// Fixed-length passes over unaliased arrays with lane-wise peaks, so the compiler vectorises it.
template <bool Ramp, bool Add>
float mix_into(const float* __restrict music, const float* __restrict ramp, float flat,
               const float* __restrict add, float f, float* __restrict out) {
    constexpr std::size_t N = BLOCK;
    // Eight separate running peaks avoid a dependency from sample to sample; 960 / 8 gives 120
    // full passes and no remainder to handle.
    constexpr std::size_t L = 8;
    static_assert(N % L == 0);
    float lanes[L] = {};
    for (std::size_t k = 0; k < N; k += L) {
        for (std::size_t j = 0; j < L; ++j) {
            // The gain acts on the music alone: music 0.8, gain 0.5, announcement 0.7 and factor 1
            // give 1.1, which is cut to 1. Ramp and Add are compile-time choices, so an unused
            // pointer may be null.
            float x = music[k + j] * (Ramp ? ramp[k + j] : flat);
            if (Add) x += add[k + j];
            x *= f;
            x = x < 1.f ? x : 1.f;  // both forms map to single min/max instructions
            x = -1.f < x ? x : -1.f;
            out[k + j] = x;
            const float a = std::fabs(x);
            lanes[j] = lanes[j] < a ? a : lanes[j];
        }
    }
    float peak = 0.f;
    for (float v : lanes) peak = std::max(peak, v);
    return peak;
}

void add_into(float* __restrict sum, const float* __restrict x) {
    for (std::size_t k = 0; k < static_cast<std::size_t>(BLOCK); ++k) sum[k] += x[k];
}

// Picks the variant once per block, keeping these tests out of the sample loop. A null ramp means
// the flat gain, a null add means no announcement.
float mix_speaker(const float* music, const float* ramp, float flat, const float* add, float f,
                  float* out) {
    if (ramp)
        return add ? mix_into<true, true>(music, ramp, flat, add, f, out)
                   : mix_into<true, false>(music, ramp, flat, add, f, out);
    return add ? mix_into<false, true>(music, ramp, flat, add, f, out)
               : mix_into<false, false>(music, ramp, flat, add, f, out);
}

}  // namespace

// Tells the waiting shutdown that the mixing thread has left its loop.
struct Engine::LoopThread {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
};

// The sink list takes its size from n, so n has to stay declared before sinks in the class.
Engine::Engine(int speaker_count)
    : n(std::max(0, speaker_count)),
      spk_volume(speaker_count, 1.0),
      spk_mute(speaker_count, false),
      live_duck(std::make_shared<const std::string>("voice")),
      duck_gain(speaker_count, 1.0),
      chime(make_chime(SR)),
      sinks(std::make_shared<const SinkList>(static_cast<std::size_t>(n.load()))),
      levels(speaker_count, 0.0),
      vis(make_block(Samples(BLOCK, 0.f))),
      _clock{steady_now, steady_sleep_until} {}

Engine::~Engine() = default;

// Shared ownership from the beginning is what lets start obtain a reference to the engine for its
// thread.
std::shared_ptr<Engine> Engine::create(int speaker_count) {
    return std::make_shared<Engine>(speaker_count);
}

// An empty function is stored as null, which turns the report off.
void Engine::set_on_track_end(TrackEndFn fn) {
    on_track_end.set(fn ? std::make_shared<const TrackEndFn>(std::move(fn)) : nullptr);
}

// Publishes a new list instead of changing the old one, so a tick that already took the old list
// can finish with it.
void Engine::set_sinks(SinkList list) {
    sinks.set(std::make_shared<const SinkList>(std::move(list)));
}

void Engine::set_live_duck(const std::string& mode) {
    live_duck.set(std::make_shared<const std::string>(mode));
}

void Engine::set_count(int count) {
    count = std::max(0, count);
    // Held to the end, so a tick sees the old count with the old arrays or the new count with the
    // new ones.
    std::lock_guard g(lock);
    spk_volume.resize(count, 1.0);
    spk_mute.resize(count, false);
    duck_gain.resize(count, 1.0);
    levels.resize(count, 0.0);
    SinkList list = *sinks.get();
    list.resize(static_cast<std::size_t>(count));
    set_sinks(std::move(list));
    // Going from 4 speakers to 2 turns off monitoring of speaker 3 but leaves speaker 1 monitored.
    if (monitor_target.load() >= count) monitor_target = MONITOR_OFF;
    n = count;
}

void Engine::start() {
    if (_running.load()) return;
    std::shared_ptr<Engine> self = weak_from_this().lock();
    if (!self) throw std::logic_error("Engine::start needs an engine owned by a shared_ptr");
    // A loop that outlasted the wait in shutdown still has the old number, so it leaves at its
    // next check instead of running beside the new one.
    const unsigned gen = ++generation_;
    auto handle = std::make_shared<LoopThread>();
    // Set before the thread exists; otherwise the loop could find it false and end at once.
    _running = true;
    try {
        // The captured reference keeps the engine alive for as long as the thread runs.
        std::thread t([self, handle, gen] {
            pthread_setname_np(pthread_self(), "engine");
            self->run_loop(gen);
            std::lock_guard g(handle->m);
            handle->done = true;
            handle->cv.notify_all();
        });
        t.detach();  // a hung step must not hold up the program's exit
    } catch (...) {
        // Lets a later start try again after the thread could not be created.
        _running = false;
        throw;
    }
    _thread = std::move(handle);
}

void Engine::shutdown() {
    _running = false;
    if (auto handle = _thread) {
        std::unique_lock g(handle->m);
        // The wait is bounded, so a hung tick delays the closing by one second at most. A thread
        // that has already finished costs no wait, because done is tested first.
        handle->cv.wait_for(g, std::chrono::seconds(1), [&] { return handle->done; });
    }
    mic.close();
    monitor.close();
    if (auto list = sinks.get()) {
        for (const auto& s : *list)
            if (s) s->close();
    }
}

// With next_t at 10.00, a now of 9.99 sleeps, 10.10 catches up by running the next ticks without
// sleep, and 10.30 restarts. Restarting gives up the missed time instead of sending out a long
// burst of blocks.
ClockStep clock_step(double next_t, double now) {
    const double delay = next_t - now;
    if (delay > 0) return ClockStep::sleep;
    if (delay < -0.25) return ClockStep::restart;
    return ClockStep::catch_up;
}

// Runs the loop in the caller's thread under the current generation; it returns at once unless
// _running is set.
void Engine::_loop() {
    run_loop(generation_.load());
}

void Engine::run_loop(unsigned gen) {
    double next_t = _clock.now();
    while (_running.load() && generation_.load() == gen) {
        // A failed tick loses its own output, while the loop and its timing go on.
        try {
            _tick();
        } catch (const std::exception& e) {
            print_failure(e.what());
        } catch (...) {
            print_failure("unknown failure");
        }
        // Counts from the planned time, not from the present, so small sleep errors do not add up.
        next_t += BLOCK_SEC;
        const double now = _clock.now();
        switch (clock_step(next_t, now)) {
            case ClockStep::sleep:
                _clock.sleep_until(next_t);
                break;
            case ClockStep::restart:
                next_t = now;
                break;
            case ClockStep::catch_up:
                break;
        }
    }
}

void Engine::report_track_end() {
    // This reference keeps the callable alive even if set_on_track_end replaces it meanwhile.
    std::shared_ptr<const TrackEndFn> fn = on_track_end.get();
    if (!fn || !*fn) return;
    auto run = [fn] {
        try {
            (*fn)();
        } catch (const std::exception& e) {
            print_failure(e.what());
        }
    };
    try {
        std::thread(run).detach();
    } catch (const std::system_error&) {
        run();  // no thread to be had: report it here rather than stall the playlist
    }
}

void Engine::_tick() {
    // The track's end is reported once Engine.lock is released, also when the step fails.
    struct EndReport {
        Engine& e;
        bool due = false;
        // Runs after the lock's inner scope has been left, because end_report is declared outside
        // it. Nothing may escape a destructor, as that would end the program.
        ~EndReport() {
            if (!due) return;
            try {
                e.report_track_end();
            } catch (...) {
                print_failure("unknown failure");
            }
        }
    } end_report{*this};
    std::vector<Block> blocks;
    std::shared_ptr<const SinkList> sink_list;
    {
        std::unique_lock g(lock);
        Samples music;
        std::shared_ptr<Source> src = track.get();
        if (playing.load() && !paused.load() && src) {
            music = src->read(BLOCK);
            // Pads a short read with silence, since the mixer always reads a full block.
            music.resize(BLOCK, 0.f);
            // Checked after the read, so the last samples are still mixed. Clearing playing keeps
            // the next tick from reporting the same end again.
            if (src->finished()) {
                playing = false;
                end_report.due = true;
            }
        } else {
            music.assign(BLOCK, 0.f);
        }

        // Has to come before ann is read for its targets, because a release empties ann in this
        // call.
        const AnnStep step = _announcement_block();
        const float* a = step.block ? step.block->data() : nullptr;
        if (a && step.block->size() < static_cast<std::size_t>(BLOCK))
            throw std::runtime_error("announcement block too short");
        // Walked in step with the speaker index (the set is sorted); ann stays put under lock.
        const std::set<int>* targets = ann ? &ann->targets : nullptr;
        auto next_target = targets ? targets->begin() : std::set<int>::const_iterator{};

        // Gain steps per tick: down is 0.02 / 0.3, about 0.067, so a full fall takes 0.3 s; up is
        // a third of that, so a full rise takes 0.9 s.
        constexpr double down = BLOCK_SEC / 0.3;
        constexpr double up = down / 3.0;
        const int count = n.load();
        auto gains = duck_gain.entries();
        auto vols = spk_volume.entries();
        auto mutes = spk_mute.entries();
        auto lv = levels.entries();
        blocks.reserve(static_cast<std::size_t>(count));
        std::array<float, BLOCK> ramp;  // written whole before each use
        for (int i = 0; i < count; ++i) {
            const auto u = static_cast<std::size_t>(i);
            bool target = false;
            if (targets) {
                while (next_target != targets->end() && *next_target < i) ++next_target;
                target = next_target != targets->end() && *next_target == i;
            }
            const double wanted = step.duck && target ? duck_level.load() : 1.0;
            const double g0 = gains->at(u).load(std::memory_order_relaxed);
            // Moves one step towards wanted without passing it: from 1.0 towards 0.2 gives about
            // 0.933, and from 0.23 it lands on 0.2 exactly.
            const double g1 = wanted < g0 ? std::max(wanted, g0 - down) : std::min(wanted, g0 + up);
            gains->at(u).store(g1, std::memory_order_relaxed);

            const bool ramped = g1 != g0;
            if (ramped) {
                // Dividing by BLOCK - 1 puts g0 on the first sample and g1 on the last, so the
                // gain does not jump between blocks. The last sample is then set directly to avoid
                // a rounding error.
                const double slope = (g1 - g0) / (BLOCK - 1);
                for (int k = 0; k < BLOCK; ++k)
                    ramp[static_cast<std::size_t>(k)] = static_cast<float>(g0 + slope * k);
                ramp[BLOCK - 1] = static_cast<float>(g1);
            }
            const float flat = static_cast<float>(g1);
            const float* add = target ? a : nullptr;
            // Muting silences music and announcement alike, while the duck gain above keeps
            // moving, so unmuting finds it up to date.
            const float f = mutes->at(u).load(std::memory_order_relaxed)
                                ? 0.f
                                : static_cast<float>(master.load() * vols->at(u).load());

            // A fresh buffer for each speaker, since the block is shared and must not change once
            // handed on.
            Samples out(BLOCK);
            const float peak =
                mix_speaker(music.data(), ramped ? ramp.data() : nullptr, flat, add, f, out.data());
            lv->at(u).store(peak, std::memory_order_relaxed);
            blocks.push_back(make_block(std::move(out)));
        }

        sink_list = sinks.get();

        Samples v(BLOCK);
        const float m = static_cast<float>(master.load());
        // The visual block takes the music before ducking and speaker volume, and is not clipped;
        // master scales the music only.
        for (std::size_t k = 0; k < static_cast<std::size_t>(BLOCK); ++k)
            v[k] = music[k] * m + (a ? a[k] : 0.f);
        vis.set(make_block(std::move(v)));
    }

    if (sink_list) {
        // set_sinks accepts a list of any length, so only the pairs that exist are served.
        const std::size_t pairs = std::min(blocks.size(), sink_list->size());
        for (std::size_t i = 0; i < pairs; ++i)
            if (const auto& s = (*sink_list)[i]) s->push(blocks[i]);
    }

    // Read once, so both branches below decide on the same value.
    const int target = monitor_target.load();
    if (target == MONITOR_ALL && !blocks.empty()) {
        Samples mix(BLOCK, 0.f);
        float* m = mix.data();
        for (const Block& b : blocks) add_into(m, b->data());
        const float count = static_cast<float>(blocks.size());
        for (std::size_t k = 0; k < static_cast<std::size_t>(BLOCK); ++k) {
            // Twice the average, then clipped: four speakers all at 0.4 give 0.8, while a single
            // one at 0.5 among three silent ones gives 0.25.
            const float x = m[k] / count * 2.f;
            m[k] = x < -1.f ? -1.f : (x > 1.f ? 1.f : x);
        }
        _to_monitor(make_block(std::move(mix)));
    } else if (target >= 0 && static_cast<std::size_t>(target) < blocks.size()) {
        // Shares the speaker's own block with the monitor, without a copy.
        _to_monitor(blocks[static_cast<std::size_t>(target)]);
    }
}

void Engine::_to_monitor(Block block) {
    monitor.push(std::move(block));
}

// Turns false as soon as stop_live lets go, although the tail may still be on the air.
bool Engine::live() {
    std::lock_guard g(lock);
    return ann && ann->kind == "live" && ann->held;
}

// Returns copies taken under the lock, so the caller can use them while the announcement moves on.
std::optional<AnnState> Engine::ann_state() {
    std::lock_guard g(lock);
    if (!ann) return std::nullopt;
    return AnnState{ann->phase, ann->kind, ann->targets};
}

}  // namespace vemra::engine
