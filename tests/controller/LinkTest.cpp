// The simulated controller over a real pseudo-terminal, driven with raw frames. The controller
// keeps its line by a clock the test moves: once it has caught up with a move, what it reports
// sent is exactly what fell due by that virtual instant, and the test reads exactly that many
// bytes from the pty. Timing is judged in virtual time and the pty shows what arrives and in what
// order, whatever the machine's speed. One case keeps the steady clock, where only lower bounds
// are honest.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>

#include "FrameSupport.h"
#include "LineSupport.h"
#include "controller/ManualClock.h"
#include "controller/SimulatedController.h"
#include "platform/Root.h"

namespace {

using namespace std::chrono_literals;
using controller::Bytes;
using controller::Clock;
using testline::TestLine;
using Progress = controller::SimulatedController::Progress;

using namespace frames;

const Bytes kWriteSettings = WriteSettings(2500, true);

constexpr const char* kName = "COM7";

// Bounds a wait for the controller or the pty, which takes milliseconds: it only catches a hang.
constexpr auto kBound = 10s;
// Far more virtual time than any answer, half or stray byte here waits after its request (300 ms
// of delay, 110 ms of quiet after the previous answer, 244 byte times at most).
constexpr auto kLongAfter = 10s;
// 10 bits a byte (start, 8 data, stop) at 9600 baud: 1.04 ms.
constexpr auto kByteTime = std::chrono::nanoseconds(10'000'000'000LL / 9600);

class Link : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.Path().empty());
    ::setenv("TAVKEL_ROOT", root_.Path().c_str(), 1);
  }

  void TearDown() override {
    simulated_.reset();
    EXPECT_FALSE(platform::LookupDevice(kName)) << "name left in the device map";
    ::unsetenv("TAVKEL_ROOT");
  }

  enum class Time { Manual, Steady };

  void Start(controller::ControllerState state, int baud = 9600, Time time = Time::Manual) {
    controller::LinkOptions options;
    options.name = kName;
    options.baud = baud;
    if (time == Time::Manual) {
      clock_ = std::make_shared<controller::ManualClock>();
      options.clock = clock_;
    }
    simulated_ = std::make_unique<controller::SimulatedController>(
        std::move(state), options, [this](const std::string& line) {
          std::lock_guard guard(logLock_);
          log_.push_back(line);
        });
    simulated_->SetOnProgress([this, simulated = simulated_.get()] {
      std::lock_guard guard(logLock_);
      published_.push_back(simulated->CurrentProgress().bytesSent);
    });
    simulated_->Start();
  }

  // Opens the device the way the tool finds it: by its name in the device map.
  std::unique_ptr<TestLine> Open() {
    const auto path = platform::LookupDevice(kName);
    EXPECT_TRUE(path.has_value());
    auto line = std::make_unique<TestLine>(path.value_or(""));
    EXPECT_TRUE(line->IsOpen());
    return line;
  }

  void SetKnobs(auto&& change) {
    controller::Knobs knobs;
    change(knobs);
    simulated_->SetKnobs(knobs);
  }

  std::size_t LogLinesWith(const std::string& text) {
    std::lock_guard guard(logLock_);
    return std::count_if(log_.begin(), log_.end(),
                         [&](const std::string& line) { return line.find(text) != line.npos; });
  }

  // The bytesSent of each progress the controller has published so far.
  std::vector<std::uint64_t> Published() {
    std::lock_guard guard(logLock_);
    return published_;
  }

  Progress Current() const { return simulated_->CurrentProgress(); }

  // Sends bytes and waits until the controller has read them all, and so has taken the request
  // they complete, if any. The virtual instant it took them at.
  Clock::time_point Deliver(TestLine& line, const Bytes& bytes) {
    const std::uint64_t received = Current().bytesReceived + bytes.size();
    line.Send(bytes);
    EXPECT_TRUE(simulated_->WaitFor(
        [&](const Progress& progress) { return progress.bytesReceived >= received; }, kBound))
        << "the controller did not read what was sent";
    return clock_->Now();
  }

  // Moves the clock to `to`, waits until the controller has sent all that fell due by then, and
  // reads exactly the bytes it sent meanwhile.
  Bytes RunTo(TestLine& line, Clock::time_point to) {
    const std::uint64_t before = Current().bytesSent;
    EXPECT_TRUE(simulated_->MoveClockTo(to, kBound))
        << "the controller did not catch up with the clock";
    const std::uint64_t sent = Current().bytesSent - before;
    Bytes bytes = line.Read(sent, kBound);
    EXPECT_EQ(bytes.size(), sent) << "the line did not deliver what the controller sent";
    EXPECT_FALSE(line.HasInput()) << "the line delivered bytes the controller did not send";
    return bytes;
  }

  // Far past any due time: what the controller sends from now on, unasked.
  Bytes RunLong(TestLine& line) { return RunTo(line, clock_->Now() + kLongAfter); }

  // The rest of the burst going out: the clock moves to when its last byte falls due.
  Bytes RestOfBurst(TestLine& line) {
    const auto end = Current().burstEnd;
    if (!end) {
      ADD_FAILURE() << "no burst waits to be sent";
      return {};
    }
    return RunTo(line, *end);
  }

  // Sends request and lets out the burst that answers it.
  Bytes Exchange(TestLine& line, const Bytes& request) {
    const int seen = Current().requestsSeen;
    Deliver(line, request);
    const Progress progress = Current();
    EXPECT_EQ(progress.requestsSeen, seen + 1) << "the request was not taken";
    if (progress.burstAnswers != progress.requestsSeen) {
      ADD_FAILURE() << "no answer to the request waits to be sent";
      return {};
    }
    return RestOfBurst(line);
  }

  TempDir root_;
  std::shared_ptr<controller::ManualClock> clock_;
  std::unique_ptr<controller::SimulatedController> simulated_;
  std::mutex logLock_;  // guards log_ and published_
  std::vector<std::string> log_;
  std::vector<std::uint64_t> published_;
};

