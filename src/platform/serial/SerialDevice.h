#pragma once
// What a serial port is wired to: a real tty, the built-in modem, or a test
// device. The driver above it owns the receive ring; a device only moves
// bytes when asked and reports the modem status lines.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/event/EventSource.h"

namespace rookline::platform {

// Line parameters as the driver's parameter byte sets them.
struct LineSettings {
  int baud = 2400;  // the rate actually programmed (9600 for rates the PC lacks)
  char parity = 'N';
  int dataBits = 8;
  int stopBits = 1;
};

class SerialDevice : public EventSource {
 public:
  // Raises DTR and RTS and programs the line. False when the device cannot
  // be used; nothing is then held open.
  virtual bool open(const LineSettings& settings) = 0;
  // Why the last open() failed, in words for the player, naming the device
  // ("/dev/ttyUSB9: No such file or directory"); empty when it did not.
  virtual std::string openFailure() const { return {}; }
  // Drops DTR and RTS (a modem hangs up) and releases the device.
  virtual void close() = 0;
  // Takes up to into.size() received bytes without blocking; what does not
  // fit stays with the device (the operating system's buffer holds it).
  virtual std::size_t read(std::span<std::uint8_t> into) = 0;
  // Clear to send, and room to take one more byte now.
  virtual bool readyToSend() const = 0;
  // Hands one byte over; false when it could not be taken.
  virtual bool write(std::uint8_t byte) = 0;
  // Data carrier detect: a call is up.
  virtual bool carrier() const = 0;
  // Every byte written has left for the line: nothing waits in the device
  // that a hang-up (close) would throw away.
  virtual bool allSent() const { return true; }
  // A call is up and the line keeps it private (only a modem that encrypts
  // its line says so).
  virtual bool privateLine() const { return false; }
  // Whether the line carries bytes at the port's rate (a real port, a
  // modem on one), so a byte handed over leaves only once those before it
  // have; false for a line that takes them as fast as they come (the
  // built-in modem's TCP connection). The chess clock's line arrival.
  virtual bool pacedByRate() const { return true; }
  // The round trip of the call up as the line measures it (TCP's own
  // estimate); none when it cannot.
  virtual std::optional<Duration> measuredRoundTrip() const { return std::nullopt; }
  // Puts what the device holds back for the line on its way now, not at
  // the station's next wait: a board's last byte is then on the line when
  // it has been handed over, as the chess clock counts it, and not after
  // what the station does before it waits (the game kept on disk). A
  // device that writes each byte at once has nothing to do.
  virtual void sendNow() {}
  // Whether bytes are waiting to be read, so the driver can stop asking
  // while its ring is full. Used to decide what to poll for.
  virtual void wantRead(bool want) = 0;
  virtual void wantWrite(bool want) = 0;
};

// Which device each PC port is wired to on this machine.
class SerialWiring {
 public:
  virtual ~SerialWiring() = default;
  // The device for COM1 (index 1) or COM2 (index 2); null when the machine
  // has no such port.
  virtual SerialDevice* device(int index) = 0;
};

}  // namespace rookline::platform
