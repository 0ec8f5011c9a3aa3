#include "platform/modem/HayesModem.h"

#include <algorithm>
#include <cctype>

#include "platform/modem/PhoneBook.h"

namespace rookline::platform {
namespace {

constexpr int kEscapeRegister = 2;
constexpr int kCarriageReturnRegister = 3;
constexpr int kLineFeedRegister = 4;
constexpr int kBackspaceRegister = 5;
constexpr int kCarrierWaitRegister = 7;
constexpr int kGuardTimeRegister = 12;
constexpr int kHighestEscapeCharacter = 127;  // above it the escape is off

// The numeric result of a connection at a rate (Hayes result codes);
// rates without one of their own report plain CONNECT.
int connectCode(int rate) {
  switch (rate) {
    case 1200:
      return 5;
    case 2400:
      return 10;
    case 4800:
      return 11;
    case 9600:
      return 12;
    default:
      return 1;
  }
}

}  // namespace

HayesModem::Settings HayesModem::FactorySettings() {
  Settings s;
  s.s.fill(0);
  s.s[kEscapeRegister] = '+';
  s.s[kCarriageReturnRegister] = 13;
  s.s[kLineFeedRegister] = 10;
  s.s[kBackspaceRegister] = 8;
  s.s[6] = 2;  // seconds to wait for a dial tone (no effect here)
  s.s[kCarrierWaitRegister] = 50;
  s.s[8] = 2;    // comma pause (no effect here)
  s.s[9] = 6;    // carrier detect time (no effect here)
  s.s[10] = 14;  // carrier loss time (no effect here)
  s.s[11] = 95;  // tone spacing (no effect here)
  // 0.4 s rather than the customary 1 s: the station pauses half a second
  // before its three '+', and must reach command mode with a call up.
  s.s[kGuardTimeRegister] = 20;
  return s;
}

HayesModem::HayesModem(const Clock& clock, ModemOptions options, DiagnosticLog& log)
    : clock_(clock), log_(log), options_(std::move(options)), settings_(FactorySettings()) {
  listenAddress_ = ParseNetAddress(options_.listenAddress, kDefaultModemPort);
  if (listenAddress_ && listenAddress_->port != 0) defaultDialPort_ = listenAddress_->port;
}

HayesModem::~HayesModem() = default;

void HayesModem::note(std::string_view text) const {
  log_.note("modem: " + std::string(text));
}

int HayesModem::sRegister(int index) const {
  return (index >= 0 && index < kHayesRegisterCount) ? settings_.s[std::size_t(index)] : -1;
}

// ---------------------------------------------------------------------------
// The station's side

bool HayesModem::open(const LineSettings& settings) {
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
  if (!dtr_) return;
  dtr_ = false;
  const int action = settings_.dtrAction;
  static constexpr const char* kActions[] = {"ignored (&D0)", "command mode, call kept (&D1)",
                                             "hang up (&D2)", "hang up and reset (&D3)"};
  note(std::string("DTR down: ") + kActions[action]);
  if (action != 0) {  // &D0 ignores DTR altogether
    if (mode_ == Mode::Dialling) {
      dialling_.close();
      mode_ = Mode::Command;
      note("dial abandoned: DTR down");
    }
    if (ringing_.isOpen()) note("incoming call let go: DTR down");
    ringing_.close();
  }
  if (action == 1 && mode_ == Mode::Online) mode_ = Mode::Command;  // the call is kept
  if (action >= 2) hangUp("DTR down");
  if (action == 3) settings_ = FactorySettings();
  updateListener();
  // Nobody reads what the modem says while the port is closed.
  toStation_.clear();
  prefix_ = 0;
  line_.clear();
  lineLength_ = 0;
}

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
  if (mode_ == Mode::Online && n < into.size()) {
    // Only what was asked for: the rest stays in the socket.
    const LineResult got = call_.receive(into.subspan(n));
    if (got.status == LineStatus::Good) {
      n += got.count;
      callBytesReceived_ += got.count;
    } else if (got.status == LineStatus::Closed) {
      dropCall(ErrorText(call_.lastError()));
      takeQueued();
    }
  }
  return n;
}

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
      return true;
    case Mode::Online:
      if (outgoing_.size() >= kOutgoingLimit) return false;
      trackEscape(byte, now);
      outgoing_.push_back(byte);
      if (outgoing_.size() >= kOutgoingLimit / 2 && !flushOutgoing())
        dropCall(ErrorText(call_.lastError()));
      return true;
    case Mode::Command:
      break;
  }
  if (toStation_.size() >= kResponseLimit) return false;
  commandByte(byte);
  return true;
}