// The first byte is due the instant the request is taken: the clock's first move after it lets
// the byte out, and the rest follow in the same burst.
TEST_F(Link, AnswersEachRequestAsOneBurstAtOnce) {
  controller::ControllerState state = controller::GeneratedState(3);
  state.password = "1234";
  Start(state);
  auto line = Open();
  const struct {
    const char* name;
    Bytes request;
    Bytes reply;
  } steps[] = {
      {"probe", kProbe, kAccepted},
      {"password", kGetPassword, {0xAA, 0x12, '1', '2', '3', '4', 0x00, 0xEE}},
      {"set password", {0xAA, 0x13, '9', '8', 0x00, 0x00, 0xEE}, kAccepted},
      {"password again", kGetPassword, {0xAA, 0x12, '9', '8', 0x00, 0xEE}},
      {"settings", kWriteSettings, kAccepted},
      {"phones 1", WritePhones({{2, "555"}, {4, "1234567890123"}, {9, "7"}, {10, "8"}, {11, "9"}}),
       kAccepted},
      {"phones 2", WritePhones({{1000, " "}}), kAccepted},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    const auto taken = Deliver(*line, step.request);
    Bytes reply = RunTo(*line, taken + 1ns);
    EXPECT_EQ(reply.size(), 1u) << "the answer does not start the instant the request is taken";
    const Bytes rest = RestOfBurst(*line);
    reply.insert(reply.end(), rest.begin(), rest.end());
    EXPECT_EQ(reply, step.reply);
    EXPECT_EQ(Current().burstEnd, std::nullopt) << "the answer has more than one burst";
    // Also lets the quiet between answers pass, which would hold the next answer back.
    EXPECT_TRUE(RunLong(*line).empty()) << "something after the answer";
  }
  const auto held = simulated_->State();
  const std::map<std::uint16_t, std::string> phones = {
      {2, "555"}, {4, "1234567890123"}, {9, "7"}, {10, "8"}, {11, "9"}, {1000, " "}};
  EXPECT_EQ(held.phones, phones);  // the write started afresh: slots 1 and 3 are gone
  EXPECT_EQ(held.relayTimeout, 2500);
  EXPECT_TRUE(held.externalDisconnection);
  EXPECT_EQ(held.password, "98");
  EXPECT_GE(LogLinesWith("<- AA 11 00 EE"), 1u);
  EXPECT_GE(LogLinesWith("-> AA 20 00 EE"), 1u);
}

