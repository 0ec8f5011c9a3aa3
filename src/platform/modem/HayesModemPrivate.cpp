// The built-in modem's private line: screening a caller until it proves
// the line key, proving it on a call placed, and the call's bytes carried
// as records (PrivateLine.h).
#include <algorithm>

#include "platform/event/Clock.h"
#include "platform/modem/HayesModem.h"

namespace rookline::platform {
namespace {

// What the player is told when a private call fails, each where it can be
// acted on.
constexpr std::string_view kSayAnotherKey = "The other station holds another line key.";
constexpr std::string_view kSayNoKeyThere =
    "The other station has no line key; this call was to be private.";
constexpr std::string_view kSayNotPrivate = "The other station does not speak the private line.";
constexpr std::string_view kSayDamaged =
    "The private line failed: the other station's answer was damaged.";
constexpr std::string_view kSayNoKeyHere =
    "This station has no line key; the caller wanted a private line.";

std::string_view CallerSentence(PrivateRefusal refusal) {
  switch (refusal) {
    case PrivateRefusal::AnotherKey:
      return kSayAnotherKey;
    case PrivateRefusal::NoLineKey:
      return kSayNoKeyThere;
    case PrivateRefusal::NotPrivate:
      return kSayNotPrivate;
    case PrivateRefusal::Damaged:
    case PrivateRefusal::None:
      break;
  }
  return kSayDamaged;
}

}  // namespace

void HayesModem::Proving::end() {
  line.close();
  handshake.reset();
  unsent.clear();
}

HayesModem::Step HayesModem::stepHandshake(Proving& proving, std::string& why,
                                           PrivateRefusal& refusal) {
  PrivateHandshake& handshake = *proving.handshake;
  std::array<std::uint8_t, 128> chunk{};
  for (;;) {
    // What the handshake has to say goes out at once, whatever woke us:
    // the other side waits for it and nothing else would wake us to send.
    const auto said = handshake.takeOutput();
    if (!said.empty()) proving.spoke = true;
    proving.unsent.insert(proving.unsent.end(), said.begin(), said.end());
    if (!proving.unsent.empty()) {
      const LineResult sent = proving.line.send(proving.unsent);
      if (sent.status == LineStatus::Closed) {
        why = "the line closed during the handshake: " + ErrorText(proving.line.lastError());
        return Step::Failed;
      }
      if (sent.status == LineStatus::Good)
        proving.unsent.erase(proving.unsent.begin(),
                             proving.unsent.begin() + std::ptrdiff_t(sent.count));
    }
    if (handshake.state() != PrivateHandshake::State::Going) break;
    // Only the handshake's bytes: what follows belongs to the call.
    const std::size_t wanted = std::min(chunk.size(), handshake.bytesWanted());
    const LineResult got = proving.line.receive(std::span(chunk.data(), wanted));
    if (got.status == LineStatus::Closed) {
      why = "the other side let go during the handshake (no private line, or another key)";
      // An answering modem with another key lets a caller go so, without
      // a word: it tells nobody without its key anything.
      refusal = PrivateRefusal::AnotherKey;
      return Step::Failed;
    }
    if (got.status == LineStatus::Empty) break;
    handshake.feed(std::span(chunk.data(), got.count));
  }
  switch (handshake.state()) {
    case PrivateHandshake::State::Refused:
      why = handshake.refusal();
      refusal = handshake.refusalKind();
      return Step::Failed;
    case PrivateHandshake::State::Done:
      return Step::Done;  // what is unsent goes out before the call's first record
    case PrivateHandshake::State::Going:
      break;
  }
  return Step::Going;
}

// ---------------------------------------------------------------------------
// Answering

void HayesModem::startScreening(TcpLine caller) {
  if (screening_.size() >= kMaxScreening)
    letScreenedCallerGo(0, "room for a newer caller (" + std::to_string(kMaxScreening) +
                               " are screened at once)");
  note("caller from " + caller.peerName() + ": proving the line key");
  Proving& proving = screening_.emplace_back();
  proving.line = std::move(caller);
  proving.handshake =
      std::make_unique<PrivateHandshake>(PrivateRole::Answerer, *options_.lineKey);
  proving.started = clock_.now();
  proving.deadline = proving.started + kHelloTime;
  serviceScreening();
}

void HayesModem::letScreenedCallerGo(std::size_t which, std::string_view why) {
  Proving& proving = screening_[which];
  note("caller from " + proving.line.peerName() + " let go: " + std::string(why));
  proving.end();
  screening_.erase(screening_.begin() + std::ptrdiff_t(which));
}

void HayesModem::letEveryScreenedCallerGo(std::string_view why) {
  while (!screening_.empty()) letScreenedCallerGo(0, why);
}

void HayesModem::serviceScreening() {
  const auto seconds = [](Duration d) {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(d).count()) + " s";
  };
  for (std::size_t i = 0; i < screening_.size();) {
    Proving& proving = screening_[i];
    std::string why;
    PrivateRefusal refusal = PrivateRefusal::None;
    const Step step = stepHandshake(proving, why, refusal);
    if (step == Step::Failed) {
      letScreenedCallerGo(i, why);
      continue;
    }
    if (step == Step::Done) {
      // Nothing left to say: the caller speaks last. Now it may ring, and
      // the others screened meanwhile find the line in use.
      note("incoming call from " + proving.line.peerName() + ": private, the key proved");
      ringingPrivacy_.emplace(proving.handshake->takeSession());
      ringing_ = std::move(proving.line);
      screening_.erase(screening_.begin() + std::ptrdiff_t(i));
      letEveryScreenedCallerGo("the line is in use");
      settings_.s[1] = 0;
      nextRing_ = clock_.now();
      updateListener();
      return;
    }
    proving.deadline = proving.started + (proving.spoke ? kHandshakeTime : kHelloTime);
    if (clock_.now() >= proving.deadline) {
      letScreenedCallerGo(i, proving.spoke
                                 ? "the line key was not proved within " + seconds(kHandshakeTime)
                                 : "the line key was not proved: no first message within " +
                                       seconds(kHelloTime));
      continue;
    }
    ++i;
  }
}

