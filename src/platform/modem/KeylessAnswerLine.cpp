/*
 * Sorts a caller's opening bytes into a private line's first message or plain text. receive() runs
 * watch() until that is settled, then hands out what was held before it reads the line again, so
 * the bytes keep their order. readable() and nextDeadline() speak for the held bytes alone.
 * endWhileHeld() forces the decision when the call is over.
 */
#include "platform/modem/KeylessAnswerLine.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/event/Clock.h"
#include "platform/modem/PrivateLine.h"

namespace rookline::platform {

KeylessAnswerLine::KeylessAnswerLine(TcpLine line, const Clock& clock, Duration hold,
                                     DiagnosticLog& log)
    : line_(std::move(line)), clock_(clock), hold_(hold), log_(log) {}

void KeylessAnswerLine::watch(bool ending) {
  bool closed = false;
  while (held_.empty() ||
         (MayBePrivateHello(held_) && held_.size() < PrivateHelloLength(held_[0]))) {
    std::array<std::uint8_t, std::max(kPrivateHelloBytes, kOldPrivateHelloBytes)> chunk{};
    // The first byte alone first: it says how long a first message is.
    const std::size_t wanted = held_.empty() ? 1 : PrivateHelloLength(held_[0]) - held_.size();
    const LineResult got = line_.receive(std::span(chunk.data(), std::min(wanted, chunk.size())));
    if (got.status == LineStatus::Closed) closed = true;
    if (got.status != LineStatus::Good) break;
    // The hold time runs from the first byte; later bytes do not extend it.
    if (held_.empty()) heldSince_ = clock_.now();
    held_.insert(held_.end(), chunk.begin(), chunk.begin() + std::ptrdiff_t(got.count));
  }
  const bool mayBeHello = MayBePrivateHello(held_);
  if (mayBeHello && held_.size() == PrivateHelloLength(held_[0])) {
    log_.note("modem: the caller wants a private line, and this modem has no line key");
    const std::uint8_t answer = kNoLineKeyAnswer;
    line_.send(std::span(&answer, 1));
    callerWantedPrivacy_ = true;
    watching_ = false;
    held_.clear();
    return;
  }
  if (held_.empty() && !closed) return;  // nothing yet
  // With a hold of 2 s and a first byte at 10 s, an incomplete message waits until a call at 12 s
  // or later. A close or the end of the call cuts the wait short.
  if (mayBeHello && !closed && !ending && clock_.now() < heldSince_ + hold_) return;
  watching_ = false;  // what is held is the station's
}

LineResult KeylessAnswerLine::receive(std::span<std::uint8_t> into) {
  if (watching_) watch(false);
  if (watching_) return {LineStatus::Empty, 0};
  if (!held_.empty()) {
    const std::size_t n = std::min(into.size(), held_.size());
    std::copy_n(held_.begin(), n, into.begin());
    held_.erase(held_.begin(), held_.begin() + std::ptrdiff_t(n));
    return {LineStatus::Good, n};
  }
  return line_.receive(into);
}

bool KeylessAnswerLine::readable() const {
  if (held_.empty()) return false;
  // Turns true when the hold time is up, though nothing is decided yet: the receive() that follows
  // lets watch() release the bytes.
  return !watching_ || clock_.now() >= heldSince_ + hold_;
}

TimePoint KeylessAnswerLine::nextDeadline() const {
  return watching_ && !held_.empty() ? heldSince_ + hold_ : kForever;
}

std::vector<std::uint8_t> KeylessAnswerLine::endWhileHeld() {
  // Once the caller hung up, held bytes cannot be the start of a first
  // message any more: unless they completed one, they are the station's.
  if (watching_) watch(true);
  return std::exchange(held_, {});
}

}  // namespace rookline::platform