// While the clock stands still nothing leaves, however often the line wakes the controller, even
// an answer due at once; a move to the end of a burst lets the whole burst out in one pass.
TEST_F(Link, NothingLeavesWhileTheClockStandsStillAndAMoveToABurstsEndSendsItWhole) {
  Start(controller::GeneratedState(15));
  auto line = Open();
  const struct {
    const char* name;
    Bytes request;
    std::size_t replySize;
  } steps[] = {{"settings", kReadRequest, 13}, {"first phones", kReadAck, 244}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    const std::uint64_t sentBefore = Current().bytesSent;
    Deliver(*line, step.request);
    ASSERT_TRUE(Current().burstEnd.has_value());
    Deliver(*line, {0x01});  // a stray byte: the line wakes the controller again
    EXPECT_EQ(Current().bytesSent, sentBefore);
    EXPECT_FALSE(line->HasInput());
    const std::size_t passesBefore = Published().size();
    EXPECT_EQ(RestOfBurst(*line).size(), step.replySize);
    const auto published = Published();
    for (std::size_t pass = passesBefore; pass < published.size(); ++pass) {
      EXPECT_TRUE(published[pass] == sentBefore || published[pass] == sentBefore + step.replySize)
          << "a pass sent a part of the burst: " << published[pass] - sentBefore << " bytes";
    }
  }
}

TEST_F(Link, FullLoadOfAThousandNumbers) {
  controller::ControllerState state = controller::GeneratedState(1000);
  state.phones[1000] = "1234567890123";
  state.relayTimeout = 59999;
  Start(state, 115200);
  auto line = Open();
  ASSERT_EQ(Exchange(*line, kReadRequest),
            (Bytes{0xAA, 0x22, 0x09, 0x03, 0xE8, 0xEA, 0x5F, 0x00, 0, 0, 0, 0, 0xEE}));
  std::map<std::uint16_t, std::string> loaded;
  int frames = 0;
  for (;;) {
    const Bytes reply = Exchange(*line, kReadAck);
    ASSERT_GE(reply.size(), 4u) << "no answer after frame " << frames;
    if (reply == kEndOfData) {
      break;
    }
    ASSERT_EQ(reply[1], 0x23);
    ASSERT_EQ(reply.size(), reply[2] + 4u);
    ASSERT_LE(reply[2] / 16, 15);
    for (std::size_t at = 3; at + 16 < reply.size(); at += 16) {
      const auto text = reinterpret_cast<const char*>(&reply[at + 2]);
      loaded[static_cast<std::uint16_t>(reply[at] << 8 | reply[at + 1])] = std::string(text);
      EXPECT_EQ(reply[at + 15], 0x00);
    }
    ASSERT_LT(++frames, 100) << "the load does not end";
  }
  EXPECT_EQ(frames, 67);  // 66 of 15 and one of 10
  EXPECT_EQ(loaded, state.phones);
  EXPECT_TRUE(RunLong(*line).empty()) << "something after EndOfData";
}

// Stepped 1 ms at a time, each byte is seen at the first step after it fell due.
TEST_F(Link, LongestReplyKeepsTheByteTimingOfNineThousandSixHundredBaud) {
  Start(controller::GeneratedState(15));
  auto line = Open();
  ASSERT_EQ(Exchange(*line, kReadRequest).size(), 13u);
  ASSERT_EQ(RunLong(*line), Bytes{});  // the quiet between answers is over
  const auto taken = Deliver(*line, kReadAck);
  Bytes reply;
  std::vector<Clock::duration> outBy;  // for each byte, the step after taken that it was out by
  for (auto step = 1ms; step <= 300ms; step += 1ms) {
    const Bytes out = RunTo(*line, taken + step);
    reply.insert(reply.end(), out.begin(), out.end());
    outBy.insert(outBy.end(), out.size(), step);
  }
  ASSERT_EQ(reply.size(), 244u);
  EXPECT_EQ(reply[1], 0x23);
  EXPECT_EQ(reply.back(), 0xEE);
  EXPECT_EQ(outBy.front(), 1ms) << "the first byte is due when the request is taken";
  EXPECT_EQ(outBy.back(), 254ms) << "the last byte is due 243 byte times (253.1 ms) later";
  Clock::duration widestGap{};
  for (std::size_t i = 1; i < outBy.size(); ++i) {
    widestGap = std::max(widestGap, outBy[i] - outBy[i - 1]);
  }
  EXPECT_LE(widestGap, 2ms);  // bytes 1.04 ms apart, seen in steps of 1 ms
  EXPECT_TRUE(RunLong(*line).empty()) << "something after the reply";
}

