// The real windows of each edition against the simulated controller over a pseudo-terminal, the
// port found as the program finds it (the last listed one): load, write, password, a silent or
// refusing controller, a stray byte and a hang-up. The test owns both clocks: Timer1 ticks only
// when the test calls it, and the controller answers only when the test lets it, so each test
// sets the order of ticks and answers itself. One test per edition runs on the real timers.
#include <functional>
#include <map>

#include "app/Operation.h"
#include "controller/SimulatedController.h"
#include "tests/app/PortFixture.h"
#include "tests/app/SteppedController.h"

namespace {

using app_test::PortWindows;
using classlib_test::PumpUntil;

class DeviceEndToEnd : public PortWindows {
 protected:
  void TearDown() override {
    PortWindows::TearDown();
    controller_.reset();
  }

  // Starts a controller holding State, published as the last listed port, then the windows.
  void StartWith(controller::ControllerState State) {
    controller_ = std::make_unique<app_test::SteppedController>(std::move(State));
    ASSERT_NO_THROW(controller_->Start());
    Start();
    ASSERT_EQ(Detected().Text(), controller::LinkOptions{}.name);
    received_.Watch(*Form().Comm1);
    Form().Comm1->SetOnSendDataEmpty([this](brisko::TObject*) { ++writerNotices_; });
  }
  app_test::SteppedController& Controller() { return *controller_; }

  // Clicks Button as the user would, then switches Timer1 off, so that only Tick() advances the
  // operation. A click that opens the port waits until the new writer takes frames: the writer's
  // first notice (a close drops the notices of the line it closed).
  void Click(classlib::TBitBtn* Button) {
    const bool opens = !app::PortOpened;
    const int notices = writerNotices_;
    Button->Click();
    Form().Timer1->SetEnabled(false);
    if (opens) {
      ASSERT_TRUE(PumpUntil([&] { return writerNotices_ > notices; }))
          << "the writer of the port the click opened never started";
    }
  }
  void Tick() { Form().Timer1Timer(Form().Timer1); }

  // The part of the sequencer's state that tells a tick that sent a frame from one that did not:
  // every step that sends takes a transmission off TriesLeft or packs new numbers and leaves its
  // operation running, except "GET", whose one step sends and ends; no other step that ends an
  // operation sends.
  struct SequencerMark {
    app::TPhase phase;
    std::int32_t triesLeft;
    std::int32_t phonesSent;
  };
  SequencerMark Mark() { return {Form().Phase, Form().TriesLeft, Form().PhonesSent}; }
  static bool SentBetween(const SequencerMark& Before, const SequencerMark& After) {
    if (Before.phase == app::PhaseGetPassword) {
      return true;
    }
    return After.phase != app::PhaseIdle &&
           (After.triesLeft < Before.triesLeft || After.phonesSent > Before.phonesSent);
  }
  // Ticks once; when the tick sent a frame, waits until the controller has seen it (taken it
  // over, or lost it on the line). True when it sent one.
  bool TickAndAwaitFrame() {
    const SequencerMark before = Mark();
    const int seen = Controller().RequestsSeen();
    Tick();
    if (!SentBetween(before, Mark())) {
      return false;
    }
    EXPECT_TRUE(Controller().AwaitRequestsSeen(seen + 1));
    return true;
  }
  // A tick whose frame, if it sent one, the controller answers before the next tick.
  void TickAnswered() {
    TickAndAwaitFrame();
    ASSERT_TRUE(Controller().Deliver(received_));
  }
  // Answered ticks until the status shows Text; fails after MaxTicks.
  void TickUntilStatus(const std::string& Text, int MaxTicks) {
    for (int tick = 0; tick < MaxTicks && Status() != Text; ++tick) {
      ASSERT_NO_FATAL_FAILURE(TickAnswered());
    }
    ASSERT_EQ(Status(), Text) << "after " << MaxTicks << " ticks";
  }
  // Lets the controller answer at once, ticking nothing, until the status shows Text: the load
  // after its first frame, which the controller paces alone.
  void ServeUntilStatus(const std::string& Text) {
    ASSERT_TRUE(Controller().ServeUntil(
        received_, [&] { return Status() == Text; }, 60000))
        << "waiting for \"" << Text << "\", the status shows \"" << Status() << "\"";
  }
  // "Load From Device": its first tick's request, then the controller's pace.
  void Load() {
    Click(Form().BitBtn3);
    ASSERT_TRUE(TickAndAwaitFrame());
    ServeUntilStatus("Receiving completed.");
  }

