/*
 * Keeps the queued bursts in order, with the nominal end of the last one queued. Queue sets each
 * burst's start. Due works out, from the front burst's start and its count of sent bytes, which
 * bytes may go out now. Consume advances that count and drops the burst once every byte is sent.
 * NextWake and CurrentBurstEnd derive times from the same per-byte formula.
 */
#include "Pacer.h"

#include <algorithm>

namespace controller {

// Ten bits a byte, in nanoseconds: at 9600 baud a byte takes 10e9 / 9600 = 1,041,666 ns, and
// group_ is 9600 / 2000 = 4 bytes, about 4 ms of line time. A baud below 1 counts as 1.
Pacer::Pacer(int baud)
    : byteTime_(std::chrono::duration_cast<Clock::duration>(
          std::chrono::nanoseconds(10'000'000'000LL / std::max(baud, 1)))),
      group_(std::max<std::size_t>(1, static_cast<std::size_t>(std::max(baud, 1)) / 2000)) {}

void Pacer::Queue(Bytes bytes, Clock::time_point earliest, Clock::duration gap, int tag) {
  if (bytes.empty()) {
    return;
  }
  Clock::time_point start = earliest;
  if (lastEnd_) {
    // The gap counts from the previous burst's nominal end, even once that burst has gone out.
    start = std::max(start, *lastEnd_ + gap);
  }
  lastEnd_ = start + byteTime_ * static_cast<long>(bytes.size());
  bursts_.push_back({std::move(bytes), start, tag});
}

std::span<const std::uint8_t> Pacer::Due(Clock::time_point now) const {
  if (bursts_.empty()) {
    return {};
  }
  const Burst& burst = bursts_.front();
  if (now < burst.start) {
    return {};
  }
  // Byte 0 is due at the start itself, hence the + 1: 2.5 byte times after the start, (2.5 / 1)
  // truncated is 2, so bytes 0 to 2 are due.
  const auto elapsed = static_cast<std::size_t>((now - burst.start) / byteTime_) + 1;
  const std::size_t due = std::min(elapsed, burst.bytes.size());
  if (due <= burst.sent) {
    return {};
  }
  return std::span(burst.bytes).subspan(burst.sent, due - burst.sent);
}

void Pacer::Consume(std::size_t n) {
  // Precondition: a burst is queued and n is at most the size of the last Due().
  Burst& burst = bursts_.front();
  burst.sent += n;
  if (burst.sent >= burst.bytes.size()) {
    bursts_.pop_front();
  }
}

std::optional<Clock::time_point> Pacer::NextWake() const {
  if (bursts_.empty()) {
    return std::nullopt;
  }
  const Burst& burst = bursts_.front();
  // The wake falls when the last byte of the next group is due, so one wake hands out up to group_
  // bytes; it is clamped to the burst's last byte.
  const std::size_t last = std::min(burst.sent + group_ - 1, burst.bytes.size() - 1);
  return DueAt(burst, last);
}

std::optional<Clock::time_point> Pacer::CurrentBurstEnd() const {
  if (bursts_.empty()) {
    return std::nullopt;
  }
  const Burst& burst = bursts_.front();
  return DueAt(burst, burst.bytes.size() - 1);
}

}  // namespace controller
