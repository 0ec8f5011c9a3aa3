#include "platform/modem/PrivateCall.h"

#include <algorithm>
#include <array>
#include <utility>

namespace rookline::platform {

// ---------------------------------------------------------------------------
// The call

PrivateCall::PrivateCall(TcpLine line, PrivateSession session, std::vector<std::uint8_t> unsent)
    : line_(std::move(line)), session_(std::move(session)), sealed_(std::move(unsent)) {}

PrivateCall::~PrivateCall() {
  close();
}

PrivateCall::Read PrivateCall::readRecord() {
  if (!line_.isOpen()) return Read::Ended;
  // One record at most: the rest stays in the socket.
  std::array<std::uint8_t, PrivateSession::kMaxRecord + PrivateSession::kRecordOverhead> chunk{};
  const std::size_t wanted = std::min(chunk.size(), std::max<std::size_t>(1, session_.bytesWanted()));
  const LineResult got = line_.receive(std::span(chunk.data(), wanted));
  if (got.status == LineStatus::Empty) return Read::Nothing;
  if (got.status == LineStatus::Closed) {
    if (session_.heardLast()) {
      ended_ = "the other side hung up";
    } else {
      cut_ = true;
      ended_ = "the line was cut: it ended without the other side's last record (" +
               line_.endedBecause() + ")";
    }
    return Read::Ended;
  }
  session_.open(std::span(chunk.data(), got.count), opened_);
  if (session_.broken()) {
    ended_ = "the private line failed its check: " + session_.problem();
    return Read::Ended;
  }
  return Read::Progress;
}

LineResult PrivateCall::receive(std::span<std::uint8_t> into) {
  std::size_t n = 0;
  while (n < into.size()) {
    if (openedRead_ < opened_.size()) {
      const std::size_t take = std::min(into.size() - n, opened_.size() - openedRead_);
      std::copy_n(opened_.begin() + std::ptrdiff_t(openedRead_), take,
                  into.begin() + std::ptrdiff_t(n));
      openedRead_ += take;
      n += take;
      continue;
    }
    opened_.clear();
    openedRead_ = 0;
    if (!ended_.empty()) {
      if (n > 0) break;  // the call's last bytes first, its end next time
      return {LineStatus::Closed, 0};
    }
    if (readRecord() == Read::Nothing) break;
  }
  if (n > 0) return {LineStatus::Good, n};
  return {LineStatus::Empty, 0};
}

LineResult PrivateCall::send(std::span<const std::uint8_t> bytes) {
  if (!flush()) return {LineStatus::Closed, 0};
  if (!sealed_.empty() || bytes.empty()) return {LineStatus::Empty, 0};
  const std::size_t n = std::min(bytes.size(), PrivateSession::kMaxRecord);
  session_.seal(bytes.first(n), sealed_);
  if (!flush()) return {LineStatus::Closed, 0};
  return {LineStatus::Good, n};
}

bool PrivateCall::flush() {
  while (!sealed_.empty() && line_.isOpen()) {
    const LineResult sent = line_.send(sealed_);
    if (sent.status == LineStatus::Closed) {
      if (ended_.empty()) ended_ = "the connection broke: " + line_.endedBecause();
      return false;
    }
    if (sent.status == LineStatus::Empty) break;
    sealed_.erase(sealed_.begin(), sealed_.begin() + std::ptrdiff_t(sent.count));
  }
  return line_.isOpen();
}

void PrivateCall::close() {
  if (!line_.isOpen()) return;
  if (!session_.broken()) {
    // Whatever waits goes first, then the last record, as far as the
    // socket takes them now: a hang-up never waits on the line.
    session_.sealLast(sealed_);
    flush();
  }
  sealed_.clear();
  line_.close();
}

std::vector<std::uint8_t> PrivateCall::endWhileHeld() {
  // What is left is read to learn whether the other side hung up or the
  // line was cut; its bytes go with the call, as a held call's do.
  while (ended_.empty() && readRecord() == Read::Progress) opened_.clear();
  opened_.clear();
  openedRead_ = 0;
  return {};
}

// ---------------------------------------------------------------------------
// The handshake

ProvingLine::ProvingLine(TcpLine line, PrivateRole role, const LineKey& key, TimePoint started,
                         RecentHellos* recent)
    : line_(std::move(line)),
      handshake_(std::make_unique<PrivateHandshake>(role, key, recent)),
      started_(started) {}

ProvingLine::ProvingLine(ProvingLine&&) noexcept = default;
ProvingLine& ProvingLine::operator=(ProvingLine&&) noexcept = default;
ProvingLine::~ProvingLine() = default;

ProvingLine::Step ProvingLine::step() {
  PrivateHandshake& handshake = *handshake_;
  std::array<std::uint8_t, 128> chunk{};
  for (;;) {
    // What the handshake has to say goes out at once, whatever woke us:
    // the other side waits for it and nothing else would wake us to send.
    const auto said = handshake.takeOutput();
    if (!said.empty()) spoke_ = true;
    unsent_.insert(unsent_.end(), said.begin(), said.end());
    if (!unsent_.empty()) {
      const LineResult sent = line_.send(unsent_);
      if (sent.status == LineStatus::Closed) {
        why_ = "the line closed during the handshake: " + ErrorText(line_.lastError());
        return Step::Failed;
      }
      if (sent.status == LineStatus::Good)
        unsent_.erase(unsent_.begin(), unsent_.begin() + std::ptrdiff_t(sent.count));
    }
    if (handshake.state() != PrivateHandshake::State::Going) break;
    // Only the handshake's bytes: what follows belongs to the call.
    const std::size_t wanted = std::min(chunk.size(), handshake.bytesWanted());
    const LineResult got = line_.receive(std::span(chunk.data(), wanted));
    if (got.status == LineStatus::Closed) {
      why_ =
          "the other side let go during the handshake (another line key, or another version of "
          "the private line)";
      // An answering modem with another key lets a caller go so, without
      // a word: it tells nobody without its key anything. So does one of
      // version 1, whatever its key.
      refusal_ = PrivateRefusal::AnotherKeyOrVersion;
      return Step::Failed;
    }
    if (got.status == LineStatus::Empty) break;
    handshake.feed(std::span(chunk.data(), got.count));
  }
  switch (handshake.state()) {
    case PrivateHandshake::State::Refused:
      why_ = handshake.refusal();
      refusal_ = handshake.refusalKind();
      return Step::Failed;
    case PrivateHandshake::State::Done:
      return Step::Done;  // what is unsent goes out before the call's first record
    case PrivateHandshake::State::Going:
      break;
  }
  return Step::Going;
}

std::unique_ptr<PrivateCall> ProvingLine::takeCall() {
  PrivateSession session = handshake_->takeSession();
  return std::make_unique<PrivateCall>(std::move(line_), std::move(session),
                                       std::exchange(unsent_, {}));
}

}  // namespace rookline::platform
