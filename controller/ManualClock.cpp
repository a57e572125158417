/*
 * Keeps the time, the move count and the listeners under one mutex. AdvanceTo copies the listeners
 * while locked and calls them only after unlocking, so none runs with the mutex held.
 */
#include "ManualClock.h"

#include <vector>

namespace controller {

ManualClock::Reading ManualClock::Read() const {
  std::lock_guard guard(lock_);
  return {now_, moves_};
}

void ManualClock::AdvanceTo(Clock::time_point to) {
  // A listener removed while these calls run may still be called once, since the copy was taken
  // before.
  std::vector<Listener> listeners;
  {
    std::lock_guard guard(lock_);
    if (to <= now_) {
      return;
    }
    now_ = to;
    ++moves_;
    for (const auto& [id, listener] : listeners_) {
      listeners.push_back(listener);
    }
  }
  for (const auto& listener : listeners) {
    listener();
  }
}

int ManualClock::Listen(Listener listener) {
  std::lock_guard guard(lock_);
  listeners_[nextId_] = std::move(listener);
  return nextId_++;
}

void ManualClock::Unlisten(int id) {
  std::lock_guard guard(lock_);
  listeners_.erase(id);
}

}  // namespace controller
