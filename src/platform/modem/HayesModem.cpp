// The built-in modem as its station sees it (the serial device: DTR, reading,
// writing, clear-to-send), waiting on its sockets and clock, and the escape
// from a call to command mode.
#include "platform/modem/HayesModem.h"

#include <algorithm>

#include "platform/event/Clock.h"
#include "platform/modem/HayesRegisters.h"

namespace rookline::platform {

// Only sets things up: no listening starts here, as DTR is down until open(). An address that
// cannot be read, or one with port 0, leaves the default dial port in place.
HayesModem::HayesModem(const Clock& clock, ModemOptions options, DiagnosticLog& log)
    : clock_(clock),
      log_(log),
      options_(std::move(options)),
      settings_(factorySettings()),
      screen_(clock, log) {
  listenAddress_ = ParseNetAddress(options_.listenAddress, kDefaultModemPort);
  if (listenAddress_ && listenAddress_->port != 0) defaultDialPort_ = listenAddress_->port;
  if (options_.givenLine >= 0) {
    givenLine_ = TcpLine(options_.givenLine);
    // Cleared so that the options no longer name a descriptor that givenLine_ now has.
    options_.givenLine = -1;
    givenLineOnly_ = true;
  }
}

HayesModem::~HayesModem() = default;

void HayesModem::note(std::string_view text) const {
  log_.note("modem: " + std::string(text));
}

// -1 cannot be mistaken for a register's value, which is 0 to 255.
int HayesModem::sRegister(int index) const {
  return (index >= 0 && index < kHayesRegisterCount) ? settings_.s[std::size_t(index)] : -1;
}

// ---------------------------------------------------------------------------
// The station's side

bool HayesModem::open(const LineSettings& settings) {
  // The mode and the call are left alone, so a call kept through &D0 or &D1 is still there when
  // the port opens again. Only queued words and a half-typed command line are dropped.
  if (!dtr_) note("DTR up, " + std::to_string(settings.baud) + " bit/s");
  dtr_ = true;
  rate_ = settings.baud;
  toStation_.clear();
  prefix_ = 0;
  line_.clear();
  lineLength_ = 0;
  updateListener();
  return true;
}

void HayesModem::close() {
  // A second close() does nothing, so the &D action runs once for each drop of DTR.
  if (!dtr_) return;
  dtr_ = false;
  const int action = settings_.dtrAction;
  static constexpr const char* kActions[] = {"ignored (&D0)", "command mode, call kept (&D1)",
                                             "hang up (&D2)", "hang up and reset (&D3)"};
  note(std::string("DTR down: ") + kActions[action]);
  if (action != 0) {  // &D0 ignores DTR altogether
    if (mode_ == Mode::Dialling) {
      dialling_.close();
      endDialHandshake();
      mode_ = Mode::Command;
      note("dial abandoned: DTR down");
    }
    if (ringing()) note("incoming call let go: DTR down");
    ringing_.reset();
    screen_.letEveryCallerGo("DTR down");
  }
  if (action == 1 && mode_ == Mode::Online) mode_ = Mode::Command;  // the call is kept
  if (action >= 2) hangUp("DTR down");
  if (action == 3) settings_ = factorySettings();
  // Comes after the changes to the call and the settings, because whether to listen depends on
  // them: after &D3 the factory S0 counts.
  updateListener();
  // Nobody reads what the modem says while the port is closed.
  toStation_.clear();
  prefix_ = 0;
  line_.clear();
  lineLength_ = 0;
}

// Queued words go first, then the call's bytes fill what room is left, so a CONNECT reaches the
// station before the other side's data. With room for 10 and 4 queued, the line is asked for at
// most 6.
std::size_t HayesModem::read(std::span<std::uint8_t> into) {
  if (!dtr_) return 0;
  std::size_t n = 0;
  const auto takeQueued = [&] {
    while (n < into.size() && !toStation_.empty()) {
      into[n++] = toStation_.front();
      toStation_.pop_front();
    }
  };
  takeQueued();
  if (mode_ == Mode::Online && n < into.size() && callUp()) {
    // Only what was asked for: the rest stays in the line.
    const LineResult got = call_->receive(into.subspan(n));
    if (got.status == LineStatus::Good) {
      n += got.count;
      callBytesReceived_ += got.count;
    } else if (got.status == LineStatus::Closed) {
      callClosed({});
      // Words queued by the call's end go out in this same read, after the last of its data.
      takeQueued();
    }
  }
  return n;
}

// Uses the same limits as write(). While dialling it is true because a byte is then taken as the
// wish to abandon the call.
bool HayesModem::readyToSend() const {
  if (!dtr_) return false;
  switch (mode_) {
    case Mode::Online:
      return outgoing_.size() < kOutgoingLimit;
    case Mode::Dialling:
      return true;
    case Mode::Command:
      break;
  }
  return toStation_.size() < kResponseLimit;
}

bool HayesModem::write(std::uint8_t byte) {
  if (!dtr_) return false;
  const TimePoint now = clock_.now();
  checkEscape(now);  // a byte after the trailing guard time is a command
  switch (mode_) {
    case Mode::Dialling:
      note("NO CARRIER: dial abandoned by a byte from the station");
      finishDial(Result::NoCarrier);  // any byte from the station abandons the call
      // The byte is used up by this and does not start a command line.
      return true;
    case Mode::Online:
      // Refused before trackEscape sees it, so a byte the station offers again is not counted
      // twice towards the escape.
      if (outgoing_.size() >= kOutgoingLimit) return false;
      trackEscape(byte, now);
      outgoing_.push_back(byte);
      // From 2048 waiting bytes on, each write also tries the line; fewer wait for sendNow() or
      // service(). The byte counts as taken even if the call drops here.
      if (outgoing_.size() >= kOutgoingLimit / 2 && !flushOutgoing())
        dropCall(call_->endedBecause());
      return true;
    case Mode::Command:
      break;
  }
  if (toStation_.size() >= kResponseLimit) return false;
  commandByte(byte);
  return true;
}

void HayesModem::sendNow() {
  if (mode_ != Mode::Online || outgoing_.empty() || !callUp()) return;
  if (!flushOutgoing()) dropCall(call_->endedBecause());
}

bool HayesModem::carrier() const {
  return callUp();
}

std::optional<Duration> HayesModem::measuredRoundTrip() const {
  if (!callUp()) return std::nullopt;
  const auto roundTrip = call_->roundTrip();
  if (!roundTrip) return std::nullopt;
  return std::chrono::duration_cast<Duration>(*roundTrip);
}

// ---------------------------------------------------------------------------
// Waiting

void HayesModem::service() {
  const TimePoint now = clock_.now();
  acceptCallers();
  serviceScreening();
  serviceRinging();
  if (mode_ == Mode::Dialling) serviceDial();
  if (callUp()) {
    // Done in command mode too, so bytes written before the escape still go out while the call is
    // held.
    if (!flushOutgoing())
      dropCall(call_->endedBecause());
    else if (mode_ == Mode::Online)
      checkEscape(now);
    else if (mode_ == Mode::Command && call_->hungUp())
      callClosed("the other side hung up while the call was held");
  }
}

void HayesModem::pollFds(std::vector<pollfd>& out) const {
  if (listener_.isOpen()) out.push_back({listener_.fd(), POLLIN, 0});
  if (ringing()) out.push_back({ringing_->fd(), TcpLine::hangUpEvents(), 0});
  screen_.pollFds(out);
  if (dialProof_)
    out.push_back({dialProof_->fd(), short(POLLIN | (dialProof_->wantsToSend() ? POLLOUT : 0)), 0});
  // A connection being made reports its outcome by becoming writable.
  if (mode_ == Mode::Dialling && dialling_.isOpen()) out.push_back({dialling_.fd(), POLLOUT, 0});
  if (callUp()) {
    short events = 0;
    // Without wantRead_, data the station does not want yet would end every wait at once.
    if (mode_ == Mode::Online && wantRead_) events |= POLLIN;
    if (mode_ == Mode::Command) events |= TcpLine::hangUpEvents();
    // An idle socket is nearly always writable, so POLLOUT is asked for only while something waits
    // to be sent.
    if (!outgoing_.empty() || call_->sending()) events |= POLLOUT;
    // Nothing asked for: leave the socket out, or a broken connection
    // would wake the station over and over until it reads again.
    if (events != 0) out.push_back({call_->fd(), events, 0});
  }
}

TimePoint HayesModem::nextDeadline() const {
  // Words for the station are waiting: have them read straight away.
  if (dtr_ && wantRead_ && !toStation_.empty()) return clock_.now();
  // So are bytes the line holds for the station (opened from a private
  // record, say).
  if (dtr_ && wantRead_ && mode_ == Mode::Online && callUp() && call_->readable())
    return clock_.now();
  TimePoint next = kForever;
  // The guard time after the third character passes in silence, so no socket event would end the
  // wait in time.
  if (mode_ == Mode::Online && escapeCount_ == 3)
    next = std::min(next, lastStationByte_ + guardTime());
  if (mode_ == Mode::Dialling)
    next = std::min(next, dialProof_ ? dialProof_->started() + kHandshakeTime : dialDeadline_);
  if (mode_ == Mode::Online && callUp()) next = std::min(next, call_->nextDeadline());
  if (ringing()) next = std::min(next, nextRing_);
  next = std::min(next, screen_.nextDeadline());
  return next;
}

// ---------------------------------------------------------------------------
// Online

Duration HayesModem::guardTime() const {
  // S12 counts fiftieths of a second, 20 ms each: 20 gives 400 ms, and the highest value, 255,
  // gives 5.1 s.
  return std::chrono::milliseconds(20 * settings_.s[kGuardTimeRegister]);
}

// Counts escape characters in a row, 3 being a full set that checkEscape acts on. With a 400 ms
// guard, three of them at 0, 100 and 200 ms after a silence count 1, 2, 3, and the escape is due
// at 600 ms. If the second comes only at 500 ms, it counts as a new first one.
void HayesModem::trackEscape(std::uint8_t byte, TimePoint now) {
  const int escape = settings_.s[kEscapeRegister];
  const Duration guard = guardTime();
  const Duration since = now - lastStationByte_;
  const bool quietBefore = since >= guard;
  // With no guard time, "since < guard" could not hold, and the count would never pass 1.
  const bool closeBehind = guard == Duration::zero() || since < guard;
  if (escape > kHighestEscapeCharacter || byte != escape)
    escapeCount_ = 0;
  else if (escapeCount_ >= 1 && escapeCount_ <= 2 && closeBehind)
    ++escapeCount_;
  else if (quietBefore)
    escapeCount_ = 1;
  else
    escapeCount_ = 0;  // a fourth in a row, or one without the guard time before it
  // Set for every byte, not just escape characters, since any byte breaks the silence.
  lastStationByte_ = now;
}

// Called from service() and, before each byte is handled, from write(), so the switch does not
// depend on which comes first once the guard time is over.
void HayesModem::checkEscape(TimePoint now) {
  if (mode_ != Mode::Online || escapeCount_ != 3) return;
  if (now - lastStationByte_ < guardTime()) return;
  escapeCount_ = 0;
  // Only the mode changes; call_ stays open. The command line starts empty, so the next byte is
  // read as the start of a new "AT".
  mode_ = Mode::Command;
  prefix_ = 0;
  line_.clear();
  lineLength_ = 0;
  note("escape: command mode, call held");
  result(Result::Ok);
}

}  // namespace rookline::platform
