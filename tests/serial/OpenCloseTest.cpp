// Opening and closing the port: the seven open failures, closing, notices that a close drops,
// closing from inside handlers, and the notification window's procedure.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>

#include "platform/Heap.h"
#include "tests/serial/SerialTestSupport.h"

namespace {

using namespace serial_test;
using brisko::ECommsError;
using platform::FaultPoint;
using platform::SerialCall;

// Declared ahead because each table row's arrange step takes the fixture, while the fixture is
// parameterised on the row type.
class OpenFailureTest;

// One row of the open-failure table: the name that also names the test instance, the message the
// ECommsError must carry, a step that makes the next OpenPort fail, and a lower bound on how long
// OpenPort runs before raising.
struct OpenFailure {
  const char* name;
  const char* message;
  std::function<void(OpenFailureTest&)> arrange;  // makes the next OpenPort fail
  DWORD atLeastMs = 0;                            // how long OpenPort takes before it raises
  // Makes gtest print a failing row by its name alone instead of dumping the struct's bytes, the
  // std::function among them.
  friend void PrintTo(const OpenFailure& row, std::ostream* out) { *out << row.name; }
};

class OpenFailureTest : public ScriptedCommTest, public ::testing::WithParamInterface<OpenFailure> {
 protected:
  // Closes the other opening when the body ended before releasing it itself, for instance on a
  // failed assertion, so later tests find the device free.
  void TearDown() override {
    if (held != nullptr) {
      CloseHandle(held);
    }
    ScriptedCommTest::TearDown();
  }

