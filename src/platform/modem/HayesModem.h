#pragma once
// The built-in modem: a Hayes-compatible modem on a serial port whose
// telephone line is TCP. The station talks to it through the SerialDevice
// interface exactly as it would to a modem on a real port: AT commands in
// command mode, raw bytes once a call is up.
//
// The line is a TCP connection that carries the stations' bytes and
// nothing else. Other TCP modem emulators speak the same way, so this modem
// calls them and answers them, and a plain TCP client or server will do as
// the other end:
// - Placing a call is a TCP connect to the address the number leads to
//   (see RouteDialString). The calling modem says CONNECT as soon as the
//   connection is made. Refused is BUSY; any other failure, or no
//   connection within S7 seconds, is NO CARRIER.
// - The called modem takes a connection at once and rings, RING for its
//   own station every kRingInterval. It answers when S1 reaches S0, or on
//   ATA, and says CONNECT; it puts nothing on the line. What the caller
//   sent before the answer waits in the connection and reaches the station
//   after the CONNECT.
// - A modem listens only while its line is free: with a call up, ringing
//   or being placed it closes its listening socket, so a second caller is
//   refused and hears BUSY. (Callers still proving the line key do not
//   make it busy.) (One who connects in the instant before the
//   socket closes is let go at once: CONNECT, then NO CARRIER.)
// - Either side closing the connection hangs up. Online, the station first
//   reads every byte the other side sent before it hung up, then hears
//   NO CARRIER; with the call held in command mode, NO CARRIER comes at
//   once and bytes not yet read are dropped with the call (except those a
//   modem without a key held as a possible private first message: they
//   come before it).
// - A number that is a host name is looked up through the system resolver
//   when dialled, which can take as long as a DNS query; addresses in
//   digits, in the phone book or typed, need no lookup.
//
// Escape to command mode ("+++" with guard times): the escape characters
// (S2, '+') are sent on as data like any other byte, so nothing typed is
// held back. When S12 fiftieths of a second passed with no byte before the
// first of three, the three came each within S12 of the one before, and S12
// then passes with no further byte, the modem returns to command mode, says
// OK and keeps the call. A fourth byte within the guard time cancels it.
// S12 = 0 means no guard time; S2 above 127 disables the escape. The
// factory guard time is 0.4 s, so the station's half-second pause before
// "+++" reaches command mode even with a call up (re-dialling).
//
// Taking calls: the modem listens only while S0 is above 0, DTR is up (or
// &D0 says to ignore DTR) and the line is free; ATS0=n answers ERROR and
// leaves S0 as it was when the address cannot be listened on, saying first
// why (the address and the system's reason), as ATI1 then does too. Dropping DTR (close()) does what
// &D says: &D0 nothing, &D1 back to command mode keeping the call, &D2 (the
// default) hang up, &D3 hang up and reset.
//
// The private line (PrivateLine.h): with a line key, the modem answers
// only a caller that proves the key, and only once it has: the caller is
// taken and screened before the first ring, and one who does not prove it
// is let go without a byte of the station's, a ring or a word to the
// station. A caller's first message must come whole within kHelloTime,
// which a holder of the key sends the moment it connects; once it has
// proved the key with it, the rest of the handshake has kHandshakeTime.
// The modem keeps listening while it screens, up to kMaxScreening callers
// at once (one more lets the one screened longest go), so that a stranger
// calling again and again cannot keep out a caller who holds the key. A
// first message it answered before (RecentHellos) is a replay, let go at
// once and unanswered. A call it places with a key (its own, or the phone
// book entry's) says CONNECT only once the answering modem proved the same
// key within kHandshakeTime of the connection; anything else is NO
// CARRIER, never a call in the clear. Above the modem the line is the same:
// the same bytes, results and rings. Hanging up sends the call's last
// record; a private call that ends without the other side's says after
// NO CARRIER that the line was cut.
//
// The modem talks to the call's line through CallLine (CallLine.h); what
// is private, or held back from a keyless answer, is the line's own.
//
// A private call that fails says why to the station that can act on it:
// after NO CARRIER, one plain sentence on a line of its own (with word
// results only, V1 and not Q1), such as "The other station holds another
// line key.". A modem without a key that answers a private caller takes
// its first message for what it is, not text for its station: it answers
// kNoLineKeyAnswer, upon which the caller hangs up, and then says "This
// station has no line key; the caller wanted a private line.". Calls in
// the clear between modems without keys carry and show exactly the same
// bytes as ever.
//
// ATI0 names the modem (and says whether its line is private), ATI1 says where it takes calls, ATI2 reads the
// phone book and lists the lines it skipped and why. The diagnostic log
// gets the same and more: where each dial led, every result and the reason
// behind it, listening, answering, DTR and the escape, and each call's
// byte counts.
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/event/Time.h"
#include "platform/system/DiagnosticLog.h"
#include "platform/modem/GuestRoom.h"
#include "platform/modem/HayesCommand.h"
#include "platform/modem/LineKey.h"
#include "platform/modem/CallLine.h"
#include "platform/modem/CallerScreen.h"
#include "platform/modem/PrivateCall.h"
#include "platform/modem/PrivateLine.h"
#include "platform/modem/NetAddress.h"
#include "platform/modem/OwnNumbers.h"
#include "platform/serial/SerialDevice.h"
#include "platform/modem/TcpLine.h"
#include "platform/modem/TcpListener.h"

