// A clock that moves only when its owner moves it. A simulated controller given one keeps its line
// by it: answers, their byte pacing, delays, split halves and stray bytes fall due in this time,
// so a test decides when the controller sends what, and no verdict waits on the scheduler. The
// methods may be called from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include "Framer.h"

namespace controller {

class ManualClock {
 public:
  struct Reading {
    Clock::time_point now;
    std::uint64_t moves;  // how often the clock has moved so far
  };
  using Listener = std::function<void()>;

  ManualClock() = default;
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;

  Clock::time_point Now() const { return Read().now; }
  Reading Read() const;

  // Moves the time on to `to`; a time not after Now() leaves the clock where it is. Every listener
  // is called after the move, on the calling thread.
  void AdvanceTo(Clock::time_point to);

  // Listener is called after each move until Unlisten(the id returned). It must not call back
  // into the clock.
  int Listen(Listener listener);
  void Unlisten(int id);

 private:
  mutable std::mutex lock_;
  // Starts well away from the epoch, so that a time computed before it stays a valid time point.
  Clock::time_point now_ = Clock::time_point{} + std::chrono::hours(1);
  std::uint64_t moves_ = 0;
  std::map<int, Listener> listeners_;
  int nextId_ = 0;
};

}  // namespace controller
