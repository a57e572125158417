// The windows of one edition, shown, with a platform that lists only the ports a test publishes:
// pseudo-terminals whose far end the test holds, ports that cannot be opened, and the simulated
// controller on a clock the test moves. The test owns both timers: Timer1 and Timer2 keep the
// Enabled state the window gives them but have no handler bound, so neither fires by itself, and
// the test ticks them. Before each tick of the search it waits for what that tick depends on, so
// the same ticks see the same things on any machine. Each tick of the search is recorded as it
// ends.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Frames.h"
#include "classlib/Application.h"
#include "controller/Pty.h"
#include "controller/SimulatedController.h"
#include "platform/Handles.h"
#include "platform/Serial.h"
#include "tests/app/PortFixture.h"
#include "tests/app/SteppedController.h"

namespace app_test {

inline const std::string kProbe = [] {
  const app::ShortFrame probe = app::Probe();
  return std::string(probe.begin(), probe.end());
}();

// The far end of a listed port, as the search's check tick depends on it.
class FarEnd {
 public:
  virtual ~FarEnd() = default;
  // Notes what has come in so far; the probe tick follows.
  virtual void BeforeProbe() = 0;
  // Waits until the probe has come in and the window has delivered whatever answers it.
  virtual testing::AssertionResult AwaitAnswer() = 0;
};

// A pseudo-terminal whose far end the test holds: everything the tool sends there is kept, and
// nothing goes back unless the test sends it.
class HeldLine : public FarEnd {
 public:
  explicit HeldLine(const ReceivedBytes& Window)
      : window_(Window), notifier_(pty_.Master(), QSocketNotifier::Read) {
    QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { Take(); });
  }

  const controller::PtyPair& Pty() const { return pty_; }
  // Everything the tool has sent here so far.
  const std::string& Received() {
    Take();
    return received_;
  }
  // Called on the user-interface thread whenever bytes have come in.
  void OnReceived(std::function<void()> Handler) { onReceived_ = std::move(Handler); }
  // Probes among the bytes come in so far, as OnReceived's handler sees them.
  std::size_t Probes() const {
    std::size_t count = 0;
    for (std::size_t at = 0; (at = received_.find(kProbe, at)) != std::string::npos;
         at += kProbe.size()) {
      ++count;
    }
    return count;
  }
  void Send(const std::string& Bytes) {
    ASSERT_EQ(::write(pty_.Master(), Bytes.data(), Bytes.size()),
              static_cast<ssize_t>(Bytes.size()));
    sent_ += Bytes.size();
  }

  void BeforeProbe() override {
    Take();
    probesAwaited_ = Probes() + 1;
    windowMark_ = window_.Count();
    sentMark_ = sent_;
  }
  testing::AssertionResult AwaitAnswer() override {
    if (!PumpUntil(
            [&] {
              Take();
              return Probes() >= probesAwaited_;
            },
            SteppedController::kBoundMs)) {
      return testing::AssertionFailure()
             << "the probe never came in; got " << received_.size() << " bytes";
    }
    const std::uint64_t owed = windowMark_ + (sent_ - sentMark_);
    if (!PumpUntil([&] { return window_.Count() >= owed; }, SteppedController::kBoundMs)) {
      return testing::AssertionFailure()
             << "the window delivered " << window_.Count() << " bytes, not " << owed;
    }
    return testing::AssertionSuccess();
  }

 private:
  void Take() {
    const std::size_t before = received_.size();
    char chunk[256];
    for (ssize_t got; (got = ::read(pty_.Master(), chunk, sizeof chunk)) > 0;) {
      received_.append(chunk, static_cast<std::size_t>(got));
    }
    if (received_.size() > before && onReceived_) {
      onReceived_();
    }
  }

  const ReceivedBytes& window_;
  controller::PtyPair pty_;
  QSocketNotifier notifier_;
  std::string received_;
  std::function<void()> onReceived_;
  std::uint64_t sent_ = 0;
  std::size_t probesAwaited_ = 0;
  std::uint64_t windowMark_ = 0;
  std::uint64_t sentMark_ = 0;
};