bool HayesModem::carrier() const {
  return call_.isOpen();
}

// ---------------------------------------------------------------------------
// Waiting

void HayesModem::service() {
  const TimePoint now = clock_.now();
  acceptCallers();
  serviceRinging();
  if (mode_ == Mode::Dialling) serviceDial();
  if (call_.isOpen()) {
    if (!flushOutgoing())
      dropCall(ErrorText(call_.lastError()));
    else if (mode_ == Mode::Online)
      checkEscape(now);
    else if (mode_ == Mode::Command && call_.hungUp())
      dropCall("the other side hung up while the call was held");
  }
}

void HayesModem::pollFds(std::vector<pollfd>& out) const {
  if (listener_.isOpen()) out.push_back({listener_.fd(), POLLIN, 0});
  if (ringing_.isOpen()) out.push_back({ringing_.fd(), TcpLine::hangUpEvents(), 0});
  if (mode_ == Mode::Dialling && dialling_.isOpen()) out.push_back({dialling_.fd(), POLLOUT, 0});
  if (call_.isOpen()) {
    short events = 0;
    if (mode_ == Mode::Online && wantRead_) events |= POLLIN;
    if (mode_ == Mode::Command) events |= TcpLine::hangUpEvents();
    if (!outgoing_.empty()) events |= POLLOUT;
    // Nothing asked for: leave the socket out, or a broken connection
    // would wake the station over and over until it reads again.
    if (events != 0) out.push_back({call_.fd(), events, 0});
  }
}

TimePoint HayesModem::nextDeadline() const {
  // Words for the station are waiting: have them read straight away.
  if (dtr_ && wantRead_ && !toStation_.empty()) return clock_.now();
  TimePoint next = kForever;
  if (mode_ == Mode::Online && escapeCount_ == 3)
    next = std::min(next, lastStationByte_ + guardTime());
  if (mode_ == Mode::Dialling) next = std::min(next, dialDeadline_);
  if (ringing_.isOpen()) next = std::min(next, nextRing_);
  return next;
}

// ---------------------------------------------------------------------------
// Command mode

void HayesModem::commandByte(std::uint8_t byte) {
  if (settings_.echo) toStation_.push_back(byte);
  if (byte == settings_.s[kBackspaceRegister]) {
    if (prefix_ == 2 && lineLength_ > 0) {
      if (lineLength_ <= kMaxCommandLine) line_.pop_back();
      --lineLength_;
    } else if (prefix_ > 0) {
      --prefix_;
    }
    return;
  }
  const bool isA = byte == 'A' || byte == 'a';
  switch (prefix_) {
    case 0:  // anything before "AT" does not count
      if (isA) prefix_ = 1;
      return;
    case 1:
      prefix_ = (byte == 'T' || byte == 't') ? 2 : isA ? 1 : 0;
      line_.clear();
      lineLength_ = 0;
      return;
    default:
      break;
  }
  if (byte == settings_.s[kCarriageReturnRegister]) {
    prefix_ = 0;
    executeLine();
    return;
  }
  if (byte < 0x20 || byte == 0x7F) return;  // other control characters do not count
  // line_ keeps the first kMaxCommandLine characters; lineLength_ counts
  // them all, so backspacing a too-long line can bring it back in bounds.
  if (lineLength_ < kMaxCommandLine) line_.push_back(char(byte));
  ++lineLength_;
}

void HayesModem::executeLine() {
  const bool tooLong = lineLength_ > kMaxCommandLine;
  const std::string text = std::move(line_);
  line_.clear();
  lineLength_ = 0;
  const auto commands = tooLong ? std::nullopt : ParseHayesCommands(text);
  if (!commands) {
    result(Result::Error);
    return;
  }
  for (const HayesCommand& command : *commands) {
    bool finished = false;  // the command gives its own result
    if (!execute(command, finished)) {
      result(Result::Error);
      return;
    }
    if (finished) return;
  }
  result(Result::Ok);
}