// ---------------------------------------------------------------------------
// Calling

void HayesModem::startDialHandshake(const LineKey& key) {
  note("connected to " + dialling_.peerName() + ": proving the line key");
  dialProof_.line = std::move(dialling_);
  dialProof_.handshake = std::make_unique<PrivateHandshake>(PrivateRole::Caller, key);
  dialProof_.unsent.clear();
  // The handshake's own time, not what is left of S7: an answering side
  // that says nothing is no private line.
  dialProof_.deadline = clock_.now() + kHandshakeTime;
  serviceDialHandshake();
}

void HayesModem::serviceDialHandshake() {
  std::string why;
  PrivateRefusal refusal = PrivateRefusal::None;
  switch (stepHandshake(dialProof_, why, refusal)) {
    case Step::Failed:
      note("NO CARRIER: " + diallingTo_ + ": " + why);
      finishDial(Result::NoCarrier, CallerSentence(refusal));
      return;
    case Step::Done: {
      note("the line to " + diallingTo_ + " is private: the key proved");
      PrivateSession session = dialProof_.handshake->takeSession();
      std::vector<std::uint8_t> confirmation = std::move(dialProof_.unsent);
      TcpLine line = std::move(dialProof_.line);
      dialProof_.end();
      callStarted(std::move(line), std::move(session));
      sealed_ = std::move(confirmation);  // goes out before the first record
      goOnline(true);
      return;
    }
    case Step::Going:
      break;
  }
  if (clock_.now() >= dialProof_.deadline) {
    note("NO CARRIER: " + diallingTo_ + " did not prove the line key within " +
         std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kHandshakeTime).count()) +
         " s");
    finishDial(Result::NoCarrier, kSayNotPrivate);
  }
}

void HayesModem::callStarted(TcpLine line, std::optional<PrivateSession> privacy) {
  call_ = std::move(line);
  privacy_ = std::move(privacy);
  opened_.clear();
  openedRead_ = 0;
  sealed_.clear();
  helloWatch_ = false;
  heldHello_.clear();
  callerWantedPrivacy_ = false;
  callBytesSent_ = callBytesReceived_ = 0;
}