// The simulated controller as the search's candidate: whatever it answers to the probe is let out
// and delivered by the window before the check.
class ControllerEnd : public FarEnd {
 public:
  ControllerEnd(SteppedController& Controller, const ReceivedBytes& Window)
      : controller_(Controller), window_(Window) {}

  void BeforeProbe() override { seen_ = controller_.RequestsSeen(); }
  testing::AssertionResult AwaitAnswer() override {
    if (testing::AssertionResult seen = controller_.AwaitRequestsSeen(seen_ + 1); !seen) {
      return seen;
    }
    return controller_.Deliver(window_);
  }

 private:
  SteppedController& controller_;
  const ReceivedBytes& window_;
  int seen_ = 0;
};

class PortSearchWindows : public PortWindows {
 protected:
  // A tick as it ended: "STATE STATUS", then " [COMMNAME]" while Comm1 is open. STATE names the
  // search's next step: idle, refresh, open, probe or check.
  using Trace = std::vector<std::string>;

  // Ticks of the longest search here, and many more: more than this is a search that never ends.
  static constexpr int kMostTicks = 100;

  void SetUp() override {
    PortWindows::SetUp();
    Start();
    app::TForm1& form = Form();
    window_.Watch(*form.Comm1);
    // Comm1 has no handler of its own here; the first notice after an open is the new writer's,
    // since a close drops every notice of the line it closed.
    form.Comm1->SetOnSendDataEmpty([this](brisko::TObject*) { ++writerNotices_; });
    search_ = Unbind(*form.Timer2);
    operation_ = Unbind(*form.Timer1);
  }
  void TearDown() override {
    PortWindows::TearDown();
    controllers_.clear();
    if (busy_ != nullptr) {
      ::CloseHandle(busy_);
    }
  }

  // A pseudo-terminal that nobody answers on unless the test does.
  HeldLine& AddSilentPort(const std::string& Name) {
    HeldLine& line = lines_.emplace_back(window_);
    Publish(Name, line.Pty().SlavePath());
    farEnds_[Name] = &line;
    return line;
  }
  // A listed tty that the user may not open (one whose group they are not in, say).
  void AddRefusedPort(const std::string& Name) {
    AddDevice(Name).SetResult(platform::SerialCall::Open, ERROR_ACCESS_DENIED);
  }
  // A pseudo-terminal that the test holds open, so the tool's open is refused.
  void AddBusyPort(const std::string& Name) {
    Publish(Name, busyLine_.emplace().SlavePath());
    busy_ = ::CreateFileA(Name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_FLAG_OVERLAPPED, nullptr);
    ASSERT_NE(busy_, INVALID_HANDLE_VALUE) << "could not hold " << Name;
  }
  // The simulated controller, listed under Name in the place this call gives it.
  SteppedController& AddController(const std::string& Name, const controller::Knobs& Knobs = {},
                                   controller::ControllerState State = {}) {
    Publish(Name, "placeholder");  // Start keeps the entry's place and sets its path
    Controller& added = controllers_.emplace_back(std::move(State), Name, window_);
    added.stepped.SetKnobs(Knobs);
    added.stepped.Start();
    farEnds_[Name] = &added.end;
    return added.stepped;
  }

