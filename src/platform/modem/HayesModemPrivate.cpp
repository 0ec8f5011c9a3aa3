// The built-in modem's private line: screening a caller until it proves
// the line key and proving it on a call placed, each a ProvingLine that
// yields the private call (PrivateCall.h) or a reason.
#include <algorithm>

#include "platform/modem/HayesModem.h"

namespace rookline::platform {
namespace {

// What the player is told when a private call fails, each where it can be
// acted on.
constexpr std::string_view kSayAnotherKey = "The other station holds another line key.";
constexpr std::string_view kSayAnotherKeyOrVersion =
    "The other station holds another line key, or speaks an older private line.";
constexpr std::string_view kSayOldVersion =
    "The other station speaks an older private line: both need Rookline's private line version 2.";
constexpr std::string_view kSayNoKeyThere =
    "The other station has no line key; this call was to be private.";
constexpr std::string_view kSayNotPrivate = "The other station does not speak the private line.";
constexpr std::string_view kSayDamaged =
    "The private line failed: the other station's answer was damaged.";

std::string_view CallerSentence(PrivateRefusal refusal) {
  switch (refusal) {
    case PrivateRefusal::AnotherKey:
      return kSayAnotherKey;
    case PrivateRefusal::AnotherKeyOrVersion:
      return kSayAnotherKeyOrVersion;
    case PrivateRefusal::OldVersion:
      return kSayOldVersion;
    case PrivateRefusal::NoLineKey:
      return kSayNoKeyThere;
    case PrivateRefusal::NotPrivate:
      return kSayNotPrivate;
    case PrivateRefusal::Damaged:
    case PrivateRefusal::Replayed:
    case PrivateRefusal::None:
      break;
  }
  return kSayDamaged;
}

}  // namespace

// ---------------------------------------------------------------------------
// Answering

void HayesModem::startScreening(TcpLine caller) {
  if (screening_.size() >= kMaxScreening)
    letScreenedCallerGo(0, "room for a newer caller (" + std::to_string(kMaxScreening) +
                               " are screened at once)");
  note("caller from " + caller.peerName() + ": proving the line key");
  screening_.emplace_back(std::move(caller), PrivateRole::Answerer, *options_.lineKey,
                          clock_.now(), &answeredHellos_);
  serviceScreening();
}

void HayesModem::letScreenedCallerGo(std::size_t which, std::string_view why) {
  note("caller from " + screening_[which].peerName() + " let go: " + std::string(why));
  screening_.erase(screening_.begin() + std::ptrdiff_t(which));
}

void HayesModem::letEveryScreenedCallerGo(std::string_view why) {
  while (!screening_.empty()) letScreenedCallerGo(0, why);
}

// A caller has kHelloTime for its first message, which a holder of the key
// sends the moment it connects, and once answered the handshake's time.
TimePoint HayesModem::screeningDeadline(const ProvingLine& proving) const {
  return proving.started() + (proving.spoke() ? kHandshakeTime : kHelloTime);
}

void HayesModem::serviceScreening() {
  const auto seconds = [](Duration d) {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(d).count()) + " s";
  };
  for (std::size_t i = 0; i < screening_.size();) {
    ProvingLine& proving = screening_[i];
    const ProvingLine::Step step = proving.step();
    if (step == ProvingLine::Step::Failed) {
      letScreenedCallerGo(i, proving.why());
      continue;
    }
    if (step == ProvingLine::Step::Done) {
      // The caller confirmed last. Now it may ring, and the others
      // screened meanwhile find the line in use.
      note("incoming call from " + proving.peerName() + ": private, the key proved");
      ringing_ = proving.takeCall();
      screening_.erase(screening_.begin() + std::ptrdiff_t(i));
      letEveryScreenedCallerGo("the line is in use");
      settings_.s[1] = 0;
      nextRing_ = clock_.now();
      updateListener();
      return;
    }
    if (clock_.now() >= screeningDeadline(proving)) {
      letScreenedCallerGo(i, proving.spoke()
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
  // The handshake's own time, not what is left of S7: an answering side
  // that says nothing is no private line.
  dialProof_.emplace(std::move(dialling_), PrivateRole::Caller, key, clock_.now());
  serviceDialHandshake();
}

void HayesModem::endDialHandshake() {
  dialProof_.reset();
}

void HayesModem::serviceDialHandshake() {
  switch (dialProof_->step()) {
    case ProvingLine::Step::Failed:
      note("NO CARRIER: " + diallingTo_ + ": " + dialProof_->why());
      finishDial(Result::NoCarrier, CallerSentence(dialProof_->refusal()));
      return;
    case ProvingLine::Step::Done: {
      note("the line to " + diallingTo_ + " is private: the key proved");
      std::unique_ptr<CallLine> call = dialProof_->takeCall();
      dialProof_.reset();
      callStarted(std::move(call));  // the confirmation goes out before the first record
      goOnline(true);
      return;
    }
    case ProvingLine::Step::Going:
      break;
  }
  if (clock_.now() >= dialProof_->started() + kHandshakeTime) {
    note("NO CARRIER: " + diallingTo_ + " did not prove the line key within " +
         std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kHandshakeTime).count()) +
         " s");
    finishDial(Result::NoCarrier, kSayNotPrivate);
  }
}

// ---------------------------------------------------------------------------
// The call that is up

void HayesModem::callStarted(std::unique_ptr<CallLine> line) {
  call_ = std::move(line);
  callBytesSent_ = callBytesReceived_ = 0;
}

// The other side hung up the call that is up, or its line ended it: the
// bytes the line owes the station first, then NO CARRIER, then what the
// line says about how it ended.
void HayesModem::callClosed(std::string_view why) {
  const std::vector<std::uint8_t> owed = call_->endWhileHeld();
  queueForStation(std::string_view(reinterpret_cast<const char*>(owed.data()), owed.size()));
  callBytesReceived_ += owed.size();
  const std::string line = call_->endedBecause();
  const std::string reason = why.empty() ? line : std::string(why) + " (" + line + ")";
  const std::string sentence(call_->sayAfterEnd());
  dropCall(reason);
  explain(sentence);
}

}  // namespace rookline::platform