// A call this modem answered without a key: its first bytes are held while
// they may be a private caller's first message. That message is no text
// for the station: it is answered kNoLineKeyAnswer, upon which the caller
// hangs up, and the station is told why when it does. Anything else is the
// station's, in order, the moment it cannot be one (a plain caller's first
// byte, as a rule). False while bytes are held.
bool HayesModem::watchForHello() {
  std::array<std::uint8_t, kPrivateHelloBytes> chunk{};
  const LineResult got =
      call_.receive(std::span(chunk.data(), kPrivateHelloBytes - heldHello_.size()));
  if (got.status == LineStatus::Good) {
    if (heldHello_.empty()) heldSince_ = clock_.now();
    heldHello_.insert(heldHello_.end(), chunk.begin(), chunk.begin() + std::ptrdiff_t(got.count));
  }
  const bool mayBeHello = MayBePrivateHello(heldHello_);
  if (mayBeHello && heldHello_.size() == kPrivateHelloBytes) {
    note("the caller wants a private line, and this modem has no line key");
    const std::uint8_t answer = kNoLineKeyAnswer;
    call_.send(std::span(&answer, 1));
    callerWantedPrivacy_ = true;
    helloWatch_ = false;
    heldHello_.clear();
    return true;
  }
  if (heldHello_.empty() && got.status == LineStatus::Empty) return false;  // nothing yet
  if (mayBeHello && got.status != LineStatus::Closed && clock_.now() < heldSince_ + kHelloHold)
    return false;
  helloWatch_ = false;
  queueForStation(std::string_view(reinterpret_cast<const char*>(heldHello_.data()),
                                   heldHello_.size()));
  callBytesReceived_ += heldHello_.size();
  heldHello_.clear();
  return true;
}

// The other side hung up the call that is up.
void HayesModem::callClosed(std::string_view why) {
  const bool wantedPrivacy = callerWantedPrivacy_;
  dropCall(why);
  if (wantedPrivacy) explain(kSayNoKeyHere);
}

// ---------------------------------------------------------------------------
// The call's bytes

std::size_t HayesModem::readPrivate(std::span<std::uint8_t> into) {
  std::size_t n = 0;
  while (n < into.size()) {
    if (openedRead_ < opened_.size()) {
      const std::size_t take = std::min(into.size() - n, opened_.size() - openedRead_);
      std::copy_n(opened_.begin() + std::ptrdiff_t(openedRead_), take, into.begin() + std::ptrdiff_t(n));
      openedRead_ += take;
      n += take;
      continue;
    }
    opened_.clear();
    openedRead_ = 0;
    // One record at most: the rest stays in the socket.
    std::array<std::uint8_t, PrivateSession::kMaxRecord + PrivateSession::kRecordOverhead> chunk{};
    const std::size_t wanted = std::min(chunk.size(), privacy_->bytesWanted());
    const LineResult got = call_.receive(std::span(chunk.data(), wanted));
    if (got.status == LineStatus::Empty) break;
    if (got.status == LineStatus::Closed) {
      dropCall(ErrorText(call_.lastError()));
      break;
    }
    privacy_->open(std::span(chunk.data(), got.count), opened_);
    if (privacy_->broken()) {
      dropCall("the private line failed its check: " + privacy_->problem());
      break;
    }
  }
  callBytesReceived_ += n;
  return n;
}

bool HayesModem::flushPrivate() {
  while (call_.isOpen()) {
    if (sealed_.empty()) {
      if (outgoing_.empty()) break;
      const std::size_t n = std::min(outgoing_.size(), PrivateSession::kMaxRecord);
      const std::vector<std::uint8_t> plain(outgoing_.begin(),
                                            outgoing_.begin() + std::ptrdiff_t(n));
      privacy_->seal(plain, sealed_);
      outgoing_.erase(outgoing_.begin(), outgoing_.begin() + std::ptrdiff_t(n));
      callBytesSent_ += n;
    }
    const LineResult sent = call_.send(sealed_);
    if (sent.status == LineStatus::Closed) return false;
    if (sent.status == LineStatus::Empty) break;
    sealed_.erase(sealed_.begin(), sealed_.begin() + std::ptrdiff_t(sent.count));
    if (!sealed_.empty()) break;
  }
  return true;
}

}  // namespace rookline::platform
