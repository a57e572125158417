// The tool's end of the line in tests: the pty slave opened as a plain raw descriptor. Reads take
// a count of bytes, never a quiet interval: where a block ends is the test's to say (from what the
// controller reports it sent), not the scheduler's. Every wait has a bound that only catches a
// hang.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "controller/Protocol.h"

namespace testline {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

class TestLine {
 public:
  explicit TestLine(const std::string& path);
  ~TestLine();
  TestLine(const TestLine&) = delete;
  TestLine& operator=(const TestLine&) = delete;

  bool IsOpen() const { return fd_ >= 0; }

  // Writes all of bytes.
  void Send(const controller::Bytes& bytes);

  // What one read takes once a byte is there: up to 512 bytes; empty when bound passes first or
  // the far end hung up.
  controller::Bytes ReadSome(milliseconds bound);
  // Reads until count bytes came; fewer when bound passes first or the far end hung up.
  controller::Bytes Read(std::size_t count, milliseconds bound);
  // A byte is there to be read now.
  bool HasInput() const;

  // Waits until the far end hangs up; false when timeout passes first.
  bool WaitForHangUp(milliseconds timeout);

 private:
  int fd_ = -1;
};

}  // namespace testline
