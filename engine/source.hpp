#pragma once
// The current music source of the engine: a decoded file or a buffered radio stream.
#include <string>

#include "engine/audio.hpp"

namespace vemra::engine {

class Source {
  public:
    virtual ~Source() = default;

    // Mixing thread, under Engine.lock: exactly n samples, zeros where nothing is available.
    virtual Samples read(int n) = 0;
    virtual bool finished() const = 0;
    // Seconds handed out so far.
    virtual double position() const = 0;
    virtual void seek(double seconds) = 0;
    virtual void close() = 0;

    // Any thread; each value is published whole.
    virtual double duration() const = 0;
    virtual std::string title() const = 0;
    virtual int bitrate() const = 0;
    virtual int src_rate() const = 0;

    // Streams only; a file source is not live and leaves the texts empty.
    virtual bool live() const { return false; }
    virtual std::string name() const { return {}; }
    virtual std::string state() const { return {}; }
    virtual std::string error() const { return {}; }
    virtual std::string codec() const { return {}; }
    // Streams only, under Engine.lock: keep about the newest `seconds` of the buffer.
    virtual void trim(double /*seconds*/) {}
};

}  // namespace vemra::engine
