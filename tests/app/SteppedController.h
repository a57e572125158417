// The simulated controller as the windows' far end, on a clock the test moves: it takes requests
// as they come, but nothing it answers leaves before the test lets it. Each burst (an answer, a
// half of one, a stray byte) then leaves in one write, and only once the window has delivered
// every byte let out before it, so each burst reaches the window as a block of its own whatever
// the machine's speed. With the timers switched off and ticked by hand, the test alone decides
// what happens in which order.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <chrono>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "controller/ManualClock.h"
#include "controller/SimulatedController.h"
#include "serial/Brisko.h"
#include "tests/support/QtPump.h"

namespace app_test {

// Counts the bytes a window's port delivers to its handler, whichever line they came from.
class ReceivedBytes {
 public:
  // Chains in front of Comm's present handler; call once the window is made, before anything that
  // rebinds the handler in its turn.
  void Watch(brisko::TComm& Comm) {
    Comm.SetOnReceiveData([this, handler = Comm.OnReceiveData()](
                              brisko::TObject* Sender, const void* Buffer, std::uint16_t Length) {
      count_ += Length;
      if (handler) {
        handler(Sender, Buffer, Length);
      }
    });
  }
  std::uint64_t Count() const { return count_; }

 private:
  std::uint64_t count_ = 0;
};

class SteppedController {
 public:
  // A bound that only catches a hang: what it bounds takes a few hundred milliseconds at most.
  static constexpr int kBoundMs = 10000;

  explicit SteppedController(controller::ControllerState State, std::string Name = "COM9")
      : simulated_(std::move(State),
                   controller::LinkOptions{.name = std::move(Name),
                                           .clock = std::make_shared<controller::ManualClock>()},
                   [this](const std::string& Line) {
                     std::lock_guard guard(logLock_);
                     log_.push_back(Line);
                   }) {
    // Wakes the window's event loop whenever the controller has taken or sent something.
    simulated_.SetOnProgress([] {
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    });
  }

  // Opens the line and publishes it in the device map under the name.
  void Start() { simulated_.Start(); }

  controller::SimulatedController& Simulated() { return simulated_; }
  void SetKnobs(const controller::Knobs& Knobs) { simulated_.SetKnobs(Knobs); }
  controller::ControllerState State() const { return simulated_.State(); }

  // Requests of the given name taken over so far (not those the line lost), from the log
  // ("[time] <- bytes  name").
  int Requests(const std::string& Name) const {
    std::lock_guard guard(logLock_);
    int count = 0;
    for (const std::string& line : log_) {
      count += line.find("] <- ") != std::string::npos && line.ends_with("  " + Name) ? 1 : 0;
    }
    return count;
  }
  // Request frames that have come in, those the line lost included.
  int RequestsSeen() const { return simulated_.CurrentProgress().requestsSeen; }
  // Pumps until Count request frames in all have come in.
  ::testing::AssertionResult AwaitRequestsSeen(int Count) {
    if (qtpump::PumpUntil([&] { return RequestsSeen() >= Count; }, kBoundMs)) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "the controller saw " << RequestsSeen() << " request frames, not " << Count;
  }

  // Lets out the next burst once Window has delivered every byte let out before, provided it
  // answers one of the first LastRequest requests seen; false when the window is not there yet or
  // no such burst waits.
  bool ReleaseNext(const ReceivedBytes& Window, int LastRequest = INT_MAX) {
    const controller::SimulatedController::Progress progress = simulated_.CurrentProgress();
    if (Window.Count() < awaited_ || !progress.burstEnd || progress.burstAnswers > LastRequest) {
      return false;
    }
    if (!simulated_.SendNextBurst(std::chrono::milliseconds(kBoundMs))) {
      ADD_FAILURE() << "the controller did not send its burst";
      return false;
    }
    awaited_ = Window.Count() + (simulated_.CurrentProgress().bytesSent - progress.bytesSent);
    return true;
  }

  // Pumps, letting out each burst as soon as the window is ready for it, until Done holds: the
  // controller answers at once whatever the window sends meanwhile.
  ::testing::AssertionResult ServeUntil(const ReceivedBytes& Window,
                                        const std::function<bool()>& Done,
                                        int TimeoutMs = kBoundMs) {
    if (qtpump::PumpUntil(
            [&] {
              ReleaseNext(Window);
              return Done();
            },
            TimeoutMs)) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the exchange with the controller did not end";
  }

  // Lets out, one after the other, every burst that answers one of the first LastRequest requests
  // (by default: those seen so far), and pumps until the window has delivered the last. Answers
  // to later requests, those the window sends meanwhile among them, stay queued.
  ::testing::AssertionResult Deliver(const ReceivedBytes& Window, int LastRequest = -1) {
    const int lastRequest = LastRequest < 0 ? RequestsSeen() : LastRequest;
    const auto done = [&] {
      ReleaseNext(Window, lastRequest);
      const controller::SimulatedController::Progress progress = simulated_.CurrentProgress();
      return Window.Count() >= awaited_ &&
             (!progress.burstEnd || progress.burstAnswers > lastRequest);
    };
    if (qtpump::PumpUntil(done, kBoundMs)) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "the window delivered " << Window.Count() << " bytes, not " << awaited_;
  }

  // Lets out the next burst alone and pumps until the window has delivered it.
  ::testing::AssertionResult DeliverNext(const ReceivedBytes& Window) {
    if (!qtpump::PumpUntil([&] { return Window.Count() >= awaited_; }, kBoundMs)) {
      return ::testing::AssertionFailure() << "the window never delivered what went before";
    }
    if (!ReleaseNext(Window)) {
      return ::testing::AssertionFailure() << "nothing waits to be sent";
    }
    if (!qtpump::PumpUntil([&] { return Window.Count() >= awaited_; }, kBoundMs)) {
      return ::testing::AssertionFailure()
             << "the window delivered " << Window.Count() << " bytes, not " << awaited_;
    }
    return ::testing::AssertionSuccess();
  }

  // Forgets what the window still owed: the bytes let out last went down with a line that the
  // window closed or the controller dropped.
  void Forget(const ReceivedBytes& Window) { awaited_ = Window.Count(); }

 private:
  mutable std::mutex logLock_;
  std::vector<std::string> log_;
  controller::SimulatedController simulated_;  // last: its thread logs into log_
  std::uint64_t awaited_ = 0;                  // the window's count once it has what was let out
};

}  // namespace app_test
