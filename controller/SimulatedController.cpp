/*
 * Runs a simulated controller on one thread behind a pseudo-terminal. Run waits on a stop eventfd,
 * on the pty master and, with a manual clock, on an eventfd that the clock's listener writes at
 * each move. It feeds bytes read into the framer, turns each request into an answer through the
 * responder, queues that answer in the pacer and writes what is due. Progress, knobs, responder,
 * device path and line count are shared with other threads under lock_, with changes announced on
 * changed_. A hang-up knob drops the line, and Reopen puts a fresh pty under a new path in its
 * place.
 */
#include "SimulatedController.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "platform/Root.h"

namespace controller {
namespace {

// Ends in no EE and holds no reply: the tool's decoder takes it for no frame.
const Bytes kGarbage = {0x55, 0xAA, 0x20, 0x00, 0x5A, 0xA5};
// Line noise: alone in its block it is no frame either.
const Bytes kStray = {0xFF};

// Converts the time left into a ppoll timeout, clamped at zero so that a past deadline polls
// without waiting; 1.5 s left gives {1, 500000000}.
timespec Until(Clock::time_point deadline, Clock::time_point now) {
  const auto left = std::max(Clock::duration::zero(), deadline - now);
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
  return {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

}  // namespace

SimulatedController::SimulatedController(ControllerState state, LinkOptions options, Log log)
    : options_(std::move(options)),
      log_(std::move(log)),
      born_(Now()),
      responder_(std::move(state)),
      pacer_(options_.baud) {}

SimulatedController::~SimulatedController() {
  Stop();
}

void SimulatedController::Start() {
  // A second Start while the thread runs does nothing.
  if (thread_.joinable()) {
    return;
  }
  pty_.emplace();
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_ < 0) {
    // Each failure undoes what Start has made so far before throwing.
    pty_.reset();
    throw std::system_error(errno, std::generic_category(), "eventfd");
  }
  if (options_.clock) {
    const int moved = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (moved < 0) {
      const int error = errno;
      ::close(wake_);
      wake_ = -1;
      pty_.reset();
      throw std::system_error(error, std::generic_category(), "eventfd");
    }
    // Shared with the listener's lambda, so the descriptor stays open for as long as the clock may
    // still call that listener, even past Stop's reset.
    clockMoved_ = std::shared_ptr<const int>(new int(moved), [](const int* fd) {
      ::close(*fd);
      delete fd;
    });
    clockListener_ = options_.clock->Listen([fd = clockMoved_] {
      const std::uint64_t one = 1;
      // Each move bumps the counter and so wakes Run's ppoll; the count itself is not used.
      [[maybe_unused]] const auto written = ::write(*fd, &one, sizeof one);
    });
  }
  {
    std::lock_guard guard(lock_);
    devicePath_ = pty_->SlavePath();
    // The first line counts as 1; Reopen adds one for each dropped line.
    lineCount_ = 1;
  }
  // Published before the thread starts, so the device is in the map once Start returns.
  Publish();
  thread_ = std::thread([this] { Run(); });
}

void SimulatedController::Stop() {
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    // Wakes ppoll through the stop eventfd; Run returns on any event on it.
    [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
    thread_.join();
  }
  // Unlistened only after the join, once no pass of Run can still be waiting on the clock's
  // eventfd.
  if (clockListener_ >= 0) {
    options_.clock->Unlisten(clockListener_);
    clockListener_ = -1;
  }
  clockMoved_.reset();
  if (wake_ >= 0) {
    ::close(wake_);
    wake_ = -1;
  }
  if (pty_) {
    pty_.reset();
    // The device map entry goes only when there was a line to publish.
    if (options_.publish) {
      platform::UnpublishDevice(options_.name);
    }
  }
}

std::string SimulatedController::DevicePath() const {
  std::lock_guard guard(lock_);
  return devicePath_;
}

int SimulatedController::LineCount() const {
  std::lock_guard guard(lock_);
  return lineCount_;
}

bool SimulatedController::WaitForLineCount(int count, std::chrono::milliseconds timeout) const {
  std::unique_lock guard(lock_);
  // Reopen notifies changed_ after each new line is counted.
  return changed_.wait_for(guard, timeout, [&] { return lineCount_ >= count; });
}

Clock::time_point SimulatedController::Now() const {
  return options_.clock ? options_.clock->Now() : Clock::now();
}

SimulatedController::Progress SimulatedController::CurrentProgress() const {
  std::lock_guard guard(lock_);
  return progress_;
}

bool SimulatedController::WaitFor(const std::function<bool(const Progress&)>& done,
                                  std::chrono::milliseconds bound) const {
  std::unique_lock guard(lock_);
  // done runs under lock_ at each notification, so it must not call methods of this controller
  // that take lock_.
  return changed_.wait_for(guard, bound, [&] { return done(progress_); });
}

bool SimulatedController::MoveClockTo(Clock::time_point to, std::chrono::milliseconds bound) {
  if (!options_.clock) {
    return false;
  }
  options_.clock->AdvanceTo(to);
  // Read after the move, so the wait lasts until Run has finished a pass that saw this move or a
  // later one. It returns false without a manual clock or when bound runs out.
  const std::uint64_t moves = options_.clock->Read().moves;
  return WaitFor([&](const Progress& progress) { return progress.clockMoves >= moves; }, bound);
}

bool SimulatedController::SendNextBurst(std::chrono::milliseconds bound) {
  // Moves the clock to the end of the burst going out, so that Run writes the whole burst in one
  // pass; false when nothing is queued.
  const auto end = CurrentProgress().burstEnd;
  return end && MoveClockTo(*end, bound);
}

void SimulatedController::PublishProgress(std::uint64_t clockMoves) {
  {
    // A snapshot taken under lock_; onProgress_ is called only after the lock is released.
    std::lock_guard guard(lock_);
    progress_ = {clockMoves,
                 requestsSeen_,
                 bytesSent_,
                 pacer_.CurrentBurstEnd(),
                 pacer_.CurrentBurstTag(),
                 bytesReceived_};
  }
  changed_.notify_all();
  if (onProgress_) {
    onProgress_();
  }
}

// Counts for hang-up and phone loss start afresh from this call.
void SimulatedController::SetKnobs(const Knobs& knobs) {
  std::lock_guard guard(lock_);
  knobs_ = knobs;
  requestsSinceKnobs_ = 0;
  phoneFramesSinceKnobs_ = 0;
  lastPhonesFrame_.clear();
  lastPhonesFrameTimes_ = 0;
}

// Called with lock_ held. It counts distinct WritePhones frames since SetKnobs, and repeats of the
// current one. The frame numbered losePhonesFrame is lost on each of its first loseTimes sendings,
// or on every sending when loseTimes is 0. With losePhonesFrame 2 and loseTimes 1, the second
// distinct frame is lost once and its repeat is answered.
bool SimulatedController::LosePhones(const Bytes& frame) {
  if (frame != lastPhonesFrame_) {
    lastPhonesFrame_ = frame;
    lastPhonesFrameTimes_ = 0;
    ++phoneFramesSinceKnobs_;
  }
  ++lastPhonesFrameTimes_;
  return phoneFramesSinceKnobs_ == knobs_.losePhonesFrame &&
         (knobs_.loseTimes == 0 || lastPhonesFrameTimes_ <= knobs_.loseTimes);
}

ControllerState SimulatedController::State() const {
  std::lock_guard guard(lock_);
  return responder_.State();
}

void SimulatedController::Publish() {
  if (!options_.publish) {
    return;
  }
  const std::string path = DevicePath();
  // Throws when the map cannot take the device, naming the root it looked under.
  if (!platform::PublishDevice(options_.name, path)) {
    const auto root = platform::PlatformRoot();
    throw std::runtime_error(
        "cannot publish " + options_.name + " in the device map " +
        (root ? "under " + root->string() : "(no home directory: set TAVKEL_ROOT)"));
  }
  Emit("device " + options_.name + " on " + path);
}

void SimulatedController::Emit(const std::string& line) const {
  if (!log_) {
    return;
  }
  // Seconds since born_ on the controller's clock; 1.5 s gives the stamp "[    1.500] ".
  const double seconds = std::chrono::duration<double>(Now() - born_).count();
  char stamp[24];
  std::snprintf(stamp, sizeof stamp, "[%9.3f] ", seconds);
  log_(stamp + line);
}

// Each pass acts on one reading of the clock: everything that fell due by then is sent before the
// pass publishes its progress and waits again. With a manual clock the wait has no timeout of its
// own, and bytes go out only in a pass that the clock's move or a line taking bytes again woke:
// no time passes on such a line unless the caller moves it, so an answer due at once still waits
// for the next move, and a move to the end of a burst sends the whole burst in one write.
void SimulatedController::Run() {
  std::vector<FramerEvent> events;
  std::uint64_t clockMoves = 0;
  for (;;) {
    PublishProgress(clockMoves);
    // Waits until the earlier of the framer's deadline and the pacer's next group. A blocked write
    // leaves the pacer's out, since POLLOUT wakes the loop instead.
    std::optional<Clock::time_point> wake = framer_.Deadline();
    if (const auto next = pacer_.NextWake(); next && !writeBlocked_) {
      wake = wake ? std::min(*wake, *next) : *next;
    }
    // ppoll ignores an fd of -1, so without a manual clock the third entry never fires.
    pollfd fds[3] = {
        {wake_, POLLIN, 0},
        {pty_->Master(), static_cast<short>(POLLIN | (writeBlocked_ ? POLLOUT : 0)), 0},
        {clockMoved_ ? *clockMoved_ : -1, POLLIN, 0}};
    timespec timeout{};
    // With a manual clock the wait is untimed: only a clock move, the line or Stop wakes it.
    const bool timed = wake && !options_.clock;
    if (timed) {
      timeout = Until(*wake, Clock::now());
    }
    if (::ppoll(fds, 3, timed ? &timeout : nullptr, nullptr) < 0) {
      if (errno == EINTR) {
        continue;
      }
      Emit(std::string("ppoll failed: ") + std::strerror(errno));
      return;
    }
    // Stop's write ends the thread without handling anything else that is ready.
    if (fds[0].revents != 0) {
      return;
    }
    if (fds[2].revents & POLLIN) {
      std::uint64_t moves = 0;
      // Reading resets the eventfd's counter, so the next move wakes ppoll again.
      [[maybe_unused]] const auto read = ::read(*clockMoved_, &moves, sizeof moves);
    }
    Clock::time_point now;
    bool mayWrite = true;
    if (options_.clock) {
      const ManualClock::Reading reading = options_.clock->Read();
      now = reading.now;
      // With a manual clock, a pass writes only when the clock has moved since the last pass or
      // the line takes bytes again; a pass woken by incoming bytes alone sends nothing.
      mayWrite = reading.moves != clockMoves || (fds[1].revents & POLLOUT);
      clockMoves = reading.moves;
    } else {
      now = Clock::now();
    }
    if (fds[1].revents & POLLOUT) {
      writeBlocked_ = false;
    }
    // Hang-up and error lead to a read too, so the framer gets whatever is left.
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      ReadLine(now, events);
    }
    framer_.Expire(now, events);
    bool dropLine = false;
    for (const auto& event : events) {
      if (Handle(event, now)) {
        dropLine = true;  // what came after the hang-up went down with the old line
        break;
      }
    }
    events.clear();
    if (dropLine) {
      // Published before the old line goes down: whoever sees the hang-up finds the request that
      // caused it counted.
      PublishProgress(clockMoves);
      try {
        Reopen();
      } catch (const std::exception& error) {
        Emit(std::string("cannot reopen the line: ") + error.what());
        return;
      }
      // Nothing is written in this pass: the new line starts from the next one.
      continue;
    }
    if (mayWrite) {
      WriteDue(now);
    }
  }
}

void SimulatedController::ReadLine(Clock::time_point now, std::vector<FramerEvent>& events) {
  std::uint8_t buffer[512];
  for (;;) {
    // Reads until read gives no bytes or fails other than by EINTR.
    const ssize_t got = ::read(pty_->Master(), buffer, sizeof buffer);
    if (got > 0) {
      bytesReceived_ += static_cast<std::uint64_t>(got);
      // Every chunk of a pass is fed with that pass's single reading of the clock.
      framer_.Feed(std::span(buffer, static_cast<std::size_t>(got)), now, events);
      continue;
    }
    if (got < 0 && errno == EINTR) {
      continue;
    }
    return;  // EAGAIN: drained; EIO cannot last, since the slave is held open
  }
}

bool SimulatedController::Handle(const FramerEvent& event, Clock::time_point now) {
  switch (event.kind) {
    case FramerEvent::Kind::Junk:
      Emit("?? " + Hex(event.bytes) + "  (no frame)");
      return false;
    case FramerEvent::Kind::Malformed:
      Emit("!! " + Hex(event.bytes) + "  malformed: " + event.why);
      return false;
    case FramerEvent::Kind::Request:
      break;
  }
  // Counted even for a request that is lost or hangs up; the count also tags the answer's bursts.
  ++requestsSeen_;
  const Request& request = *event.request;
  bool lost = false;
  {
    std::lock_guard guard(lock_);
    // Only WritePhones requests can be lost.
    lost = request.code == RequestCode::WritePhones && LosePhones(event.bytes);
  }
  if (lost) {
    Emit("   (lost on the line: " + Hex(event.bytes) + ")");
    return false;
  }
  Emit("<- " + Hex(event.bytes) + "  " + std::string(RequestName(request.code)));
  Knobs knobs;
  {
    std::lock_guard guard(lock_);
    // Counts requests not lost since SetKnobs. When the count reaches hangUpAt the knob is spent,
    // and the caller drops the line without an answer: hangUpAt 3 hangs up on the third request.
    if (knobs_.hangUpAt > 0 && ++requestsSinceKnobs_ == knobs_.hangUpAt) {
      knobs_.hangUpAt = 0;
      return true;
    }
    knobs = knobs_;
  }
  if (knobs.silent) {
    Emit("   (silent: no answer)");
    return false;
  }
  Answer(request, knobs, now);
  return false;
}

void SimulatedController::Answer(const Request& request, const Knobs& knobs,
                                 Clock::time_point now) {
  controller::Answer answer;
  {
    std::lock_guard guard(lock_);
    // State() reads the responder from other threads, so it is used only under lock_.
    answer = responder_.Handle(request, knobs.answer);
  }
  if (answer.frames.empty()) {
    Emit("   no answer: " + answer.note);
    return;
  }
  Bytes burst;
  // Garbage replaces the whole answer, every frame of it.
  if (knobs.garbage) {
    burst = kGarbage;
  } else {
    for (const auto& frame : answer.frames) {
      burst.insert(burst.end(), frame.begin(), frame.end());
    }
  }
  // Logged whole, as the frames it is made of.
  for (const auto& frame : knobs.garbage ? std::vector<Bytes>{burst} : answer.frames) {
    Emit("-> " + Hex(frame) + "  " + std::string(ReplyName(frame)));
  }
  // Each burst below has start as its earliest time. The gap then sets it after the burst queued
  // before it: the second half comes splitPause after the first half's end, and the stray byte
  // comes stray after the end of what precedes it.
  const auto start = now + knobs.delay;
  if (knobs.splitPause > std::chrono::milliseconds::zero() && burst.size() >= 2) {
    // A 7-byte burst splits into 3 bytes and 4.
    const auto half = static_cast<std::ptrdiff_t>(burst.size() / 2);
    pacer_.Queue(Bytes(burst.begin(), burst.begin() + half), start, kQuietBetweenAnswers,
                 requestsSeen_);
    pacer_.Queue(Bytes(burst.begin() + half, burst.end()), start, knobs.splitPause, requestsSeen_);
  } else {
    pacer_.Queue(std::move(burst), start, kQuietBetweenAnswers, requestsSeen_);
  }
  auto stray = std::chrono::milliseconds::zero();
  if (request.code == RequestCode::WriteSettings) {
    stray = knobs.strayAfterSettings;
  }
  // Only an answer without garbage whose last frame is Accepted gets this; the longer of the two
  // stray delays wins.
  if (!knobs.garbage && answer.frames.back() == ShortReply(ReplyCode::Accepted)) {
    stray = std::max(stray, knobs.strayAfterAccepted);
  }
  if (stray > std::chrono::milliseconds::zero()) {
    Emit("-> " + Hex(kStray) + "  (stray byte, " + std::to_string(stray.count()) +
         " ms after the answer)");
    pacer_.Queue(kStray, start, stray, requestsSeen_);
  }
}

void SimulatedController::WriteDue(Clock::time_point now) {
  // Writes until nothing is due or the pty stops taking bytes. A partial write consumes only what
  // went out, and the rest is offered again at once.
  while (!writeBlocked_) {
    const auto due = pacer_.Due(now);
    if (due.empty()) {
      return;
    }
    const ssize_t wrote = ::write(pty_->Master(), due.data(), due.size());
    if (wrote > 0) {
      pacer_.Consume(static_cast<std::size_t>(wrote));
      bytesSent_ += static_cast<std::uint64_t>(wrote);
    } else if (wrote < 0 && errno == EINTR) {
      continue;
    } else {
      writeBlocked_ = true;  // the tool is not reading: wait until the line takes bytes again
    }
  }
}

void SimulatedController::Reopen() {
  // The new pair opens before the old one closes, so the new device has another path.
  PtyPair fresh;
  // What was queued or half-read for the old line is dropped with it.
  pacer_.Clear();
  framer_.Reset();
  writeBlocked_ = false;
  pty_ = std::move(fresh);
  {
    std::lock_guard guard(lock_);
    // The responder's conversation ends with the line.
    responder_.EndConversation();
    devicePath_ = pty_->SlavePath();
  }
  Emit("line dropped");
  Publish();
  {
    std::lock_guard guard(lock_);
    ++lineCount_;  // only now: a waiter that sees the count finds the new device published
  }
  changed_.notify_all();
}

}  // namespace controller
