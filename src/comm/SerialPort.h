#pragma once
// The serial port driver: one port, COM1 or COM2, with a 4096-byte receive
// ring filled as bytes arrive and emptied only by TakeByte, and a send that
// waits for the modem and the device to take each byte.
#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "comm/LineArrival.h"
#include "platform/serial/SerialDevice.h"

namespace rookline::platform {
class Waiter;
}  // namespace rookline::platform

namespace rookline::comm {

// Bits 7-5 of the PC's serial parameter byte for each rate it knows.
struct BaudCode {
  int baud;
  std::uint8_t code;
};
inline constexpr std::array<BaudCode, 8> BaudCodeTable = {{{110, 0x00},
                                                           {150, 0x20},
                                                           {300, 0x40},
                                                           {600, 0x60},
                                                           {1200, 0x80},
                                                           {2400, 0xA0},
                                                           {4800, 0xC0},
                                                           {9600, 0xE0}}};

std::uint8_t ParameterByte(int baud, char parity, int dataBits, int stopBits);
platform::LineSettings SettingsFromParameterByte(std::uint8_t parameter);

// What a station shows in its Message Window when a call comes up on a
// private line.
inline constexpr std::string_view kPrivateLineNotice =
    "The line is private: encrypted, and the other side holds the same key.";

class SerialPort;

// What the driver does when a byte finds the modem not ready: it reports,
// and the one who owns the screen decides (ask the player, hang up with
// SerialPort::HangUp, or end the run by throwing EndProgram). The byte is
// dropped either way.
class ModemNotReadyHandler {
 public:
  virtual ~ModemNotReadyHandler() = default;
  virtual void modemNotReady(SerialPort& port) = 0;
};

class SerialPort final : public platform::EventSource {
 public:
  static constexpr std::size_t kRingSize = 4096;
  // How long a byte may wait for clear-to-send and the device before the
  // modem counts as not ready.
  static constexpr platform::Duration kSendPatience = std::chrono::seconds(2);

  SerialPort(platform::Waiter& waiter, platform::SerialWiring& wiring,
             ModemNotReadyHandler& notReady);
  ~SerialPort() override;

  bool openPort(int port, int baud, char parity, int dataBits, int stopBits);
  void closePort();
  bool takeByte(std::uint8_t& byte);
  void sendByte(std::uint8_t byte);
  void sendString(std::string_view text);

  bool portOpen() const { return open_; }
  // Why the last OpenPort failed, naming the device; empty after a success.
  const std::string& openFailure() const { return openFailure_; }
  // True once after the player hung up on the modem-not-ready screen; the
  // node loop then goes on without the call (the Local off line, the
  // Remote answering again). Until it has been taken, nothing is sent: the
  // rest of what was going out would reach the modem as commands.
  bool takePlayerHangUp();
  // The player lets the call go: DTR drops and comes back, so the modem
  // hangs up and waits for commands; TakePlayerHangUp answers true once.
  void hangUp();
  int portIndex() const { return index_; }
  std::size_t bytesWaiting() const;
  // Copies the bytes waiting in the ring, oldest first, as many as fit,
  // without taking them; how many were copied.
  std::size_t peek(std::span<std::uint8_t> into) const;
  // While held, the port takes nothing from the device and tells it so:
  // the other station's bytes (and its hang-up) wait in the line and do not
  // wake a wait for something else (a child process, the line taking a
  // byte), which would wake over and over once the ring is full.
  void holdReceiving(bool hold);
  // Every byte sent has left the device for the line.
  bool allSent() const { return !open_ || device_->allSent(); }
  // Before a hang-up, which throws away what the device still holds: waits
  // until what was sent has left, the carrier is lost or `patience` passes.
  void awaitAllSent(platform::Duration patience);
  // True while the port is open and the device reports no carrier.
  bool carrierLost() const;
  // True while a call is up on a line its modem keeps private.
  bool privateLine() const { return open_ && device_ != nullptr && device_->privateLine(); }

  // When what was sent reaches the other station: the rate the port was
  // opened at, every byte handed over, and the round trip the device
  // measures now. The station sets what the player told about the line.
  LineArrival& lineArrival();
  // What the device holds back for the line goes now (SerialDevice::sendNow).
  void sendNow();

  // EventSource: moves what the device has into the ring, as much as fits.
  void service() override;
  void pollFds(std::vector<pollfd>& out) const override;
  platform::TimePoint nextDeadline() const override;

 private:
  struct OpenRequest {
    int port, baud;
    char parity;
    int dataBits, stopBits;
  };

  platform::Waiter& waiter_;
  platform::SerialWiring& wiring_;
  ModemNotReadyHandler& notReady_;
  platform::SerialDevice* device_ = nullptr;
  bool open_ = false;
  bool playerHungUp_ = false;
  bool held_ = false;  // holdReceiving
  OpenRequest opened_{1, 2400, 'N', 8, 1};  // how the port was last opened
  int index_ = 1;
  std::string openFailure_;
  std::array<std::uint8_t, kRingSize> ring_{};
  std::size_t head_ = 0;  // next slot written
  std::size_t tail_ = 0;  // oldest unread slot
  LineArrival arrival_;
};

}  // namespace rookline::comm