 public:
  HANDLE held = nullptr;  // another opening of the device
};

TEST_P(OpenFailureTest, LeavesTheComponentAsItWasAndTheDeviceFree) {
  const OpenFailure& row = GetParam();
  // Arranged before the snapshot below, so the AlreadyOpen row's opening shows up in wasOpen and
  // port.
  row.arrange(*this);
  const bool wasOpen = comm->PortHandle() != nullptr;
  const HANDLE port = comm->PortHandle();
  const auto started = std::chrono::steady_clock::now();
  try {
    comm->OpenPort();
    FAIL() << "OpenPort did not raise";
  } catch (const ECommsError& error) {
    EXPECT_EQ(error.Message(), row.message);
  }
  const auto took = std::chrono::steady_clock::now() - started;
  // Every row but NoWriteThread has a bound of 0; that row's 10000 ms reflects StopReader's full
  // wait.
  EXPECT_GE(took, std::chrono::milliseconds(row.atLeastMs));
  // Clears faults before the port is used again below, so the sends and reopening here run without
  // them.
  platform::ClearFaults();

  // Only the AlreadyOpen row leaves a port open; the failed second OpenPort must not disturb the
  // handle or the running writer.
  if (wasOpen) {  // the open port stays open and keeps working
    EXPECT_EQ(comm->PortHandle(), port);
    ASSERT_TRUE(comm->SendData("ping", 4));
    EXPECT_TRUE(device->WaitForWritten(4));
    EXPECT_EQ(device->Written(), "ping");
    comm->ClosePort();
    return;
  }
  EXPECT_EQ(comm->PortHandle(), nullptr);
  EXPECT_EQ(comm->StopEvent(), nullptr);
  EXPECT_EQ(comm->ReaderThread(), nullptr);
  EXPECT_EQ(comm->WriterThread(), nullptr);
  EXPECT_FALSE(comm->SendData("x", 1));
  // SetCommMask is counted as the mark of a reader body, so zero calls means no reader ever ran.
  EXPECT_EQ(device->Calls(SerialCall::SetCommMask), 0) << "a reader body ran";
  // A purge count that stays unchanged shows that ClosePort on a port that never opened does
  // nothing.
  const int purges = device->Calls(SerialCall::PurgeComm);
  comm->ClosePort();
  EXPECT_EQ(device->Calls(SerialCall::PurgeComm), purges) << "ClosePort on a closed port acted";

  // The device is free for the next opening.
  if (held != nullptr) {
    CloseHandle(held);
    held = nullptr;
  }
  EXPECT_FALSE(device->IsOpen());
  // Undoes the NotASerialPort row, and the name below undoes the NoSuchDevice, EmptyName and
  // OrdinaryFile rows, so every row ends with a normal open and close.
  device->SetResult(SerialCall::SetupComm, ERROR_SUCCESS);
  comm->SetCommName(kScriptedName);
  OpenAndSettle();
  comm->ClosePort();
  EXPECT_FALSE(device->IsOpen());
}

const OpenFailure kOpenFailures[] = {
    {"AlreadyOpen", "This serial port already opened",
     [](OpenFailureTest& t) { t.OpenAndSettle(); }},
    {"NoSuchDevice", "Error opening serial port",
     [](OpenFailureTest& t) { t.comm->SetCommName("/dev/tavkel-no-such-port"); }},
    {"EmptyName", "Error opening serial port", [](OpenFailureTest& t) { t.comm->SetCommName(""); }},
    {"HeldElsewhere", "Error opening serial port",
     [](OpenFailureTest& t) {
       // Share mode 0 makes this an exclusive opening, so the component's own CreateFileA on the
       // same name is refused.
       t.held = CreateFileA(kScriptedName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OVERLAPPED, nullptr);
       ASSERT_NE(t.held, INVALID_HANDLE_VALUE);
     }},
    {"OrdinaryFile", "File handle is not a comm handle ",
     [](OpenFailureTest& t) {
       // A regular file under the temporary root opens fine but is no comm device, so the check
       // after CreateFileA raises.
       const auto path = t.Root() / "plain.txt";
       std::ofstream(path) << "not a port";
       t.comm->SetCommName(path.string());
     }},
    {"NotASerialPort", "Cannot setup comm buffer",
     [](OpenFailureTest& t) {
       t.device->SetResult(SerialCall::SetupComm, ERROR_INVALID_FUNCTION);
     }},
    {"NoStopEvent", "Unable to create event",
     [](OpenFailureTest&) { platform::FailNextCall(FaultPoint::CreateEventA); }},
    {"NoReadThread", "Unable to create read thread",
     [](OpenFailureTest&) { platform::FailNextCall(FaultPoint::CreateThread); }},
    // The reader was made but never started: StopReader's first wait runs out its 10 s.
    {"NoWriteThread", "Unable to create write thread",
     [](OpenFailureTest&) { platform::FailNextCall(FaultPoint::CreateThread, 1); }, 10000},
};

// Names each instance after its row, for example
// Table/OpenFailureTest.LeavesTheComponentAsItWasAndTheDeviceFree/NoWriteThread.
INSTANTIATE_TEST_SUITE_P(Table, OpenFailureTest, ::testing::ValuesIn(kOpenFailures),
                         [](const auto& info) { return std::string(info.param.name); });

using CloseTest = ScriptedCommTest;

TEST_F(CloseTest, StopsReaderThenWriterPurgingEachSideAndClosesTheDevice) {
  OpenAndSettle();
  // 0x0F is all four PURGE flags together, the single purge the opening makes.
  ASSERT_EQ(device->PurgeFlags(), (std::vector<DWORD>{0x0F}));
  comm->ClosePort();
  // StopReader's and the reader's receive purges, StopWriter's and the writer's transmit purges
  // (the writer sees the stop event as soon as StopReader sets it, so the order varies).
  auto purges = device->PurgeFlags();
  // The first entry, the opening purge, stays in place. Sorting the rest gives 0x05
  // (PURGE_TXABORT|PURGE_TXCLEAR) twice before 0x0A (PURGE_RXABORT|PURGE_RXCLEAR) twice, whatever
  // order the threads ran in.
  std::sort(purges.begin() + 1, purges.end());
  EXPECT_EQ(purges, (std::vector<DWORD>{0x0F, 0x05, 0x05, 0x0A, 0x0A}));
  EXPECT_FALSE(device->IsOpen());
  EXPECT_EQ(comm->PortHandle(), nullptr);
  EXPECT_EQ(comm->ReaderThread(), nullptr);
  EXPECT_EQ(comm->WriterThread(), nullptr);
  EXPECT_EQ(device->PendingReads() + device->PendingEvents(), 0u);
  // A second ClosePort must add no device call at all.
  const int calls = static_cast<int>(device->CallLog().size());
  comm->ClosePort();
  EXPECT_EQ(static_cast<int>(device->CallLog().size()), calls);
  // The streamed log[0] is evaluated only when the expectation fails, that is, only when the log
  // holds at least one notice.
  EXPECT_TRUE(log.empty()) << "a stopped thread posted " << log[0];
}

// The threads have posted a block, a modem event and a hang-up request when the port closes:
// none of them reaches a handler afterwards, neither while the port stays closed nor after it
// opens again, where only the new writer's own notice arrives. The block is freed (the fixture
// checks that nothing of the heap is left).
TEST_F(CloseTest, NoticesOfAClosedLineNeverReachTheHandlers) {
  OpenAndSettle();
  ASSERT_TRUE(device->CompleteRead("abc"));
  // The second ReadFile shows the reader re-armed, which it does only after posting the "abc"
  // block.
  ASSERT_TRUE(device->WaitForCalls(SerialCall::ReadFile, 2));  // re-armed: the block is posted
  ASSERT_TRUE(device->CompleteEvent(EV_RING));
  ASSERT_TRUE(device->WaitForCalls(SerialCall::WaitCommEvent, 2));
  ASSERT_TRUE(device->CompleteEvent(0));  // an empty mask: the reader asks to hang up and ends
  ASSERT_TRUE(Ended(comm->ReaderThread()));
  comm->ClosePort();
  // Drains whatever the threads posted before the close; none of it may reach a handler.
  DispatchPending();
  EXPECT_TRUE(log.empty()) << "delivered after the close: " << log[0];

  comm->OpenPort();
  // After reopening, exactly one notice, the new writer's Empty, arrives; the old block, ring and
  // hang-up stay dropped.
  ASSERT_TRUE(PumpUntilCount(log, 1));
  DispatchPending();
  EXPECT_EQ(log, (std::vector<Notice>{{Notice::Empty}}));
  EXPECT_NE(comm->PortHandle(), nullptr);
  comm->ClosePort();
}

TEST_F(CloseTest, HandlersMayCloseThePort) {
  OpenAndSettle();
  bool closedInHangup = false;
  // ClosePort runs inside the hang-up handler on the pumping thread; afterwards all three fields
  // must be cleared, and the port must open again.
  comm->SetOnRequestHangup([&](brisko::TObject*) {
    comm->ClosePort();
    closedInHangup = true;
  });
  ASSERT_TRUE(device->CompleteEvent(0));
  ASSERT_TRUE(PumpUntil([&] { return closedInHangup; }));
  EXPECT_EQ(comm->PortHandle(), nullptr);
  EXPECT_EQ(comm->ReaderThread(), nullptr);
  EXPECT_EQ(comm->WriterThread(), nullptr);

  OpenAndSettle();
  int received = 0;
  // The same check for the data handler; the device must also end up closed.
  comm->SetOnReceiveData([&](brisko::TObject*, const void*, std::uint16_t) {
    comm->ClosePort();
    ++received;
  });
  ASSERT_TRUE(device->CompleteRead("reply"));
  ASSERT_TRUE(PumpUntil([&] { return received == 1; }));
  EXPECT_EQ(comm->PortHandle(), nullptr);
  EXPECT_FALSE(device->IsOpen());
}

TEST_F(CloseTest, HandlerMaySendAReply) {
  OpenAndSettle();
  comm->SetOnReceiveData([&](brisko::TObject*, const void*, std::uint16_t) {
    EXPECT_TRUE(comm->SendData("pong", 4));
  });
  ASSERT_TRUE(device->CompleteRead("ping"));
  ASSERT_TRUE(PumpUntil([&] { return device->Written() == "pong"; }));
  comm->ClosePort();
}

TEST_F(CloseTest, BlockIsReleasedWhenTheDataHandlerRaises) {
  OpenAndSettle();
  comm->SetOnReceiveData([](brisko::TObject*, const void*, std::uint16_t) {
    throw classlib::Exception("handler failed");
  });
  ASSERT_TRUE(device->CompleteRead("abc"));
  // The predicate never holds, so PumpUntil can only end through the handler's exception, which
  // EXPECT_THROW expects to pass out.
  EXPECT_THROW(PumpUntil([] { return false; }), classlib::Exception);
  comm->ClosePort();  // the fixture finds the block gone
}

TEST_F(CloseTest, DestroyingAnOpenComponentEndsItsThreadsAndFreesQueuedBlocks) {
  OpenAndSettle();
  ASSERT_TRUE(device->CompleteRead("left in the queue"));
  // The second ReadFile means the block is queued undelivered when the component is destroyed, and
  // reset must free it without a notice.
  ASSERT_TRUE(device->WaitForCalls(SerialCall::ReadFile, 2));
  comm.reset();
  EXPECT_FALSE(device->IsOpen());
  EXPECT_TRUE(log.empty());
}

TEST_F(CloseTest, ComponentOpenWhenItsOwnerIsFreedGoesWithIt) {
  {
    brisko::TComponent owner(nullptr);
    auto* owned = new TComm(&owner);
    owned->SetCommName(kScriptedName);
    owned->OpenPort();
    ASSERT_TRUE(device->WaitForPendingRead());
    // The owner holds the one component; leaving the scope frees it and must close the device.
    EXPECT_EQ(owner.ComponentCount(), 1);
  }
  EXPECT_FALSE(device->IsOpen());
}

TEST_F(CloseTest, NewNameTakesEffectAtTheNextOpen) {
  auto other = platform::ScriptedDevice::Register("TESTPORT2");
  OpenAndSettle();
  comm->SetCommName("TESTPORT2");
  // A rename while open leaves the open line in use: this byte still goes to the first device.
  ASSERT_TRUE(comm->SendData("a", 1));
  ASSERT_TRUE(device->WaitForWritten(1));
  comm->ClosePort();
  comm->OpenPort();
  EXPECT_TRUE(other->IsOpen());
  EXPECT_FALSE(device->IsOpen());
  comm->ClosePort();
}

using NotifyWindowTest = ScriptedCommTest;

TEST_F(NotifyWindowTest, EachNoticeFiresItsEventOnceAndOtherNumbersNone) {
  HWND window = comm->NotifyWindow();
  // LPTR zeroes the four bytes, and three of them are copied in. The notice takes its count from
  // the low 16 bits of 0x10003, which is 3, so it holds "xyz".
  auto* block = static_cast<char*>(LocalAlloc(LPTR, 4));
  std::memcpy(block, "xyz", 3);
  const struct {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  } posts[] = {
      {WM_USER, 0, 0},
      {brisko::MsgDataReceived, 0x10003, reinterpret_cast<LPARAM>(block)},  // low 16 bits count
      {brisko::MsgLineError, 0, CE_FRAME | CE_OVERRUN},
      {brisko::MsgModemEvent, 0, 12},
      {WM_USER + 6, 0, 0},
      {brisko::MsgHangupRequest, 0, 0},
      {brisko::MsgSendQueueEmpty, 0, 0},
  };
  for (const auto& post : posts) {
    ASSERT_TRUE(PostMessageA(window, post.message, post.wParam, post.lParam));
  }
  // Of the seven posts, WM_USER and WM_USER + 6 have no event, so five notices are expected, in
  // posting order.
  ASSERT_TRUE(PumpUntilCount(log, 5));
  EXPECT_EQ(log, (std::vector<Notice>{DataNotice("xyz"),
                                      {Notice::LineError, CE_FRAME | CE_OVERRUN},
                                      {Notice::Modem, 12},
                                      {Notice::Hangup},
                                      {Notice::Empty}}));
}

TEST_F(NotifyWindowTest, DataBlockIsReleasedWithoutAHandler) {
  comm->SetOnReceiveData(nullptr);
  auto* block = LocalAlloc(LPTR, 2);
  ASSERT_TRUE(PostMessageA(comm->NotifyWindow(), brisko::MsgDataReceived, 1,
                           reinterpret_cast<LPARAM>(block)));
  // Messages posted to one window arrive in order, so the Empty notice shows that the data post
  // was already handled, quietly and without a handler.
  ASSERT_TRUE(PostMessageA(comm->NotifyWindow(), brisko::MsgSendQueueEmpty, 0, 0));
  ASSERT_TRUE(PumpUntilCount(log, 1));
  EXPECT_EQ(log, (std::vector<Notice>{{Notice::Empty}}));
}

}  // namespace
