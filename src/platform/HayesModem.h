#pragma once
// The built-in modem: a Hayes-compatible modem on a serial port whose
// telephone line is TCP. The station talks to it through the SerialDevice
// interface exactly as it would to a modem on a real port: AT commands in
// command mode, raw bytes once a call is up.
//
// The line, as two of these modems speak it:
// - Placing a call is a TCP connect to the address the number leads to
//   (see RouteDialString). Being refused is BUSY.
// - The called modem takes the connection at once and rings. When it
//   answers (S1 reaching S0, or ATA) it sends one byte, kAnswerTone, and
//   from then on the connection carries the stations' bytes untouched.
// - The calling modem reports CONNECT when the first byte arrives: the
//   answer tone is swallowed, any other byte (a peer that is not one of
//   these modems) is kept as the first byte of data. If the connection
//   closes before that within kBusyWindow of being made, the line was busy
//   (a modem with a call up or ringing refuses a second caller by closing
//   it at once); a later close, or no answer within S7 seconds, is
//   NO CARRIER.
// - Either side closing the connection hangs up. Online, the station first
//   reads every byte the other side sent before it hung up, then hears
//   NO CARRIER; with the call held in command mode, NO CARRIER comes at
//   once and bytes not yet read are dropped with the call.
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
// Taking calls: the modem listens only while S0 is above 0 and DTR is up
// (or &D0 says to ignore DTR); ATS0=n answers ERROR and leaves S0 as it was
// when the address cannot be listened on. Dropping DTR (close()) does what
// &D says: &D0 nothing, &D1 back to command mode keeping the call, &D2 (the
// default) hang up, &D3 hang up and reset.
//
// ATI0 names the modem, ATI1 says where it takes calls, ATI2 reads the
// phone book and lists the lines it skipped and why.
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Clock.h"
#include "platform/HayesCommand.h"
#include "platform/NetAddress.h"
#include "platform/SerialDevice.h"
#include "platform/TcpLine.h"
#include "platform/TcpListener.h"

namespace rookline::platform {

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
};

class HayesModem final : public SerialDevice {
 public:
  // What the answering modem sends when it picks up (see above).
  static constexpr std::uint8_t kAnswerTone = 0x00;
  // Time between rings of an incoming call.
  static constexpr Duration kRingInterval = std::chrono::seconds(6);
  // A call closed this soon after its connection was made, unanswered,
  // met a busy line.
  static constexpr Duration kBusyWindow = std::chrono::seconds(2);
  // Longest command line kept after "AT"; a longer one is answered ERROR.
  static constexpr std::size_t kMaxCommandLine = 255;
  // Bytes from the station that wait for the line before clear-to-send
  // falls.
  static constexpr std::size_t kOutgoingLimit = 4096;
  // Bytes for the station (echo and results) that may wait before the
  // modem stops taking commands; one command line can add a bounded
  // amount above it.
  static constexpr std::size_t kResponseLimit = 1024;

  // The clock times the guard times, rings and dial time-outs; it must
  // outlive the modem.
  HayesModem(const Clock& clock, ModemOptions options);
  ~HayesModem() override;

  // SerialDevice
  bool open(const LineSettings& settings) override;
  void close() override;
  std::size_t read(std::span<std::uint8_t> into) override;
  bool readyToSend() const override;
  bool write(std::uint8_t byte) override;
  bool carrier() const override;
  void wantRead(bool want) override { wantRead_ = want; }
  // Clear-to-send follows the modem's own buffer, so nothing to change.
  void wantWrite(bool) override {}

  // EventSource. While words for the station wait and it wants to read,
  // nextDeadline() is now, so whoever services the modem must then read
  // it (the serial port driver does) or say it does not want to.
  void service() override;
  void pollFds(std::vector<pollfd>& out) const override;
  TimePoint nextDeadline() const override;

  // For tests and the I1 information line: the port incoming calls reach,
  // 0 while not listening.
  std::uint16_t listeningPort() const { return listener_.port(); }
  bool online() const { return mode_ == Mode::Online; }
  int sRegister(int index) const;

 private:
  enum class Mode { Command, Dialling, Online };
  enum class Result { Ok, Connect, Ring, NoCarrier, Error, Busy };
  enum class DialPhase { Connecting, AwaitingAnswer };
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
  static Settings FactorySettings();

  // Command mode
  void commandByte(std::uint8_t byte);
  void executeLine();
  bool execute(const HayesCommand& command, bool& finished);
  void informationText(std::string_view text);
  std::string information(int which) const;
  void result(Result r);
  void queueForStation(std::string_view bytes);

  // Calls
  void startDial(const HayesCommand& command);
  void serviceDial();
  void finishDial(Result r);
  void acceptCallers();
  void serviceRinging();
  void answer();
  void goOnline(bool announce);
  void hangUp();
  void dropCall();
  bool updateListener();
  bool flushOutgoing();

  // Online
  void trackEscape(std::uint8_t byte, TimePoint now);
  void checkEscape(TimePoint now);
  Duration guardTime() const;

  const Clock& clock_;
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

  std::deque<std::uint8_t> toStation_;  // echo, results, the first data byte
  std::deque<std::uint8_t> outgoing_;   // station bytes the line has not taken

  TcpListener listener_;
  TcpLine ringing_;  // an incoming call not yet answered
  TimePoint nextRing_{};
  TcpLine dialling_;  // an outgoing call not yet answered
  DialPhase dialPhase_ = DialPhase::Connecting;
  TimePoint dialDeadline_{};
  TimePoint connectedAt_{};
  TcpLine call_;  // the call that is up, online or held in command mode

  TimePoint lastStationByte_{};
  int escapeCount_ = 0;
};

}  // namespace rookline::platform
