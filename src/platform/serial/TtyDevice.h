#pragma once
// A real serial port (/dev/ttyS0, /dev/ttyUSB0, or a pseudo-terminal) as a
// station's serial device. Opened non-blocking and raw, at the rate and
// framing the driver asks for, with no software flow control; DTR and RTS
// go up on open and down on close, and CTS and DCD are read from the port.
//
// The modem control lines are ignored by the kernel (CLOCAL): opening does
// not wait for a carrier, and a call that ends leaves the port usable for
// the modem's command mode. The carrier is read from DCD instead. A
// pseudo-terminal has no modem control lines; there CTS and DCD count as up.
#include <termios.h>

#include <string>

#include "platform/event/Time.h"
#include "platform/system/DiagnosticLog.h"
#include "platform/serial/SerialDevice.h"

namespace rookline::platform {

class Clock;

class TtyDevice final : public SerialDevice {
 public:
  // The clock paces the re-check of CTS while a byte waits for it, since a
  // change of CTS wakes no poll(). What happens to the port is noted in the
  // log; the clock and the log outlive the device.
  TtyDevice(std::string path, const Clock& clock, DiagnosticLog& log = DiagnosticLog::none());
  ~TtyDevice() override;
  TtyDevice(const TtyDevice&) = delete;
  TtyDevice& operator=(const TtyDevice&) = delete;

  bool open(const LineSettings& settings) override;
  std::string openFailure() const override { return fd_ < 0 ? lastError_ : std::string(); }
  void close() override;
  std::size_t read(std::span<std::uint8_t> into) override;
  bool readyToSend() const override;
  bool write(std::uint8_t byte) override;
  bool carrier() const override;
  void wantRead(bool want) override { wantRead_ = want; }
  void wantWrite(bool want) override { wantWrite_ = want; }

  void service() override;
  void pollFds(std::vector<pollfd>& out) const override;
  TimePoint nextDeadline() const override;

  const std::string& path() const { return path_; }
  // Why the last open failed, or why the port stopped answering; one line.
  const std::string& lastError() const { return lastError_; }
  // False once the port has gone away (unplugged, the other end of a
  // pseudo-terminal closed): it then neither reads nor writes.
  bool usable() const { return fd_ >= 0 && !gone_; }

 private:
  // The modem status bits, or -1 where the port has none (a pseudo-terminal).
  int modemLines() const;
  void markGone(const char* what, int error);

  std::string path_;
  const Clock& clock_;
  DiagnosticLog& log_;
  int fd_ = -1;
  bool gone_ = false;
  bool wantRead_ = false;
  bool wantWrite_ = false;
  std::string lastError_;
};

// Makes a line raw and programs it as the settings say: rate, data bits,
// parity and stop bits; no software flow control; the modem lines left to
// us (CLOCAL), DTR dropped on the last close (HUPCL), output held while CTS
// is down (CRTSCTS). False for a rate the system has no speed for.
bool ApplyLineSettings(termios& tio, const LineSettings& settings);

}  // namespace rookline::platform