// On the machine's clock the scheduler may only hold bytes back: none may come before its time,
// 1.04 ms a byte from the moment the request was sent.
TEST_F(Link, OnTheSteadyClockNoByteOfTheLongestReplyComesEarly) {
  Start(controller::GeneratedState(15), 9600, Time::Steady);
  auto line = Open();
  line->Send(kReadRequest);
  ASSERT_EQ(line->Read(13, kBound).size(), 13u);
  const auto sent = Clock::now();  // taken before the request goes
  line->Send(kReadAck);
  std::size_t received = 0;
  while (received < 244) {
    const Bytes some = line->ReadSome(kBound);
    const auto readBy = Clock::now();
    ASSERT_FALSE(some.empty()) << "the reply stopped after " << received << " bytes";
    received += some.size();
    EXPECT_LE(received - 1, static_cast<std::size_t>((readBy - sent) / kByteTime))
        << "byte " << received - 1 << " came " << (readBy - sent) / 1us << " us after the request";
  }
  EXPECT_EQ(received, 244u);
}

TEST_F(Link, MalformedRequestsAreLoggedAndGetNoAnswer) {
  Start(controller::ControllerState{});
  auto line = Open();
  const Bytes bad[] = {{0xAA, 0x77, 0x00, 0xEE},
                       {0xAA, 0x11, 0x00, 0xEF},
                       {0x01, 0x02, 0x03},
                       WritePhones({{0, "1"}}),
                       {0xAA, 0x02, 0x09, 0x00}};
  for (const auto& frame : bad) {
    SCOPED_TRACE(controller::Hex(frame));
    Deliver(*line, frame);
    EXPECT_EQ(RunLong(*line), Bytes{});
  }
  EXPECT_EQ(Exchange(*line, kProbe), kAccepted);
  EXPECT_EQ(LogLinesWith("!!"), 4u);
  EXPECT_EQ(LogLinesWith("?? 01 02 03"), 1u);
}

TEST_F(Link, DelayKnobHoldsTheAnswerBack) {
  Start(controller::ControllerState{});
  SetKnobs([](controller::Knobs& k) { k.delay = 300ms; });
  auto line = Open();
  const auto taken = Deliver(*line, kProbe);
  EXPECT_EQ(RunTo(*line, taken + 300ms - 1ns), Bytes{}) << "a byte before the delay passed";
  Bytes reply = RunTo(*line, taken + 300ms);
  EXPECT_EQ(reply.size(), 1u) << "the answer does not start once the delay has passed";
  const Bytes rest = RestOfBurst(*line);
  reply.insert(reply.end(), rest.begin(), rest.end());
  EXPECT_EQ(reply, kAccepted);
}

TEST_F(Link, SilentKnobAnswersNothingUntilLifted) {
  Start(controller::ControllerState{});
  SetKnobs([](controller::Knobs& k) { k.silent = true; });
  auto line = Open();
  Deliver(*line, kProbe);
  EXPECT_EQ(Current().requestsSeen, 1);
  EXPECT_EQ(RunLong(*line), Bytes{});
  SetKnobs([](controller::Knobs&) {});
  EXPECT_EQ(Exchange(*line, kProbe), kAccepted);
}

TEST_F(Link, RefuseKnobRefusesAndTakesNothingOver) {
  const auto before = controller::GeneratedState(5);
  Start(before);
  SetKnobs([](controller::Knobs& k) { k.answer.refuse = true; });
  auto line = Open();
  EXPECT_EQ(Exchange(*line, kWriteSettings), kRefused);
  EXPECT_EQ(Exchange(*line, kProbe), kRefused);
  EXPECT_EQ(simulated_->State(), before);
}

