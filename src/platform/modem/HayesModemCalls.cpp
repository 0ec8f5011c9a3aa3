// The built-in modem's calls: listening and ringing, dialling, the call
// that is up and its socket, and hanging up.
#include "platform/modem/HayesModem.h"

#include <algorithm>
#include <cctype>

#include "platform/event/Clock.h"
#include "platform/modem/GuestRoom.h"
#include "platform/modem/HayesRegisters.h"
#include "platform/modem/KeylessAnswerLine.h"
#include "platform/modem/PhoneBook.h"

namespace rookline::platform {

bool HayesModem::lineInUse() const {
  return callUp() || ringing() || mode_ == Mode::Dialling;
}

// Listening follows S0, DTR and the line: a line in use takes no second
// call, and a caller who finds nobody listening is refused (BUSY) without
// ever being connected. The port bound first is kept for later listening.
bool HayesModem::updateListener() {
  const bool taking = settings_.s[0] > 0 && (dtr_ || settings_.dtrAction == 0);
  if (givenLineOnly_) {  // the call it was started with, and no other
    if (taking && givenLine_.isOpen() && !lineInUse()) {
      note("the call this modem was started with rings");
      ringing_ = std::make_unique<KeylessAnswerLine>(std::move(givenLine_), clock_, kHelloHold, log_);
      settings_.s[1] = 0;
      nextRing_ = clock_.now();
    }
    return true;
  }
  if (!taking) {
    if (takingCalls_) note("taking no calls");
    listener_.close();
    callPort_ = 0;
    takingCalls_ = false;
    listenProblem_.clear();
    return true;
  }
  if (lineInUse()) {
    if (listener_.isOpen()) note("line in use: not listening");
    listener_.close();
    return true;
  }
  if (listener_.isOpen()) return true;
  if (!listenAddress_) return false;
  NetAddress address = *listenAddress_;
  if (address.port == 0 && callPort_ != 0) address.port = callPort_;
  if (!listener_.listen(address)) {
    const std::string problem = "cannot take calls on " + FormatNetAddress(address) + ": " +
                                ErrorText(listener_.lastError());
    if (problem != listenProblem_) note(problem);
    listenProblem_ = problem;
    return false;
  }
  listenProblem_.clear();
  callPort_ = listener_.port();
  takingCalls_ = true;
  address.port = callPort_;
  note("taking calls on " + FormatNetAddress(address));
  return true;
}

void HayesModem::acceptCallers() {
  while (auto caller = listener_.accept()) {
    if (lineInUse()) {
      // Came in the instant before the listening socket closed.
      note("caller from " + caller->peerName() + " let go: the line is in use");
      caller->abort();
      continue;
    }
    if (options_.lineKey) {  // no ring before the caller proves the key
      screen_.add(std::move(*caller), *options_.lineKey);
      serviceScreening();
      continue;
    }
    note("incoming call from " + caller->peerName());
    // A caller may want a private line this modem cannot give.
    ringing_ = std::make_unique<KeylessAnswerLine>(std::move(*caller), clock_, kHelloHold, log_);
    settings_.s[1] = 0;
    nextRing_ = clock_.now();  // the first ring sounds at once
  }
  updateListener();
}

void HayesModem::serviceRinging() {
  if (!ringing()) return;
  if (ringing_->hungUp()) {  // the caller gave up
    note("the caller hung up before the answer");
    ringing_.reset();
    updateListener();
    return;
  }
  const TimePoint now = clock_.now();
  if (now < nextRing_) return;
  auto& rings = settings_.s[1];
  if (rings < 255) ++rings;
  result(Result::Ring);
  nextRing_ = now + kRingInterval;
  if (settings_.s[0] > 0 && rings >= settings_.s[0]) answer();
}

void HayesModem::answer() {
  note("answered after " + std::to_string(settings_.s[1]) + " ring(s)");
  callStarted(std::move(ringing_));
  goOnline(true);
}

void HayesModem::goOnline(bool announce) {
  mode_ = Mode::Online;
  lastStationByte_ = clock_.now();
  escapeCount_ = 0;
  if (announce) result(Result::Connect);
}

void HayesModem::hangUp(std::string_view why) {
  if (callUp())
    note("call ended (" + std::string(why) + "): " + std::to_string(callBytesSent_) +
         " bytes sent, " + std::to_string(callBytesReceived_) + " received");
  if (call_) call_->close();
  call_.reset();
  if (ownCall_) {
    ownCall_ = false;
    options_.ownNumbers->hungUp();
  }
  outgoing_.clear();
  escapeCount_ = 0;
  if (mode_ == Mode::Online) mode_ = Mode::Command;
  updateListener();
}

void HayesModem::dropCall(std::string_view why) {
  hangUp(why);
  note("NO CARRIER");
  result(Result::NoCarrier);
}

bool HayesModem::flushOutgoing() {
  if (!call_->flush()) return false;
  std::array<std::uint8_t, 1024> chunk{};
  while (!outgoing_.empty() && callUp()) {
    const std::size_t n = std::min(chunk.size(), outgoing_.size());
    std::copy_n(outgoing_.begin(), n, chunk.begin());
    const LineResult sent = call_->send(std::span<const std::uint8_t>(chunk.data(), n));
    if (sent.status == LineStatus::Closed) return false;
    if (sent.status == LineStatus::Empty) break;
    outgoing_.erase(outgoing_.begin(), outgoing_.begin() + std::ptrdiff_t(sent.count));
    callBytesSent_ += sent.count;
    if (sent.count < n) break;
  }
  return true;
}

void HayesModem::startDial(const HayesCommand& command) {
  hangUp("dialling again");  // a call held in command mode gives way to the new one
  if (ringing()) note("incoming call let go: dialling");
  ringing_.reset();  // and so does one ringing in
  screen_.letEveryCallerGo("dialling");
  if (!options_.placesCalls) {
    note("NO CARRIER: this modem only answers");
    result(Result::NoCarrier);
    return;
  }
  if (dialOwnNumber(command)) return;
  if (const auto guest = GuestDialled(command.dial)) {
    startGuestDial(command.dial, *guest);
    return;
  }
  const PhoneBook book = PhoneBook::load(options_.phoneBook, defaultDialPort_);
  for (const PhoneBookProblem& problem : book.problems())
    note("phone book " + options_.phoneBook.string() +
         (problem.line > 0 ? " line " + std::to_string(problem.line) : std::string()) +
         " skipped: " + problem.reason);
  if (book.withholdsKeyFor(command.dial)) {
    // Its entry was to be private: never a call in the clear instead.
    note("NO CARRIER: the number's phone book entry has a key that " +
         options_.phoneBook.string() + " cannot keep to its owner");
    result(Result::NoCarrier);
    const std::string name = options_.phoneBook.string();
    explain(book.reach() == FileReach::AnotherOwner
                ? name + " holds a key but belongs to another user: keep keys in a file of your own."
                : name + " holds a key but others may read it: chmod 600 " + name + ".");
    return;
  }
  std::string how;
  std::optional<LineKey> entryKey;
  const auto target = RouteDialString(command.dial, book, defaultDialPort_, &how, &entryKey);
  dialKey_ = entryKey ? entryKey : options_.lineKey;
  note("dial \"" + command.dial + "\": " + how);
  auto endpoints = target ? ResolveEndpoints(*target) : std::vector<Endpoint>{};
  if (endpoints.empty()) {
    if (target)
      note("NO CARRIER: " + FormatNetAddress(*target) + " has no address");
    else
      note("NO CARRIER: the number leads nowhere");
    result(Result::NoCarrier);
    return;
  }
  diallingTo_ = FormatNetAddress(*target);
  if (dialKey_) note("the call is to be private");
  connectDial(std::move(endpoints));
}

// A guest is called on this machine, over the socket its station waits on;
// SSH carries the guest's side, so no line key is asked for. Every guest
// who fits is a candidate, longest waiting first: one whose station died
// refuses the connection and the next is tried.
void HayesModem::startGuestDial(std::string_view dial, const std::string& name) {
  dialKey_.reset();
  const std::string who = name.empty() ? "the guest waiting longest" : "guest " + name;
  note("dial \"" + std::string(dial) + "\": " + who + " in " + options_.guestRoom.string());
  if (const std::string problem = GuestRoomProblem(options_.guestRoom); !problem.empty()) {
    note("NO CARRIER: " + problem);
    result(Result::NoCarrier);
    // The player can mend the room or the group: said on the screen, as a
    // sentence, under the result.
    std::string sentence = problem + ".";
    sentence.front() = char(std::toupper(static_cast<unsigned char>(sentence.front())));
    explain(sentence);
    return;
  }
  std::vector<Endpoint> endpoints;
  for (const auto& socket : WaitingGuests(options_.guestRoom, name))
    if (socket.string().size() <= kMaxSocketPathLength)
      endpoints.push_back(LocalSocketEndpoint(socket.string()));
  if (endpoints.empty()) {
    note("NO CARRIER: no " + (name.empty() ? std::string("guest") : "guest " + name) +
         " is waiting");
    result(Result::NoCarrier);
    return;
  }
  diallingTo_ = who;
  connectDial(std::move(endpoints));
}

void HayesModem::connectDial(std::vector<Endpoint> endpoints) {
  dialling_.startConnect(std::move(endpoints));
  dialDeadline_ = clock_.now() + std::chrono::seconds(settings_.s[kCarrierWaitRegister]);
  mode_ = Mode::Dialling;
  updateListener();
  serviceDial();  // a connect on this machine may be settled already
}

// A number the owner reaches itself: its socket is connected already, so
// the call is up at once (as a connect on this machine is); one it cannot
// reach says why in one line before NO CARRIER.
bool HayesModem::dialOwnNumber(const HayesCommand& command) {
  if (options_.ownNumbers == nullptr) return false;
  std::optional<OwnCall> own = options_.ownNumbers->dial(command.dial);
  if (!own) return false;
  if (own->line < 0) {
    note("dial \"" + command.dial + "\": NO CARRIER: " + own->refusal);
    informationText(own->refusal);
    result(Result::NoCarrier);
    return true;
  }
  note("dial \"" + command.dial + "\": connected to the station's own number");
  callStarted(std::make_unique<TcpLine>(own->line));
  ownCall_ = true;
  goOnline(true);
  return true;
}

void HayesModem::serviceDial() {
  if (dialProof_) {
    serviceDialHandshake();
    return;
  }
  switch (dialling_.connectProgress()) {
    case TcpLine::ConnectState::Connected:
      if (dialKey_) {
        startDialHandshake(*dialKey_);
        return;
      }
      note("connected to " + dialling_.peerName());
      callStarted(std::make_unique<TcpLine>(std::move(dialling_)));
      goOnline(true);
      return;
    case TcpLine::ConnectState::Refused:
      note("BUSY: " + diallingTo_ + " refused the connection");
      finishDial(Result::Busy);
      return;
    case TcpLine::ConnectState::Failed:
      note("NO CARRIER: " + diallingTo_ + ": " + ErrorText(dialling_.lastError()));
      finishDial(Result::NoCarrier);
      return;
    case TcpLine::ConnectState::Connecting:
      break;
  }
  if (clock_.now() >= dialDeadline_) {
    note("NO CARRIER: no connection to " + diallingTo_ +
         " within S7=" + std::to_string(settings_.s[kCarrierWaitRegister]) + " s");
    finishDial(Result::NoCarrier);
  }
}

void HayesModem::finishDial(Result r, std::string_view sentence) {
  dialling_.close();
  endDialHandshake();
  dialKey_.reset();
  mode_ = Mode::Command;
  result(r);
  explain(sentence);
  updateListener();
}

}  // namespace rookline::platform