namespace rookline::platform {

class Clock;

// The port the modem listens on, and dials, when none is given.
inline constexpr std::uint16_t kDefaultModemPort = 6464;

struct ModemOptions {
  // Where incoming calls are taken while S0 is above 0: "host:port",
  // "[v6]:port", or ":port" for every interface. Port 0 picks a free port.
  // Its port is also the one dialled when a number gives none (the default
  // port when it is 0 or the text cannot be read; ParseNetAddress checks
  // the text beforehand).
  std::string listenAddress = ":" + std::to_string(kDefaultModemPort);
  // Read afresh on every dial; a missing file is an empty book.
  std::filesystem::path phoneBook = "rookline.dir";
  // With a key, only callers that prove it are answered, and every call
  // placed is private (a phone book entry's own key wins); without one the
  // line is in the clear, as every other TCP modem speaks it.
  std::optional<LineKey> lineKey;
  // Numbers the modem's owner reaches itself (the robot), asked before
  // every dial; it must outlive the modem. Null for none.
  OwnNumbers* ownNumbers = nullptr;
  // A connected stream socket this process was started with: the one call
  // this modem takes, ringing as soon as it would listen (S0 above 0, DTR
  // up); it then listens nowhere, and takes no call after it. -1 for none.
  int givenLine = -1;
  // Where the guests' stations wait (GuestRoom.h): the number "guest" or
  // "guest NAME" calls one of them.
  std::filesystem::path guestRoom = std::string(kDefaultGuestRoom);
  // False for a modem that only answers (a guest's station): every dial is
  // NO CARRIER, so its player reaches nobody but the caller.
  bool placesCalls = true;
};

class HayesModem final : public SerialDevice {
 public:
  // Time between rings of an incoming call.
  static constexpr Duration kRingInterval = std::chrono::seconds(6);
  // Longest command line kept after "AT"; a longer one is answered ERROR.
  static constexpr std::size_t kMaxCommandLine = 255;
  // Bytes from the station that wait for the line before clear-to-send
  // falls.
  static constexpr std::size_t kOutgoingLimit = 4096;
  // Bytes for the station (echo and results) that may wait before the
  // modem stops taking commands; one command line can add a bounded
  // amount above it.
  static constexpr std::size_t kResponseLimit = 1024;
  // How long a caller has to prove the line key before it is let go, and
  // a caller gives the answering side to prove it.
  static constexpr Duration kHandshakeTime = CallerScreen::kHandshakeTime;
  // How long a caller has to send its first message whole, which proves
  // the key (or not): a stranger is let go after this.
  static constexpr Duration kHelloTime = CallerScreen::kHelloTime;
  // Callers screened at once.
  static constexpr std::size_t kMaxScreening = CallerScreen::kMaxScreening;
  // How long a modem without a key holds back the first bytes of a call it
  // answered while they may still be a private caller's first message.
  static constexpr Duration kHelloHold = std::chrono::seconds(1);

  // The clock times the guard times, rings and dial time-outs; it and the
  // log must outlive the modem.
  HayesModem(const Clock& clock, ModemOptions options, DiagnosticLog& log = DiagnosticLog::none());
  ~HayesModem() override;

  // SerialDevice
  bool open(const LineSettings& settings) override;
  void close() override;
  std::size_t read(std::span<std::uint8_t> into) override;
  bool readyToSend() const override;
  bool write(std::uint8_t byte) override;
  bool carrier() const override;
  bool allSent() const override { return outgoing_.empty() && !(call_ && call_->sending()); }
  bool privateLine() const override { return callUp() && call_->isPrivate(); }
  // TCP takes the bytes as they come: the line is paced by nothing here.
  bool pacedByRate() const override { return false; }
  std::optional<Duration> measuredRoundTrip() const override;
  // Writes what the station sent during the call to its socket now.
  void sendNow() override;
  void wantRead(bool want) override { wantRead_ = want; }
  // Clear-to-send follows the modem's own buffer, so nothing to change.
  void wantWrite(bool) override {}

  // EventSource. While words for the station wait and it wants to read,
  // nextDeadline() is now, so whoever services the modem must then read
  // it (the serial port driver does) or say it does not want to.
  void service() override;
  void pollFds(std::vector<pollfd>& out) const override;
  TimePoint nextDeadline() const override;

