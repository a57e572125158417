/*
 * Gives a test the tool's end of a pseudo-terminal line: the constructor opens the path raw and
 * non-blocking, and every later call works on that one descriptor. Send and the reads never block
 * in read or write themselves; they poll against a deadline from the steady clock, so a stalled
 * line ends the wait instead of hanging the test. Read gathers whole ReadSome chunks until the
 * count is reached.
 */
#include "LineSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

namespace testline {
namespace {

// Rounded up so a sub-millisecond remainder still waits 1 ms rather than spinning at 0; clamped at
// 0 because poll waits without bound on a negative timeout.
int Remaining(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Polls fd for events until deadline, retrying on EINTR; the revents, or 0 on timeout.
short PollUntil(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, Remaining(deadline));
    if (ready > 0) {
      return entry.revents;
    }
    if (ready == 0 || errno != EINTR) {
      return 0;
    }
  }
}

}  // namespace

TestLine::TestLine(const std::string& path) {
  // Non-blocking makes a full line give EAGAIN, so Send can wait on it with a bound; O_NOCTTY
  // keeps the pty from becoming the test's terminal.
  fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  termios settings{};
  if (fd_ >= 0 && ::tcgetattr(fd_, &settings) == 0) {
    ::cfmakeraw(&settings);
    ::tcsetattr(fd_, TCSANOW, &settings);
  }
}

TestLine::~TestLine() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

void TestLine::Send(const controller::Bytes& bytes) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (wrote > 0) {
      done += static_cast<std::size_t>(wrote);
    } else if (wrote < 0 && errno == EAGAIN) {
      // An ASSERT in a void function returns from Send at once, leaving the bytes unsent.
      ASSERT_NE(PollUntil(fd_, POLLOUT, deadline), 0) << "line does not take bytes";
    } else if (wrote < 0 && errno != EINTR) {
      FAIL() << "write failed: errno " << errno;
    }
  }
}

controller::Bytes TestLine::ReadSome(milliseconds bound) {
  const auto deadline = Clock::now() + bound;
  for (;;) {
    // A hang-up without POLLIN also ends here with nothing.
    if ((PollUntil(fd_, POLLIN, deadline) & POLLIN) == 0) {
      return {};
    }
    std::uint8_t buffer[512];
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got > 0) {
      return controller::Bytes(buffer, buffer + got);
    }
    // A read of 0 is end of file: the far end closed.
    if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      return {};
    }
  }
}

controller::Bytes TestLine::Read(std::size_t count, milliseconds bound) {
  const auto deadline = Clock::now() + bound;
  controller::Bytes bytes;
  // A read may bring more than count: the surplus is returned too, for the caller to see.
  while (bytes.size() < count) {
    const controller::Bytes some =
        ReadSome(std::chrono::ceil<milliseconds>(deadline - Clock::now()));
    if (some.empty()) {
      break;
    }
    bytes.insert(bytes.end(), some.begin(), some.end());
  }
  return bytes;
}

bool TestLine::HasInput() const {
  pollfd entry{fd_, POLLIN, 0};
  return ::poll(&entry, 1, 0) > 0 && (entry.revents & POLLIN) != 0;
}

bool TestLine::WaitForHangUp(milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    const short ready = PollUntil(fd_, POLLIN, deadline);
    // A hang-up may show as POLLHUP/POLLERR or as a read of 0 or an error; any other input is
    // drained and dropped.
    if (ready & (POLLHUP | POLLERR)) {
      return true;
    }
    if (ready & POLLIN) {
      std::uint8_t buffer[64];
      if (::read(fd_, buffer, sizeof buffer) <= 0) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace testline