bool HayesModem::execute(const HayesCommand& command, bool& finished) {
  using Kind = HayesCommand::Kind;
  switch (command.kind) {
    case Kind::Dial:
      finished = true;
      startDial(command);
      return true;
    case Kind::SetRegister: {
      auto& reg = settings_.s[std::size_t(command.registerNumber)];
      const std::uint8_t old = reg;
      reg = std::uint8_t(command.value);
      if (command.registerNumber == 0 && reg != old) note("S0=" + std::to_string(reg));
      if (command.registerNumber == 0) notTakingCallsBecause_.clear();
      if (command.registerNumber == 0 && !updateListener()) {
        // Cannot take calls: say why (the address and the system's reason)
        // before the ERROR, rather than pretend; ATI1 says it again.
        notTakingCallsBecause_ = listenProblem_;
        reg = old;
        updateListener();
        if (!notTakingCallsBecause_.empty()) {
          std::string why = notTakingCallsBecause_;
          why.front() = char(std::toupper(static_cast<unsigned char>(why.front())));
          informationText(why);
        }
        return false;
      }
      return true;
    }
    case Kind::QueryRegister: {
      std::string value = std::to_string(settings_.s[std::size_t(command.registerNumber)]);
      value.insert(0, 3 - value.size(), '0');
      informationText(value);
      return true;
    }
    case Kind::Ampersand:
      if (command.letter == 'F') {
        settings_ = FactorySettings();
        updateListener();
      } else {  // 'D'
        settings_.dtrAction = command.value;
      }
      return true;
    case Kind::Basic:
      break;
  }
  switch (command.letter) {
    case 'E':
      settings_.echo = command.value == 1;
      break;
    case 'V':
      settings_.verbose = command.value == 1;
      break;
    case 'Q':
      settings_.quiet = command.value == 1;
      break;
    case 'L':
      settings_.volume = command.value;
      break;
    case 'M':
      settings_.speaker = command.value;
      break;
    case 'X':
      settings_.resultSet = command.value;
      break;
    case 'I':
      informationText(information(command.value));
      break;
    case 'H':
      if (command.value == 0) hangUp("ATH");
      break;
    case 'Z':
      hangUp("ATZ");
      settings_ = FactorySettings();
      updateListener();
      break;
    case 'A':
      finished = true;
      if (ringing_.isOpen())
        answer();
      else
        result(Result::NoCarrier);
      break;
    case 'O':
      finished = true;
      if (call_.isOpen()) {
        note("back online (ATO)");
        goOnline(true);
      } else
        result(Result::NoCarrier);
      break;
    default:
      return false;
  }
  return true;
}

std::string HayesModem::information(int which) const {
  const std::string lineEnd = {char(settings_.s[kCarriageReturnRegister]),
                               char(settings_.s[kLineFeedRegister])};
  switch (which) {
    case 0:
      return "Rookline built-in modem, Hayes compatible, line over TCP";
    case 1:
      if (callPort_ == 0)
        return notTakingCallsBecause_.empty() ? "Not taking calls"
                                              : "Not taking calls: " + notTakingCallsBecause_;
      return "Taking calls on " +
             FormatNetAddress({listenAddress_ ? listenAddress_->host : "", callPort_}) +
             (listener_.isOpen() ? "" : " when the line is free");
    default: {
      const PhoneBook book = PhoneBook::Load(options_.phoneBook, defaultDialPort_);
      std::string text = "Phone book " + options_.phoneBook.string() + ": " +
                         std::to_string(book.entries().size()) + " entries";
      for (const PhoneBookProblem& problem : book.problems())
        text += lineEnd + "Line " + std::to_string(problem.line) + " skipped: " + problem.reason;
      return text;
    }
  }
}

void HayesModem::informationText(std::string_view text) {
  const std::string lineEnd = {char(settings_.s[kCarriageReturnRegister]),
                               char(settings_.s[kLineFeedRegister])};
  if (settings_.verbose) queueForStation(lineEnd);
  queueForStation(text);
  queueForStation(lineEnd);
}

void HayesModem::result(Result r) {
  if (settings_.quiet) return;
  if (r == Result::Busy && settings_.resultSet < 3) r = Result::NoCarrier;
  const char cr = char(settings_.s[kCarriageReturnRegister]);
  const char lf = char(settings_.s[kLineFeedRegister]);
  const bool withRate = settings_.resultSet >= 1;
  if (!settings_.verbose) {
    static constexpr int kCodes[] = {0, 1, 2, 3, 4, 7};
    const int code = (r == Result::Connect && withRate) ? connectCode(rate_) : kCodes[int(r)];
    queueForStation(std::to_string(code) + cr);
    return;
  }
  static constexpr const char* kWords[] = {"OK", "CONNECT", "RING", "NO CARRIER", "ERROR", "BUSY"};
  std::string word = kWords[int(r)];
  if (r == Result::Connect && withRate) word += " " + std::to_string(rate_);
  queueForStation(std::string{cr, lf} + word + cr + lf);
}

void HayesModem::queueForStation(std::string_view bytes) {
  toStation_.insert(toStation_.end(), bytes.begin(), bytes.end());
}

// ---------------------------------------------------------------------------
// Calls

bool HayesModem::lineInUse() const {
  return call_.isOpen() || ringing_.isOpen() || mode_ == Mode::Dialling;
}

