// The port search beside the device commands: which commands a running search holds back, and
// what a command finds after a search found the controller.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PortSearchFixture.h"

namespace {

using app_test::PortSearchWindows;
using app_test::PumpUntil;

class SearchAndCommands : public PortSearchWindows {};

// "GET" and "SET" reopen the detected-port list's selected entry; after the search's refresh none
// is selected, so their open fails, and the search goes on with the next candidate.
TEST_P(SearchAndCommands, LoadAndWriteAreRefusedSilentlyDuringASearchWhileGetAndSetAreNot) {
  AddSilentPort("COM3");
  AddController("COM12");
  app::TForm1& form = Form();
  Click();
  while (form.SearchState != app::SearchProbe) {
    ASSERT_LT(trace_.size(), 2u) << "COM3 was never opened";
    ASSERT_NO_FATAL_FAILURE(Step());
  }

  form.BitBtn3->Click();
  form.BitBtn4->Click();
  EXPECT_TRUE(dialogs_.Boxes.empty());
  EXPECT_EQ(form.Phase, app::PhaseIdle);
  EXPECT_FALSE(form.Timer1->Enabled());

  form.BitBtn8->Click();
  form.BitBtn7->Click();
  ASSERT_EQ(dialogs_.Boxes.size(), 2u) << "GET and SET did not both try to open the port";
  for (const auto& box : dialogs_.Boxes) {
    EXPECT_EQ(box.Text, "Can not open ");
    EXPECT_EQ(box.Caption, "Message");
  }
  EXPECT_NE(form.SearchState, app::SearchIdle) << "a command ended the search";

  FinishSearch();
  EXPECT_EQ(trace_.back(), "idle Connect success(COM12) [" + LongPrefix() + "COM12]");
}

TEST_P(SearchAndCommands, ACommandAfterASuccessfulSearchUsesTheFoundPortWithoutReopening) {
  controller::ControllerState state;
  state.password = "4321";
  app_test::SteppedController& simulated = AddController("COM12", {}, state);
  RunSearch();
  ASSERT_EQ(trace_.back(), "idle Connect success(COM12) [" + LongPrefix() + "COM12]");
  app::TForm1& form = Form();
  const HANDLE found = form.Comm1->PortHandle();

  const int seen = simulated.RequestsSeen();
  form.BitBtn8->Click();
  // Checked before the tick: the writer of a port opened anew might not take the request yet.
  ASSERT_EQ(form.Comm1->PortHandle(), found);
  // A reopen would have opened the listed name verbatim, without the search's prefix.
  EXPECT_EQ(form.Comm1->CommName(), LongPrefix() + "COM12");
  OperationTick();
  ASSERT_TRUE(simulated.AwaitRequestsSeen(seen + 1));
  ASSERT_TRUE(simulated.Deliver(window_));
  EXPECT_EQ(form.Edit2->Text(), "4321")
      << "GET did not read the password; status: " << form.StatusBar1->Panel(0).Text();
  EXPECT_TRUE(dialogs_.Boxes.empty());
}

// A search clicked during a write drops the write, as a command would: from the click on, no
// frame of the write goes out, so none can reach a candidate or pass the probe's Accepted off as
// its own, and the status never says the write completed. Timer1 goes on ticking before every
// tick of the search and after it.
TEST_P(SearchAndCommands, ASearchStartedDuringAWriteDropsIt) {
  app_test::SteppedController& simulated =
      AddController("COM12", {}, controller::GeneratedState(0));
  const auto writeRequests = [&] {
    return simulated.Requests("WriteSettings") + simulated.Requests("WritePhones");
  };
  RunSearch();
  app::TForm1& form = Form();
  for (int slot = 1; slot <= 60; ++slot) {
    form.StringGrid1->SetCells(1, slot, "0177" + std::to_string(slot));
  }
  form.BitBtn4->Click();
  // Settings, the turn to the phones, then three of the twelve phone frames, each answered.
  for (int tick = 0; tick < 5; ++tick) {
    const int seen = simulated.RequestsSeen();
    OperationTick();
    if (tick != 1) {
      ASSERT_TRUE(simulated.AwaitRequestsSeen(seen + 1)) << "tick " << tick;
    }
    ASSERT_TRUE(simulated.Deliver(window_)) << "tick " << tick;
  }
  ASSERT_EQ(form.StatusBar1->Panel(0).Text(), "Write data:15");
  ASSERT_EQ(simulated.Requests("WritePhones"), 3);
  const auto writtenBeforeTheClick = writeRequests();

  BeforeTick = [this] { OperationTick(); };
  RunSearch();
  EXPECT_EQ(trace_.back(), "idle Connect success(COM12) [" + LongPrefix() + "COM12]");
  BeforeTick = nullptr;
  for (int tick = 0; tick < 3; ++tick) {
    OperationTick();
  }
  EXPECT_NE(form.StatusBar1->Panel(0).Text(), "Write data complete...");
  EXPECT_EQ(form.Phase, app::PhaseIdle);

  // Whatever those ticks sent reaches the controller before the password request behind it.
  form.BitBtn8->Click();
  OperationTick();
  ASSERT_TRUE(PumpUntil([&] { return simulated.Requests("GetPassword") == 1; },
                        app_test::SteppedController::kBoundMs));
  EXPECT_EQ(writeRequests(), writtenBeforeTheClick);
}

// Answers every probe that reaches Line with Accepted, and nothing else.
void AnswerProbesOnly(app_test::HeldLine& Line) {
  Line.OnReceived([&Line, answered = std::size_t{0}]() mutable {
    for (; answered < Line.Probes(); ++answered) {
      Line.Send(std::string("\xAA\x20\x00\xEE", 4));
    }
  });
}

// "SET" clicked as a search starts goes to the port still open and then to the candidate, which
// answer nothing but the probe: the probe's Accepted, arriving while the SET's frames are owed an
// answer, must not pass for the SET's. Timer1 ticks at the start of each search tick, so the
// frames go out at the same steps of the search in every run.
TEST_P(SearchAndCommands, ASetDuringASearchIsNotAcknowledgedByTheProbesAnswer) {
  AnswerProbesOnly(AddSilentPort("COM3"));
  RunSearch();
  ASSERT_EQ(trace_.back(), "idle Connect success(COM3) [COM3]");
  app::TForm1& form = Form();
  form.Edit2->SetText("4321");
  std::vector<std::string> texts;  // the status after each tick of Timer1
  bool clicked = false;
  BeforeTick = [&] {
    if (!clicked) {
      clicked = true;
      form.BitBtn7->Click();
    }
    if (form.Phase == app::PhaseSetPassword) {
      OperationTick();
      texts.push_back(form.StatusBar1->Panel(0).Text());
    }
  };
  trace_.clear();
  RunSearch();
  EXPECT_EQ(trace_.back(), "idle Connect success(COM3) [COM3]");
  ASSERT_FALSE(texts.empty()) << "SET never ran";
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Set Psaaword Suecced!"), 0)
      << testing::PrintToString(texts);
  EXPECT_EQ(texts.back(), "Set Password failed!") << testing::PrintToString(texts);
  EXPECT_TRUE(dialogs_.Boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Editions, SearchAndCommands,
                         testing::Values(&app::Tavkel14, &app::Tavkel13), app_test::EditionName);

}  // namespace