  std::string Status() { return Form().StatusBar1->Panel(0).Text(); }
  int Requests(const std::string& Name) { return Controller().Requests(Name); }
  std::string Cell(int Slot) { return Form().StringGrid1->Cells(1, Slot); }
  // Runs Seen, then the decoder, for each block of one byte: the controller's stray bytes.
  void WatchNoise(std::function<void()> Seen) {
    brisko::TComm& comm = *Form().Comm1;
    comm.SetOnReceiveData([decode = comm.OnReceiveData(), Seen](
                              brisko::TObject* Sender, const void* Buffer, std::uint16_t Length) {
      if (Length == 1) {
        Seen();
      }
      decode(Sender, Buffer, Length);
    });
  }
  // Numbers in slots 1 to Count, each its own; returns them by slot.
  std::map<std::uint16_t, std::string> FillTable(int Count) {
    std::map<std::uint16_t, std::string> table;
    for (int slot = 1; slot <= Count; ++slot) {
      table[static_cast<std::uint16_t>(slot)] = "0699" + std::to_string(1000 + slot);
      Form().StringGrid1->SetCells(1, slot, table[static_cast<std::uint16_t>(slot)]);
    }
    return table;
  }

  app_test::ReceivedBytes received_;

 private:
  std::unique_ptr<app_test::SteppedController> controller_;
  int writerNotices_ = 0;
};

TEST_P(DeviceEndToEnd, FullLoadPutsEveryNumberInItsRow) {
  const int last = Edition().LastSlot;
  controller::ControllerState state = controller::GeneratedState(static_cast<std::uint16_t>(last));
  state.relayTimeout = 2500;
  state.externalDisconnection = true;
  StartWith(state);
  Click(Form().BitBtn3);
  EXPECT_EQ(Status(), "Communications...");
  ASSERT_TRUE(TickAndAwaitFrame());
  ServeUntilStatus("Receiving completed.");
  for (int slot = 1; slot <= last; ++slot) {
    ASSERT_EQ(Cell(slot), state.phones.at(static_cast<std::uint16_t>(slot))) << "slot " << slot;
  }
  EXPECT_EQ(Form().PhonesReceived, last);
  EXPECT_EQ(Form().PhonesExpected, 0);
  EXPECT_EQ(Form().Edit1->Text(), "2500");
  EXPECT_TRUE(Form().CheckBox1->Checked());
  EXPECT_EQ(Requests("ReadRequest"), 1);
  EXPECT_TRUE(app::PortOpened);
}

// A controller holding more numbers than the edition's table: the load keeps every one that
// fits, and writing the table back leaves the controller holding exactly those.
TEST_P(DeviceEndToEnd, LoadBeyondTheTableKeepsEveryNumberThatFitsAndWritesThemBack) {
  const int last = Edition().LastSlot;
  const int held = last + 100;
  if (held > controller::kLastSlot) {
    GTEST_SKIP() << "the simulated controller holds at most " << controller::kLastSlot;
  }
  const controller::ControllerState state =
      controller::GeneratedState(static_cast<std::uint16_t>(held));
  StartWith(state);
  ASSERT_NO_FATAL_FAILURE(Load());
  for (int slot = 1; slot <= last; ++slot) {
    ASSERT_EQ(Cell(slot), state.phones.at(static_cast<std::uint16_t>(slot))) << "slot " << slot;
  }
  EXPECT_EQ(Form().PhonesReceived, held);

  Click(Form().BitBtn4);
  // The settings, the move to the numbers, five numbers a tick, the tick that sees it complete.
  TickUntilStatus("Write data complete...", last / 5 + 3);
  std::map<std::uint16_t, std::string> expected(
      state.phones.begin(), state.phones.find(static_cast<std::uint16_t>(last + 1)));
  EXPECT_EQ(Controller().State().phones, expected);
}

TEST_P(DeviceEndToEnd, FullWriteLeavesTheControllerHoldingExactlyTheTable) {
  const int last = Edition().LastSlot;
  StartWith(controller::GeneratedState(20));  // replaced by the write
  std::map<std::uint16_t, std::string> table;
  for (int slot : {1, 2, 9, 10, 11, 12, 13, last / 2, last - 1, last}) {
    table[static_cast<std::uint16_t>(slot)] = "+49" + std::to_string(7000 + slot);
  }
  Form().StringGrid1->SetCells(1, 12, "12345678901234567");
  table[12] = "1234567890123";
  for (const auto& [slot, number] : table) {
    if (slot != 12) {
      Form().StringGrid1->SetCells(1, slot, number);
    }
  }
  Form().Edit1->SetText("4321");
  Form().CheckBox1->SetChecked(true);
  Click(Form().BitBtn4);
  TickUntilStatus("Write data complete...", 5);
  const controller::ControllerState held = Controller().State();
  EXPECT_EQ(held.phones, table);
  EXPECT_EQ(held.relayTimeout, 4321);
  EXPECT_TRUE(held.externalDisconnection);
  EXPECT_EQ(Requests("WriteSettings"), 1);
  EXPECT_EQ(Requests("WritePhones"), 2);
}

// Line noise after the settings frame's Accepted, between the tick that moves on to the numbers
// and the next one: the controller has emptied its table, and the write still fills it.
TEST_P(DeviceEndToEnd, StrayByteAfterTheSettingsAnswerStillWritesEveryNumber) {
  const int last = Edition().LastSlot;
  StartWith(controller::GeneratedState(20));
  controller::Knobs knobs;
  knobs.strayAfterSettings = std::chrono::milliseconds(600);
  Controller().SetKnobs(knobs);
  std::map<std::uint16_t, std::string> table;
  for (int slot : {1, 2, 3, 40, 41, last - 1, last}) {
    table[static_cast<std::uint16_t>(slot)] = "0612" + std::to_string(slot);
    Form().StringGrid1->SetCells(1, slot, table[static_cast<std::uint16_t>(slot)]);
  }
  // Seen only when the stray byte came after the move to the numbers and before their first frame.
  bool strayBeforeTheFirstFrame = false;
  WatchNoise([&] {
    strayBeforeTheFirstFrame |=
        Form().Phase == app::PhaseWritePhones && Form().TriesLeft == app::kTransmissionsPerFrame;
  });
  Click(Form().BitBtn4);
  ASSERT_TRUE(TickAndAwaitFrame());
  ASSERT_TRUE(Controller().DeliverNext(received_));  // the settings frame's Accepted
  Tick();
  ASSERT_EQ(Status(), "Write telephone numbers...");
  ASSERT_TRUE(Controller().DeliverNext(received_));  // the stray byte
  TickUntilStatus("Write data complete...", 4);
  EXPECT_TRUE(strayBeforeTheFirstFrame) << "the stray byte missed its moment";
  EXPECT_EQ(Controller().State().phones, table);
  EXPECT_EQ(Requests("WritePhones"), 2);
}

// A controller that answers each frame after the next tick, whose line loses the first
// transmission of the third phone frame: the late answers to the frames before it never pass for
// its own, and the write ends with every number on the controller.
TEST_P(DeviceEndToEnd, LateControllerWhoseLineLosesAPhoneFrameStillGetsEveryNumber) {
  StartWith(controller::GeneratedState(20));
  controller::Knobs knobs;
  knobs.losePhonesFrame = 3;
  Controller().SetKnobs(knobs);
  const std::map<std::uint16_t, std::string> table = FillTable(23);
  Click(Form().BitBtn4);
  for (int tick = 0; tick < 40 && Form().Phase != app::PhaseIdle; ++tick) {
    const int seenBefore = Controller().RequestsSeen();
    TickAndAwaitFrame();
    ASSERT_TRUE(Controller().Deliver(received_, seenBefore));  // answers to earlier ticks alone
  }
  EXPECT_EQ(Status(), "Write data complete...");
  EXPECT_EQ(Controller().State().phones, table);
}

// Line noise after every Accepted changes no outcome: the write goes at one tick a frame, and
// "SET" succeeds at its first transmission.
TEST_P(DeviceEndToEnd, NoiseAfterEveryAcceptedChangesNoOutcome) {
  StartWith(controller::GeneratedState(20));
  controller::Knobs knobs;
  knobs.strayAfterAccepted = std::chrono::milliseconds(200);
  Controller().SetKnobs(knobs);
  int noise = 0;
  WatchNoise([&] { ++noise; });
  const std::map<std::uint16_t, std::string> table = FillTable(12);
  Click(Form().BitBtn4);
  TickUntilStatus("Write data complete...", 6);
  EXPECT_EQ(Controller().State().phones, table);
  EXPECT_EQ(Requests("WriteSettings"), 1);
  EXPECT_EQ(Requests("WritePhones"), 3);

  Form().Edit2->SetText("9753");
  Click(Form().BitBtn7);
  TickUntilStatus("Set Psaaword Suecced!", 2);
  EXPECT_EQ(Controller().State().password, "9753");
  EXPECT_EQ(Requests("SetPassword"), 1);
  EXPECT_GE(noise, 4);  // after the Accepted of the settings and of each phone frame
}

// A controller that takes the settings frame (emptying its table) and refuses the numbers: the
// user is told the write failed, as soon as an unanswered frame would have told: within four ticks
// of Timer1, two seconds.
TEST_P(DeviceEndToEnd, RefusedPhoneFramesEndInTheFailureTextWithinTwoSeconds) {
  StartWith(controller::GeneratedState(20));
  controller::Knobs knobs;
  knobs.answer.refusePhones = true;
  Controller().SetKnobs(knobs);
  for (int slot = 1; slot <= 7; ++slot) {
    Form().StringGrid1->SetCells(1, slot, "555" + std::to_string(slot));
  }
  Click(Form().BitBtn4);
  TickUntilStatus("Write data:5", 3);
  TickUntilStatus("Write data failed, please try again...", 4);
  EXPECT_EQ(Form().Phase, app::PhaseIdle);
  EXPECT_EQ(Requests("WritePhones"), 1);
  EXPECT_TRUE(Controller().State().phones.empty());
}

TEST_P(DeviceEndToEnd, GetAndSetThePassword) {
  controller::ControllerState state;
  state.password = "2468";
  StartWith(state);
  Click(Form().BitBtn8);
  TickAnswered();
  EXPECT_EQ(Status(), "Password Receiving completed.");
  EXPECT_EQ(Form().Edit2->Text(), "2468");

  Form().Edit2->SetText("1357");
  Click(Form().BitBtn7);
  TickUntilStatus("Set Psaaword Suecced!", 2);
  EXPECT_EQ(Controller().State().password, "1357");
  EXPECT_EQ(Requests("SetPassword"), 1);
}

// A controller whose PasswordReply has no zero byte before its end byte: GET then SET gives it
// back exactly the password it held.
TEST_P(DeviceEndToEnd, GetThenSetKeepsAPasswordRepliedWithoutAZeroByte) {
  controller::ControllerState state;
  state.password = "432";
  StartWith(state);
  controller::Knobs knobs;
  knobs.answer.passwordZeroByte = false;
  Controller().SetKnobs(knobs);
  Click(Form().BitBtn8);
  TickAnswered();
  EXPECT_EQ(Status(), "Password Receiving completed.");
  EXPECT_EQ(Form().Edit2->Text(), "432");
  Click(Form().BitBtn7);
  TickUntilStatus("Set Psaaword Suecced!", 2);
  EXPECT_EQ(Controller().State().password, "432");
}

TEST_P(DeviceEndToEnd, SilentControllerGetsThreeTransmissionsOfEachFrame) {
  StartWith({});
  controller::Knobs knobs;
  knobs.silent = true;
  Controller().SetKnobs(knobs);
  Click(Form().BitBtn3);
  TickUntilStatus("Connection failure,Please try again.", 4);
  EXPECT_EQ(Requests("ReadRequest"), 3);

  Click(Form().BitBtn4);
  TickAnswered();
  EXPECT_EQ(Status(), "Write parameters...");
  TickUntilStatus("Write data failed, please try again...", 3);
  EXPECT_EQ(Requests("WriteSettings"), 3);
}

// The line drops in the middle of a load: the numbers so far stay, and the next command reopens
// the port, which the controller has published afresh under the same name.
TEST_P(DeviceEndToEnd, HangUpDuringALoadReportsSerialErrorAndTheNextCommandReopens) {
  controller::ControllerState state = controller::GeneratedState(100);
  state.password = "8642";
  StartWith(state);
  controller::Knobs knobs;
  knobs.hangUpAt = 4;  // ReadRequest, two ReadAcks answered, the third drops the line
  Controller().SetKnobs(knobs);
  Click(Form().BitBtn3);
  ASSERT_TRUE(TickAndAwaitFrame());
  ServeUntilStatus("Serial error.");
  EXPECT_FALSE(app::PortOpened);
  EXPECT_EQ(Cell(30), state.phones.at(30));
  EXPECT_EQ(Cell(31), "");
  ASSERT_TRUE(Controller().Simulated().WaitForLineCount(2, std::chrono::seconds(10)));

  Click(Form().BitBtn8);
  EXPECT_TRUE(app::PortOpened);
  TickAnswered();
  EXPECT_EQ(Status(), "Password Receiving completed.");
  EXPECT_EQ(Form().Edit2->Text(), "8642");
}

INSTANTIATE_TEST_SUITE_P(Editions, DeviceEndToEnd, testing::Values(&app::Tavkel14, &app::Tavkel13),
                         app_test::EditionName);

// The real timers against the controller on the machine's own clock, as the program runs: only
// what holds at any speed is asserted, the outcome and what the controller holds. The bounds only
// catch a hang.
class RealTimers : public PortWindows {
 protected:
  void TearDown() override {
    PortWindows::TearDown();
    controller_.reset();
  }
  std::unique_ptr<controller::SimulatedController> controller_;
};

TEST_P(RealTimers, WriteAndPasswordEndAsTheControllerAnswers) {
  controller_ = std::make_unique<controller::SimulatedController>(controller::GeneratedState(20),
                                                                  controller::LinkOptions{});
  ASSERT_NO_THROW(controller_->Start());
  Start();
  std::map<std::uint16_t, std::string> table;
  for (int slot : {1, 2, 3, 4, 5, 6, 40, Edition().LastSlot}) {
    table[static_cast<std::uint16_t>(slot)] = "0731" + std::to_string(slot);
    Form().StringGrid1->SetCells(1, slot, table[static_cast<std::uint16_t>(slot)]);
  }
  const auto status = [&] { return Form().StatusBar1->Panel(0).Text(); };
  Form().BitBtn4->Click();
  ASSERT_TRUE(PumpUntil([&] { return Form().Phase == app::PhaseIdle; }, 60000)) << status();
  EXPECT_EQ(status(), "Write data complete...");
  EXPECT_EQ(controller_->State().phones, table);

  Form().Edit2->SetText("8080");
  Form().BitBtn7->Click();
  ASSERT_TRUE(PumpUntil([&] { return Form().Phase == app::PhaseIdle; }, 60000)) << status();
  EXPECT_EQ(status(), "Set Psaaword Suecced!");
  EXPECT_EQ(controller_->State().password, "8080");
}

INSTANTIATE_TEST_SUITE_P(Editions, RealTimers, testing::Values(&app::Tavkel14, &app::Tavkel13),
                         app_test::EditionName);

}  // namespace