// Listening follows S0, DTR and the line: a line in use takes no second
// call, and a caller who finds nobody listening is refused (BUSY) without
// ever being connected. The port bound first is kept for later listening.
bool HayesModem::updateListener() {
  const bool taking = settings_.s[0] > 0 && (dtr_ || settings_.dtrAction == 0);
  if (!taking) {
    if (callPort_ != 0) note("taking no calls");
    listener_.close();
    callPort_ = 0;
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
  note("taking calls on " + FormatNetAddress({address.host, callPort_}));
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
    note("incoming call from " + caller->peerName());
    ringing_ = std::move(*caller);
    settings_.s[1] = 0;
    nextRing_ = clock_.now();  // the first ring sounds at once
  }
  updateListener();
}

void HayesModem::serviceRinging() {
  if (!ringing_.isOpen()) return;
  if (ringing_.hungUp()) {  // the caller gave up
    note("the caller hung up before the answer");
    ringing_.close();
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
  call_ = std::move(ringing_);
  callBytesSent_ = callBytesReceived_ = 0;
  goOnline(true);
}

void HayesModem::goOnline(bool announce) {
  mode_ = Mode::Online;
  lastStationByte_ = clock_.now();
  escapeCount_ = 0;
  if (announce) result(Result::Connect);
}

void HayesModem::hangUp(std::string_view why) {
  if (call_.isOpen())
    note("call ended (" + std::string(why) + "): " + std::to_string(callBytesSent_) +
         " bytes sent, " + std::to_string(callBytesReceived_) + " received");
  call_.close();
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
  std::array<std::uint8_t, 1024> chunk{};
  while (!outgoing_.empty() && call_.isOpen()) {
    const std::size_t n = std::min(chunk.size(), outgoing_.size());
    std::copy_n(outgoing_.begin(), n, chunk.begin());
    const LineResult sent = call_.send(std::span<const std::uint8_t>(chunk.data(), n));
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
  if (ringing_.isOpen()) note("incoming call let go: dialling");
  ringing_.close();  // and so does one ringing in
  const PhoneBook book = PhoneBook::Load(options_.phoneBook, defaultDialPort_);
  for (const PhoneBookProblem& problem : book.problems())
    note("phone book " + options_.phoneBook.string() +
         (problem.line > 0 ? " line " + std::to_string(problem.line) : std::string()) +
         " skipped: " + problem.reason);
  std::string how;
  const auto target = RouteDialString(command.dial, book, defaultDialPort_, &how);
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
  dialling_.startConnect(std::move(endpoints));
  dialDeadline_ = clock_.now() + std::chrono::seconds(settings_.s[kCarrierWaitRegister]);
  mode_ = Mode::Dialling;
  updateListener();
  serviceDial();  // a connect on this machine may be settled already
}

void HayesModem::serviceDial() {
  switch (dialling_.connectProgress()) {
    case TcpLine::ConnectState::Connected:
      note("connected to " + dialling_.peerName());
      call_ = std::move(dialling_);
      callBytesSent_ = callBytesReceived_ = 0;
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

void HayesModem::finishDial(Result r) {
  dialling_.close();
  mode_ = Mode::Command;
  result(r);
  updateListener();
}

// ---------------------------------------------------------------------------
// Online

Duration HayesModem::guardTime() const {
  return std::chrono::milliseconds(20 * settings_.s[kGuardTimeRegister]);
}

void HayesModem::trackEscape(std::uint8_t byte, TimePoint now) {
  const int escape = settings_.s[kEscapeRegister];
  const Duration guard = guardTime();
  const Duration since = now - lastStationByte_;
  const bool quietBefore = since >= guard;
  const bool closeBehind = guard == Duration::zero() || since < guard;
  if (escape > kHighestEscapeCharacter || byte != escape)
    escapeCount_ = 0;
  else if (escapeCount_ >= 1 && escapeCount_ <= 2 && closeBehind)
    ++escapeCount_;
  else if (quietBefore)
    escapeCount_ = 1;
  else
    escapeCount_ = 0;  // a fourth in a row, or one without the guard time before it
  lastStationByte_ = now;
}

void HayesModem::checkEscape(TimePoint now) {
  if (mode_ != Mode::Online || escapeCount_ != 3) return;
  if (now - lastStationByte_ < guardTime()) return;
  escapeCount_ = 0;
  mode_ = Mode::Command;
  prefix_ = 0;
  line_.clear();
  lineLength_ = 0;
  note("escape: command mode, call held");
  result(Result::Ok);
}

}  // namespace rookline::platform