  // For tests and the I1 information line: the port incoming calls reach
  // while S0 is above 0 (kept while the line is in use and the modem does
  // not listen); 0 while it takes no calls, and on a local socket.
  std::uint16_t listeningPort() const { return callPort_; }
  // Where it listens: the host of its listening address, empty for every
  // interface.
  std::string listeningHost() const { return listenAddress_ ? listenAddress_->host : ""; }
  bool online() const { return mode_ == Mode::Online; }
  int sRegister(int index) const;

 private:
  enum class Mode { Command, Dialling, Online };
  enum class Result { Ok, Connect, Ring, NoCarrier, Error, Busy };
  struct Settings {
    bool echo = true;
    bool verbose = true;
    bool quiet = false;
    int volume = 1;
    int speaker = 1;
    int resultSet = 4;
    int dtrAction = 2;
    std::array<std::uint8_t, kHayesRegisterCount> s{};
  };
  static Settings factorySettings();

  // Command mode
  void commandByte(std::uint8_t byte);
  void executeLine();
  bool execute(const HayesCommand& command, bool& finished);
  bool executeBasic(const HayesCommand& command, bool& finished);
  void informationText(std::string_view text);
  std::string information(int which) const;
  void result(Result r);
  // One plain sentence for the station's player after a result: why a
  // private call failed.
  void explain(std::string_view sentence);
  void queueForStation(std::string_view bytes);

  // Calls
  void startDial(const HayesCommand& command);
  void startGuestDial(std::string_view dial, const std::string& name);
  void connectDial(std::vector<Endpoint> endpoints);
  bool dialOwnNumber(const HayesCommand& command);
  void serviceDial();
  void finishDial(Result r, std::string_view sentence = {});
  void acceptCallers();
  void serviceRinging();
  void answer();
  void goOnline(bool announce);
  void hangUp(std::string_view why);
  void dropCall(std::string_view why);
  bool lineInUse() const;
  bool callUp() const { return call_ && call_->isOpen(); }
  bool ringing() const { return ringing_ && ringing_->isOpen(); }
  bool updateListener();
  bool flushOutgoing();

  // The private line: callers proving the key before any ring
  // (CallerScreen.h), and a call placed proving it, a phase that yields a
  // private call or a reason (PrivateCall.h).
  void serviceScreening();
  void startDialHandshake(const LineKey& key);
  void serviceDialHandshake();
  void endDialHandshake();

  // The call that is up
  void callStarted(std::unique_ptr<CallLine> line);
  void callClosed(std::string_view why);

  // Online
  void trackEscape(std::uint8_t byte, TimePoint now);
  void checkEscape(TimePoint now);
  Duration guardTime() const;

  void note(std::string_view text) const;

  const Clock& clock_;
  DiagnosticLog& log_;
  ModemOptions options_;
  std::optional<NetAddress> listenAddress_;
  std::uint16_t defaultDialPort_ = kDefaultModemPort;
  Settings settings_;

  bool dtr_ = false;
  int rate_ = 2400;
  bool wantRead_ = true;
  Mode mode_ = Mode::Command;

  // Command line being typed: 0 waiting for 'A', 1 after 'A', 2 after "AT".
  int prefix_ = 0;
  std::string line_;            // at most kMaxCommandLine characters kept
  std::size_t lineLength_ = 0;  // characters typed, kept or not

  std::deque<std::uint8_t> toStation_;  // echo and results
  std::deque<std::uint8_t> outgoing_;   // station bytes the line has not taken

  TcpListener listener_;
  std::uint16_t callPort_ = 0;  // where calls are taken; bound once, kept
  bool takingCalls_ = false;    // listening, or will be when the line is free
  std::string listenProblem_;   // why the last try to listen failed
  std::string notTakingCallsBecause_;  // why the last ATS0=n found no port to listen on
  std::unique_ptr<CallLine> ringing_;  // an incoming call not yet answered
  TimePoint nextRing_{};
  TcpLine dialling_;        // an outgoing call whose connection is not yet made
  std::string diallingTo_;  // its address, for the log
  TimePoint dialDeadline_{};
  std::unique_ptr<CallLine> call_;  // the call that is up, online or held in command mode
  bool ownCall_ = false;  // call_ came from options_.ownNumbers
  TcpLine givenLine_;     // options_.givenLine until it rings
  bool givenLineOnly_ = false;
  CallerScreen screen_;                  // callers proving the key, before any ring
  std::optional<ProvingLine> dialProof_;  // the call placed, proving the key
  std::optional<LineKey> dialKey_;        // the key of the call being placed
  std::uint64_t callBytesSent_ = 0;  // for the log: the call's byte counts
  std::uint64_t callBytesReceived_ = 0;

  TimePoint lastStationByte_{};
  int escapeCount_ = 0;
};

}  // namespace rookline::platform
