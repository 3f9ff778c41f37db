#pragma once
// The audio engine: one 20 ms clock that builds one block per speaker and hands each block to
// that speaker's sink and one block to the local monitor output.
//
// Lock order: Engine.lock, then a source's buffer lock or the microphone's queue lock; never the
// reverse. The monitor output and the sinks are used only after Engine.lock is released.
//
// Threads: the GUI thread calls every operation; the mixing thread "engine" runs _loop/_tick;
// fields the window reads or writes without the lock are atomics or published whole.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/announcement.hpp"
#include "engine/audio.hpp"
#include "engine/callbacks.hpp"
#include "engine/file_source.hpp"
#include "engine/microphone.hpp"
#include "engine/monitor.hpp"
#include "engine/published.hpp"
#include "engine/sink.hpp"
#include "engine/source.hpp"

namespace vemra::engine {

class StreamSource;

// What is on the air, as the window shows it.
struct AnnState {
    std::string phase;
    std::string kind;
    std::set<int> targets;
};

class Engine : public std::enable_shared_from_this<Engine> {
  public:
    static constexpr double VOICE_RMS = 0.025;
    static constexpr double VOICE_HOLD = 0.8;
    // Blocks the voice flag lasts after the last voiced block (0.8 s).
    static constexpr int VOICE_HOLD_BLOCKS = static_cast<int>(VOICE_HOLD / BLOCK_SEC);
    // Monitor targets besides a speaker index.
    static constexpr int MONITOR_OFF = -1;
    static constexpr int MONITOR_ALL = -2;

    // The clock the mixing thread keeps its schedule by (seconds, monotonic); replaceable for
    // tests before start().
    struct Clock {
        std::function<double()> now;
        std::function<void(double)> sleep_until;
    };

    // An announcement's block for this tick (null when none) and whether targets are ducked.
    struct AnnStep {
        Block block;
        bool duck = false;
    };

    // GUI thread. Makes the chime, microphone and monitor objects; opens nothing, starts nothing.
    explicit Engine(int speaker_count = 5);
    virtual ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The mixing thread shares ownership of the engine, so start() needs a shared owner.
    static std::shared_ptr<Engine> create(int speaker_count = 5);

    std::atomic<int> n;
    std::recursive_mutex lock;
    Published<Source> track;  // written by the transport under lock
    std::atomic<bool> playing{false};
    std::atomic<bool> paused{false};
    Published<const TrackEndFn> on_track_end;
    std::atomic<double> master{0.8};
    SpeakerValues<double> spk_volume;
    SpeakerValues<bool> spk_mute;
    std::atomic<double> duck_level{0.15};
    std::atomic<double> mic_gain{1.5};
    std::atomic<double> ann_volume{1.0};
    Published<const std::string> live_duck;  // "voice", "always" or "off"
    std::atomic<bool> voice{false};
    int _voice_hold = 0;  // under lock
    SpeakerValues<double> duck_gain;
    std::shared_ptr<Announcement> ann;  // under lock
    const Samples chime;
    Microphone mic;
    LocalMonitor monitor;
    std::atomic<int> monitor_target{MONITOR_OFF};
    Published<const SinkList> sinks;
    SpeakerValues<double> levels;
    Published<const Samples> vis;  // the last spectrum block, replaced every tick
    std::atomic<bool> _running{false};
    struct LoopThread;
    std::shared_ptr<LoopThread> _thread;  // GUI thread only

    // Conveniences for the window: whole-value setters.
    void set_on_track_end(TrackEndFn fn);
    void set_sinks(SinkList list);
    void set_live_duck(const std::string& mode);

    // GUI thread, takes lock: cuts or pads the per-speaker lists to n entries.
    void set_count(int count);
    // GUI thread: starts the mixing thread "engine"; nothing when it already runs.
    void start();
    // GUI thread, without lock: stops the clock (waits at most 1 s), closes devices and sinks.
    void shutdown();

    // Transport, GUI thread, each under lock. load throws when the file does not open and then
    // changes nothing.
    std::shared_ptr<FileSource> load(const std::string& path);
    // Makes an already built source (a radio station) current, closing the old one.
    std::shared_ptr<Source> load_source(std::shared_ptr<Source> source);
    // Makes an internet-radio station current; its thread "radio" is connecting already.
    std::shared_ptr<StreamSource> load_stream(const std::string& url, const std::string& name = {});
    void play();
    void pause();
    void stop();
    void unload();
    void seek(double seconds);

    // GUI thread, no lock: band levels 0..1 of the last kept block.
    std::vector<double> spectrum(int bands = 24) const;

    // Announcements, push-to-talk and live talk; GUI thread, each under lock. A new
    // announcement replaces the one on the air at once (its file closed, no tail).
    // Push-to-talk: duck phase, the chime when asked, then the microphone while held.
    void start_mic(const std::set<int>& targets, bool with_chime = true);
    // Ends push-to-talk after one more block and the tail; nothing for the other kinds.
    void stop_mic();
    // Live talk: the microphone from the next tick, no duck phase, no chime.
    void start_live(const std::set<int>& targets);
    void stop_live();
    // Retargets live talk only.
    void set_live_targets(const std::set<int>& targets);
    // Opens the voice file outside the lock; throws the file source's failure when it does not
    // open, leaving what is on the air untouched.
    void play_announcement(const std::string& path, const std::set<int>& targets,
                           bool with_chime = true);
    // The same over an already opened source, which the announcement then owns and closes.
    void play_announcement_source(std::shared_ptr<Source> file, const std::set<int>& targets,
                                  bool with_chime = true);
    // Ends the announcement at the next tick, without tail.
    void cancel_announcement();

    // Read under lock, held only for the read.
    bool live();
    std::optional<AnnState> ann_state();

    // Mixing thread: the clock and one mixing step; a test may call them directly.
    void _loop();
    void _tick();
    // Under lock: advances the announcement by one block.
    virtual AnnStep _announcement_block();
    // Under lock, live talk only: voice detection on the tick's block; gives the duck flag.
    bool _live_ducking(const Samples& block);
    // After lock is released: hands the monitored block to the local output.
    virtual void _to_monitor(Block block);

    Clock _clock;

  private:
    // Under lock: `next` becomes the announcement on the air, ending the present one at once.
    void make_current(std::shared_ptr<Announcement> next);
    void run_loop(unsigned generation);
    void report_track_end();

    std::atomic<unsigned> generation_{0};
};

// Band levels 0..1 of one block: Hann window, real DFT, peaks in geometric bands 60 Hz..16 kHz.
// A block of zeros skips the transform and gives `bands` zeros, the transform's own result.
std::vector<double> spectrum_of(const Samples& x, int bands);
// The same, always through the transform.
std::vector<double> spectrum_by_transform(const Samples& x, int bands);

// What the clock does after a step, given the next deadline and the present time (seconds).
enum class ClockStep { sleep, catch_up, restart };
ClockStep clock_step(double next_t, double now);

}  // namespace vemra::engine