  void Click() { Form().SpeedButton1->Click(); }
  // Clicks the speed button and steps the search until it is idle again.
  void RunSearch() {
    Click();
    FinishSearch();
  }
  void FinishSearch() {
    for (int ticks = 0; Form().SearchState != app::SearchIdle; ++ticks) {
      ASSERT_LT(ticks, kMostTicks) << "the search did not end; ticks so far:\n"
                                   << testing::PrintToString(trace_);
      ASSERT_NO_FATAL_FAILURE(Step());
    }
  }
  // Waits for what the next tick of the search depends on, then ticks: before the probe, the
  // writer of the port just opened; before the check, the probe at the candidate's far end and
  // the window's delivery of its answer. A port that a command closed meanwhile gets no probe.
  void Step() {
    app::TForm1& form = Form();
    if (form.Comm1->PortHandle() != nullptr &&
        (form.SearchState == app::SearchProbe || form.SearchState == app::SearchCheck)) {
      FarEnd* far = Candidate();
      ASSERT_NE(far, nullptr) << "the search probes a port that has no far end here";
      if (form.SearchState == app::SearchProbe) {
        ASSERT_TRUE(
            PumpUntil([&] { return writerNotices_ > noticesAtOpen_; }, SteppedController::kBoundMs))
            << "the writer of " << form.Comm1->CommName() << " never started";
        far->BeforeProbe();
      } else {
        ASSERT_TRUE(far->AwaitAnswer()) << "on " << form.Comm1->CommName();
      }
    }
    SearchTick();
  }
  // One tick of Timer2 as the timer gives it: an exception goes to the application's handler.
  void SearchTick() {
    if (Form().SearchState == app::SearchOpenNext) {
      noticesAtOpen_ = writerNotices_;
    }
    classlib::Protect([this] {
      // Recorded even when the tick raises, so the trace shows where a search stopped.
      struct Record {
        PortSearchWindows& fixture;
        ~Record() { fixture.trace_.push_back(fixture.Now()); }
      } record{*this};
      if (BeforeTick) {
        BeforeTick();
      }
      search_(Form().Timer2);
    });
  }
  // One tick of Timer1 as the timer gives it.
  void OperationTick() {
    classlib::Protect([this] { operation_(Form().Timer1); });
  }

  // Edition 1.4 alone opens names longer than four characters with this before them.
  std::string LongPrefix() const { return &Edition() == &app::Tavkel14 ? "//./" : ""; }

  std::string Now() {
    app::TForm1& form = Form();
    std::string tick = StateName(form.SearchState) + " " + form.StatusBar1->Panel(0).Text();
    if (form.Comm1->PortHandle() != nullptr) {
      tick += " [" + form.Comm1->CommName() + "]";
    }
    return tick;
  }

  // Runs at the start of every tick of the search, before the search's step.
  std::function<void()> BeforeTick;
  Trace trace_;
  // What the window's port has delivered, over every line it opened.
  ReceivedBytes window_;

 private:
  struct Controller {
    Controller(controller::ControllerState State, const std::string& Name,
               const ReceivedBytes& Window)
        : stepped(std::move(State), Name), end(stepped, Window) {}
    SteppedController stepped;
    ControllerEnd end;
  };

  // Takes the handler off Timer, which then never fires while its Enabled still shows what the
  // window made of it.
  static classlib::TNotifyEvent Unbind(classlib::TTimer& Timer) {
    classlib::TNotifyEvent handler = Timer.OnTimer();
    Timer.SetOnTimer(nullptr);
    return handler;
  }

  // The far end of the port the search opened last, if the test holds it.
  FarEnd* Candidate() {
    const auto found = farEnds_.find(Detected().Items()[Form().SearchIndex - 1]);
    return found == farEnds_.end() ? nullptr : found->second;
  }

  static std::string StateName(app::TSearchState State) {
    switch (State) {
      case app::SearchIdle:
        return "idle";
      case app::SearchRefresh:
        return "refresh";
      case app::SearchOpenNext:
        return "open";
      case app::SearchProbe:
        return "probe";
      case app::SearchCheck:
        return "check";
    }
    return "state " + std::to_string(State);
  }

  classlib::TNotifyEvent search_;
  classlib::TNotifyEvent operation_;
  int writerNotices_ = 0;
  int noticesAtOpen_ = 0;
  std::list<HeldLine> lines_;
  std::list<Controller> controllers_;
  std::map<std::string, FarEnd*> farEnds_;
  std::optional<controller::PtyPair> busyLine_;
  HANDLE busy_ = nullptr;
};

}  // namespace app_test