// Each knob sends a second block after a pause far longer than the tool's read interval: the
// second half of the answer, or a stray byte that follows the answer to WriteSettings, or every
// Accepted, alone. The pause runs from when the first block's last byte has left the line.
TEST_F(Link, SplitAndStrayKnobsSendASecondBlockAfterTheirPause) {
  Start(controller::ControllerState{});
  auto line = Open();
  const struct {
    const char* name;
    void (*knob)(controller::Knobs&);
    Bytes request;
    Bytes first;
    Bytes second;
  } cases[] = {
      {"stray after Accepted",
       [](controller::Knobs& k) { k.strayAfterAccepted = 250ms; },
       kProbe,
       kAccepted,
       {0xFF}},
      {"split",
       [](controller::Knobs& k) { k.splitPause = 250ms; },
       kWriteSettings,
       {0xAA, 0x20},
       {0x00, 0xEE}},
      {"stray",
       [](controller::Knobs& k) { k.strayAfterSettings = 250ms; },
       kWriteSettings,
       kAccepted,
       {0xFF}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetKnobs(c.knob);
    const auto taken = Deliver(*line, c.request);
    const auto secondDue = taken + kByteTime * static_cast<long>(c.first.size()) + 250ms;
    EXPECT_EQ(RunTo(*line, secondDue - 1us), c.first);
    Bytes second = RunTo(*line, secondDue + 1us);
    EXPECT_EQ(second.size(), 1u) << "the second block does not start once its pause has passed";
    const Bytes rest = RunLong(*line);
    second.insert(second.end(), rest.begin(), rest.end());
    EXPECT_EQ(second, c.second);
  }
  EXPECT_EQ(Exchange(*line, kProbe), kAccepted);
  // The last knob set sends its stray byte after answers to WriteSettings alone.
  EXPECT_EQ(RunLong(*line), Bytes{}) << "a stray byte after a Probe's answer";
}

// The lost frame is told by its bytes: a resend is the same frame, the next numbers another.
TEST_F(Link, LoseKnobLosesTheFirstTransmissionsOfOnePhoneFrame) {
  const Bytes first = WritePhones({{1, "111"}});
  const Bytes second = WritePhones({{2, "222"}});
  const struct {
    int times;
    std::vector<bool> answered;  // first, first again, first a third time, second
  } cases[] = {{1, {false, true, true, true}}, {0, {false, false, false, true}}};
  Start(controller::ControllerState{});
  auto line = Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.times);
    SetKnobs([&](controller::Knobs& k) {
      k.losePhonesFrame = 1;
      k.loseTimes = c.times;
    });
    const Bytes sent[] = {first, first, first, second};
    for (std::size_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      const int seen = Current().requestsSeen;
      Deliver(*line, sent[i]);
      EXPECT_EQ(Current().requestsSeen, seen + 1);
      EXPECT_EQ(RunLong(*line), c.answered[i] ? kAccepted : Bytes{});
    }
  }
  EXPECT_EQ(LogLinesWith("lost on the line"), 4u);
  EXPECT_EQ(simulated_->State().phones.size(), 2u);
}

TEST_F(Link, MergeKnobSendsSettingsAndFirstPhonesAsOneBurst) {
  Start(controller::GeneratedState(20));
  SetKnobs([](controller::Knobs& k) { k.answer.mergeFirstPhones = true; });
  auto line = Open();
  const Bytes merged = Exchange(*line, kReadRequest);
  ASSERT_EQ(merged.size(), 13u + 244u);
  EXPECT_EQ(merged[1], 0x22);
  EXPECT_EQ(merged[12], 0xEE);
  EXPECT_EQ(merged[14], 0x23);
  EXPECT_EQ(Current().burstEnd, std::nullopt) << "another burst follows";
  const Bytes next = Exchange(*line, kReadAck);
  ASSERT_EQ(next.size(), 5u * 16 + 4);
  EXPECT_EQ(next[3] << 8 | next[4], 16);  // slots 1 to 15 came with the settings
  EXPECT_EQ(Exchange(*line, kReadAck), kEndOfData);
}

TEST_F(Link, GarbageKnobSendsABurstThatFormsNoFrame) {
  Start(controller::ControllerState{});
  SetKnobs([](controller::Knobs& k) { k.garbage = true; });
  auto line = Open();
  const Bytes reply = Exchange(*line, kProbe);
  ASSERT_FALSE(reply.empty());
  EXPECT_NE(reply.back(), 0xEE);
}

TEST_F(Link, HangUpKnobDropsTheLineAndPublishesAFreshOne) {
  Start(controller::ControllerState{});
  SetKnobs([](controller::Knobs& k) { k.hangUpAt = 2; });
  const std::string before = simulated_->DevicePath();
  auto line = Open();
  EXPECT_EQ(Exchange(*line, kProbe), kAccepted);
  Deliver(*line, kProbe);  // its progress is published once the fresh line is
  EXPECT_EQ(Current().requestsSeen, 2);
  EXPECT_EQ(Current().bytesSent, kAccepted.size());
  EXPECT_TRUE(line->WaitForHangUp(kBound));
  ASSERT_TRUE(simulated_->WaitForLineCount(2, kBound));
  const std::string after = simulated_->DevicePath();
  EXPECT_NE(after, before);
  EXPECT_EQ(platform::LookupDevice(kName), after);
  auto fresh = Open();
  EXPECT_EQ(Exchange(*fresh, kProbe), kAccepted);  // the knob fires once
  EXPECT_EQ(Exchange(*fresh, kProbe), kAccepted);
}

}  // namespace
