/*
 * Tests for the class library's application layer: how Protect reports errors in a box, how an
 * exception raised at each point where Qt calls a handler (key, click, timer tick, platform
 * message) stays there, how startup fails when the platform queue cannot be watched, how message
 * boxes and modal forms run nested loops, how timers keep or restart their period, how Run follows
 * the main form, and how file dialogs go to the dialog service. Most tests derive from WindowTest
 * and read the boxes and file requests its dialogs_ records. PlatformWindow posts platform
 * messages to a test handler, and Boundary::Check runs each scenario twice, once with a silent
 * cancel and once with an ordinary exception.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "WindowTestSupport.h"
#include "classlib/Buttons.h"
#include "classlib/Dialogs.h"
#include "classlib/ExtCtrls.h"
#include "classlib/StdCtrls.h"
#include "platform/Messages.h"
#include "platform/Sys.h"

namespace {

using namespace classlib;
using classlib_test::PumpFor;
using classlib_test::PumpUntil;
using classlib_test::WindowTest;

class ErrorBox : public WindowTest {};

TEST_F(ErrorBox, ShowsTheMessageUnderTheTitleWithAFinalDotWhenItSortsAfterTheDot) {
  // A dot is added only when the last byte sorts after '.' as unsigned: '!' (0x21) is below '.'
  // (0x2E) and stays bare, while '7' (0x37), '?' (0x3F) and 0xE9 get one. A message already ending
  // in '.' and the empty message are left as they are.
  struct Case {
    std::string message;
    std::string shown;
  } cases[] = {
      {"'' is not a valid integer value", "'' is not a valid integer value."},
      {"Already ends.", "Already ends."},
      {"Ends with a bang!", "Ends with a bang!"},  // '!' sorts before '.'
      {"Ends with a digit 7", "Ends with a digit 7."},
      {"Ends with a question?", "Ends with a question?."},
      {"Latin-1 \xe9", "Latin-1 \xe9."},  // bytes compare unsigned
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Cleared on each round so that the size check counts only this case's box.
    dialogs_.Boxes.clear();
    Protect([&] { throw Exception(c.message); });
    ASSERT_EQ(dialogs_.Boxes.size(), 1u);
    EXPECT_EQ(dialogs_.Boxes[0].Text, c.shown);
    EXPECT_EQ(dialogs_.Boxes[0].Caption, "Test Title");
    EXPECT_EQ(dialogs_.Boxes[0].Flags, MB_OK | MB_ICONERROR);
  }
}

TEST_F(ErrorBox, ProtectReportsWhetherTheActionRanThrough) {
  EXPECT_TRUE(Protect([] {}));
  // Abort makes Protect return false with no box, while a std::runtime_error shows its text with a
  // dot added.
  EXPECT_FALSE(Protect([] { Abort(); }));
  EXPECT_FALSE(Protect([] { throw std::runtime_error("std failure"); }));
  ASSERT_EQ(dialogs_.Boxes.size(), 1u);  // the silent cancel shows nothing
  EXPECT_EQ(dialogs_.Boxes[0].Text, "std failure.");
}

// A platform window whose procedure runs what the test put in its user data.
struct PlatformWindow {
  using Handler = std::function<void(UINT)>;
  // Finds the PlatformWindow kept in the window's user data, runs its handler only for messages
  // from WM_USER up, and returns 0 for every message.
  static LRESULT Procedure(HWND window, UINT message, WPARAM, LPARAM) {
    auto* self = reinterpret_cast<PlatformWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self != nullptr && message >= WM_USER) {
      self->handler(message);
    }
    return 0;
  }
  explicit PlatformWindow(Handler h) : handler(std::move(h)) {
    hwnd = CreateWindowExA(WS_EX_TOOLWINDOW, "TestWindow", "", WS_POPUP, 0, 0, 0, 0, nullptr,
                           nullptr, nullptr, nullptr);
    // The user data is set before the procedure is swapped in, so Procedure finds its owner from
    // the first message it gets.
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Procedure));
  }
  ~PlatformWindow() { DestroyWindow(hwnd); }
  Handler handler;
  HWND hwnd;
};

// Every place where Qt calls the class library: what the handler raises stays there. The silent
// cancel shows nothing, anything else shows the error box, and the loop goes on.
class Boundary : public WindowTest {
 protected:
  enum Raise { kAbort, kError };
  // fire must make the library call raise from inside a Qt callback. With kAbort the throw after
  // Abort is reached only if Abort returns.
  void Check(const std::function<void(const std::function<void()>& raise)>& fire) {
    for (Raise raise : {kAbort, kError}) {
      SCOPED_TRACE(raise == kAbort ? "silent cancel" : "error");
      dialogs_.Boxes.clear();
      bool ran = false;
      fire([&] {
        ran = true;
        if (raise == kAbort) {
          Abort();
        }
        throw Exception("Handler failed");
      });
      // ran proves the handler really ran, so an empty box list means the cancel was swallowed,
      // not that nothing fired.
      EXPECT_TRUE(ran);
      if (raise == kAbort) {
        EXPECT_TRUE(dialogs_.Boxes.empty());
      } else {
        ASSERT_EQ(dialogs_.Boxes.size(), 1u);
        EXPECT_EQ(dialogs_.Boxes[0].Text, "Handler failed.");
      }
    }
  }
};

TEST_F(Boundary, KeyHandler) {
  TForm form(nullptr);
  auto* edit = new TEdit(&form);
  edit->SetParent(&form);
  Check([&](const std::function<void()>& raise) {
    // Set again inside each round because Check calls fire once for each kind of raise.
    edit->OnKeyPress = [&](TObject*, char&) { raise(); };
    QTest::keyClick(edit->Widget(), 'a');
    EXPECT_EQ(edit->Text(), "");  // the key went with the exception
  });
}

TEST_F(Boundary, ButtonClick) {
  TForm form(nullptr);
  auto* button = new TBitBtn(&form);
  button->SetParent(&form);
  button->SetBounds(0, 0, 80, 25);
  form.Show();
  Check([&](const std::function<void()>& raise) {
    button->OnClick = [&](TObject*) { raise(); };
    QTest::mouseClick(button->Widget(), Qt::LeftButton);
  });
}

TEST_F(Boundary, TimerTick) {
  TTimer timer(nullptr);
  timer.SetInterval(1);
  Check([&](const std::function<void()>& raise) {
    bool ticked = false;
    timer.SetOnTimer([&](TObject*) {
      // Switched off before raising, so each round gets exactly one tick; the next round switches
      // it on again.
      timer.SetEnabled(false);
      ticked = true;
      raise();
    });
    timer.SetEnabled(true);
    ASSERT_TRUE(PumpUntil([&] { return ticked; })) << "no tick";
  });
}

TEST_F(Boundary, PlatformMessageDispatch) {
  Check([&](const std::function<void()>& raise) {
    int delivered = 0;
    PlatformWindow window([&](UINT message) {
      ++delivered;
      if (message == WM_USER + 1) {
        raise();
      }
    });
    ASSERT_TRUE(PostMessageA(window.hwnd, WM_USER + 1, 0, 0));
    // A second message posted behind the failing one: delivered reaching 2 shows that dispatch
    // went on after the exception.
    ASSERT_TRUE(PostMessageA(window.hwnd, WM_USER + 2, 0, 0));
    ASSERT_TRUE(PumpUntil([&] { return delivered == 2; }))
        << "the message after the failing one was not delivered";
  });
}

// A queue whose descriptor cannot be made would leave every posted message undelivered: the
// application refuses to start rather than run deaf, saying why in words a person can act on. A
// thread of its own, so the queue is new.
TEST(Application, InitializeRaisesWhenThePlatformQueueCannotBeWatched) {
  std::string message;
  std::thread([&] {
    auto calls = platform::sys::RealCalls();
    // Only eventfd is replaced, failing with EMFILE; every other call comes from RealCalls.
    calls.eventfd = [](unsigned, int) {
      errno = EMFILE;
      return -1;
    };
    const platform::sys::ScopedCalls noDescriptors{calls};
    TApplication application;
    try {
      application.Initialize();
    } catch (const Exception& e) {
      message = e.Message();
    }
  }).join();
  // message stays empty if Initialize raised nothing, so this check also fails when startup
  // succeeds.
  EXPECT_EQ(message, std::string("Message queue error: ") + std::strerror(EMFILE));
}

TEST_F(WindowTest, PlatformMessagesAndTimersGoOnWhileABoxIsOpen) {
  std::vector<UINT> received;
  PlatformWindow window([&](UINT message) { received.push_back(message); });
  TTimer timer(nullptr);
  timer.SetInterval(5);
  int ticks = 0;
  timer.SetOnTimer([&](TObject*) { ++ticks; });
  bool sawBoth = false;
  // Runs while the box is open: it posts a message and waits for two more ticks beyond the count
  // at entry plus the message, showing that both the timer and the platform queue are served
  // inside the box.
  dialogs_.WhileOpen = [&](const TScriptedDialogs::Box&) {
    const int before = ticks;
    PostMessageA(window.hwnd, WM_USER + 7, 0, 0);
    sawBoth = PumpUntil([&] { return ticks > before + 1 && received.size() == 1; });
  };
  dialogs_.Answers.push_back(IDYES);
  EXPECT_EQ(Application->MessageBox("save data", "Message", MB_YESNO | MB_ICONQUESTION), IDYES);
  EXPECT_TRUE(sawBoth) << "timer ticks or the posted message did not arrive inside the box";
  EXPECT_EQ(received, std::vector<UINT>{WM_USER + 7});
  EXPECT_EQ(dialogs_.Boxes.at(0).Flags, 0x24u);
}

TEST_F(WindowTest, ModalFormRunsANestedLoopUntilItCloses) {
  TForm dialog(nullptr);
  std::vector<UINT> received;
  PlatformWindow window([&](UINT message) { received.push_back(message); });
  TTimer timer(nullptr);
  timer.SetInterval(5);
  int ticks = 0;
  // The first tick posts the message; a later tick closes the dialog only once the message has
  // arrived, so the close itself proves that the nested loop delivered it.
  timer.SetOnTimer([&](TObject*) {
    if (++ticks == 1) {
      PostMessageA(window.hwnd, WM_USER + 3, 0, 0);
    } else if (!received.empty()) {
      timer.SetEnabled(false);
      dialog.Close();
    }
  });
  int closes = 0;
  dialog.OnClose = [&](TObject*, TCloseAction&) { ++closes; };
  bool shownDuring = false;
  dialog.OnShow = [&](TObject*) { shownDuring = true; };

  // Closed without a modal result being set, ShowModal returns mrCancel.
  EXPECT_EQ(dialog.ShowModal(), mrCancel);
  EXPECT_TRUE(shownDuring);
  EXPECT_EQ(closes, 1);
  EXPECT_GE(ticks, 2);
  EXPECT_EQ(received, std::vector<UINT>{WM_USER + 3});
  EXPECT_FALSE(dialog.Widget()->isVisible());
}

TEST_F(WindowTest, ModalCloseRefusedByTheHandlerKeepsTheFormOpen) {
  TForm dialog(nullptr);
  int attempts = 0;
  // The first attempt is refused with caNone, the second by an exception shown as a box, and the
  // third lets the form close.
  dialog.OnClose = [&](TObject*, TCloseAction& action) {
    if (++attempts == 1) {
      action = caNone;
    } else if (attempts == 2) {
      throw Exception("Cannot close yet");
    }
  };
  QTimer closer;
  // Fires every millisecond, so the close is tried again after each refusal until the third
  // attempt succeeds.
  QObject::connect(&closer, &QTimer::timeout, [&] { dialog.SetModalResult(mrOk); });
  closer.start(1);
  EXPECT_EQ(dialog.ShowModal(), mrOk);
  EXPECT_EQ(attempts, 3);
  ASSERT_EQ(dialogs_.Boxes.size(), 1u);
  EXPECT_EQ(dialogs_.Boxes[0].Text, "Cannot close yet.");
}

// The Qt timer behind a TTimer, which TTimer keeps to itself, caught while it delivers a tick to
// the handler. Its remaining time shows at once whether switching on kept the period, however late
// the loop then gets to the next tick.
class TickingQtTimer : public QObject {
 public:
  TickingQtTimer() { QCoreApplication::instance()->installEventFilter(this); }
  ~TickingQtTimer() override { QCoreApplication::instance()->removeEventFilter(this); }
  QTimer* Delivering() const { return delivering_; }

 protected:
  // Records the QTimer that gets a timer event before the tick reaches the handler, and returns
  // false so that the event is still delivered.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Timer) {
      if (auto* timer = qobject_cast<QTimer*>(watched)) {
        delivering_ = timer;
      }
    }
    return false;
  }

 private:
  QTimer* delivering_ = nullptr;
};

// Switched on halfway through a period, a running timer keeps the period's end; switched off and
// on, it starts a new period. Ticks are measured from stamps taken before switching.
TEST(Timer, SwitchingOnAgainKeepsThePeriodWhileSwitchingOffAndOnRestartsIt) {
  using Clock = std::chrono::steady_clock;
  constexpr std::chrono::milliseconds kPeriod{300};
  // Both orders run on a fresh timer: switching on again must not raise the remaining time, while
  // off and on must wait a full period from switchedAgain.
  for (bool offFirst : {false, true}) {
    SCOPED_TRACE(offFirst ? "off and on" : "on again");
    TTimer timer(nullptr);
    timer.SetEnabled(false);
    timer.SetInterval(kPeriod.count());
    TickingQtTimer ticking;
    QTimer* qtTimer = nullptr;
    std::vector<Clock::time_point> ticks;
    timer.SetOnTimer([&](TObject*) {
      ticks.push_back(Clock::now());
      qtTimer = ticking.Delivering();
    });
    // Stamped before switching on, so the measured gap is never shorter than the real one.
    const auto switchedOn = Clock::now();
    timer.SetEnabled(true);
    ASSERT_TRUE(PumpUntil([&] { return !ticks.empty(); })) << "no tick";
    EXPECT_GE(ticks[0] - switchedOn, kPeriod);
    ASSERT_NE(qtTimer, nullptr);
    ASSERT_EQ(qtTimer->interval(), kPeriod.count());
    // Leaves the timer about halfway through a period before it is switched again.
    PumpFor(kPeriod.count() / 2);

    const int leftBefore = qtTimer->remainingTime();
    const std::size_t ticked = ticks.size();
    const auto switchedAgain = Clock::now();
    if (offFirst) {
      timer.SetEnabled(false);
    }
    timer.SetEnabled(true);
    if (offFirst) {
      ASSERT_TRUE(PumpUntil([&] { return ticks.size() > ticked; })) << "no tick";
      EXPECT_GE(ticks[ticked] - switchedAgain, kPeriod) << "the period went on";
    } else {
      // A restart would put the remaining time back near 300 ms, above the value read halfway
      // through.
      EXPECT_LE(qtTimer->remainingTime(), leftBefore) << "the period started again";
    }
  }
}

TEST(Timer, RunsOnlyWithAHandlerAnIntervalAndEnabled) {
  TTimer timer(nullptr);
  int ticks = 0;
  // A new TTimer is enabled, as the ticks that follow without SetEnabled(true) show; an interval
  // of 0 still keeps it from ticking.
  timer.SetInterval(0);
  timer.SetOnTimer([&](TObject*) { ++ticks; });
  PumpFor(30);
  EXPECT_EQ(ticks, 0);
  timer.SetInterval(1);
  ASSERT_TRUE(PumpUntil([&] { return ticks > 0; }));
  timer.SetEnabled(false);
  const int stopped = ticks;
  PumpFor(30);
  EXPECT_EQ(ticks, stopped);
}

class MainForm : public WindowTest {};

TEST_F(MainForm, RunShowsTheFirstFormAndEndsWhenItClosesUnlessOnCloseRefuses) {
  TForm* first = nullptr;
  TForm* second = nullptr;
  // The first form created becomes the main form; the second does not replace it.
  Application->CreateForm(first);
  Application->CreateForm(second);
  EXPECT_EQ(Application->MainForm(), first);
  int shows = 0;
  first->OnShow = [&](TObject*) { ++shows; };
  int closes = 0;
  // The first close raises, which shows one box and keeps the form open; closer fires again and
  // the second close ends Run.
  first->OnClose = [&](TObject*, TCloseAction&) {
    if (++closes == 1) {
      throw Exception("Save failed");  // an exception cancels the close
    }
  };
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] { first->Close(); });
  closer.start(1);
  // Terminates Run after 5 s if the close never ends it; the guard still being active afterwards
  // proves the main form ended the loop.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { Application->Terminate(); });
  guard.start(5000);
  Application->Run();
  EXPECT_TRUE(guard.isActive()) << "the loop did not end with the main form";
  EXPECT_EQ(shows, 1);
  EXPECT_EQ(closes, 2);
  EXPECT_EQ(dialogs_.Boxes.size(), 1u);
  delete second;
  delete first;
  // Deleting the main form leaves the application with none.
  EXPECT_EQ(Application->MainForm(), nullptr);
}

}  // namespace

namespace {

TEST_F(WindowTest, FileDialogsAskTheServiceAndKeepTheChosenPath) {
  classlib::TForm form(nullptr);
  auto* open = new classlib::TOpenDialog(&form);
  open->SetFilter("*.mdb|*.mdb");
  open->SetInitialDir("/home/user/data");
  auto* save = new classlib::TSaveDialog(&form);
  // Answers are used in order: a path for the Open dialog, then nullopt, read as a cancel, for the
  // Save dialog.
  dialogs_.FileAnswers = {std::string("/home/user/data/plan.mdb"), std::nullopt};
  EXPECT_TRUE(open->Execute());
  EXPECT_EQ(open->FileName(), "/home/user/data/plan.mdb");
  save->SetFileName("old");
  EXPECT_FALSE(save->Execute());
  EXPECT_EQ(save->FileName(), "old") << "a cancelled dialog keeps the name";
  ASSERT_EQ(dialogs_.FileRequests.size(), 2u);
  EXPECT_EQ(dialogs_.FileRequests[0].Kind, classlib::TFileDialogKind::Open);
  EXPECT_EQ(dialogs_.FileRequests[0].Filter, "*.mdb|*.mdb");
  EXPECT_EQ(dialogs_.FileRequests[0].InitialDir, "/home/user/data");
  EXPECT_EQ(dialogs_.FileRequests[0].Owner, &form);
  EXPECT_EQ(dialogs_.FileRequests[1].Kind, classlib::TFileDialogKind::Save);
}

}  // namespace
