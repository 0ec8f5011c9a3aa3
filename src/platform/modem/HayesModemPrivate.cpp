// The built-in modem's private line: a caller screened until it proves
// the line key rings, and a call placed proves it, a ProvingLine that
// yields the private call (PrivateCall.h) or a reason.
#include <algorithm>

#include "platform/event/Clock.h"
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

void HayesModem::serviceScreening() {
  std::unique_ptr<PrivateCall> proved = screen_.service();
  if (!proved) return;
  ringing_ = std::move(proved);
  settings_.s[1] = 0;
  nextRing_ = clock_.now();
  updateListener();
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
