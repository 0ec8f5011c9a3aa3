/*
 * Joins a serial device to the station. Received bytes go from the device into a ring in service()
 * and leave it through takeByte; sent bytes go straight to the device, with a bounded wait when it
 * is not ready. device_ is valid only while open_ is true, and the port is registered with the
 * waiter for the same span. Waiting can leave the port closed, so open_ is tested again after each
 * wait before the device is used.
 */
#include "comm/SerialPort.h"

#include <algorithm>

#include "platform/event/Waiter.h"

namespace rookline::comm {

// A rate missing from the table takes the code of its last row. Even parity, 7 data bits and 2
// stop bits add 0x18, 0x02 and 0x04, which is 0x1E beside the rate's code.
std::uint8_t ParameterByte(int baud, char parity, int dataBits, int stopBits) {
  std::uint8_t byte = BaudCodeTable.back().code;
  for (const auto& row : BaudCodeTable)
    if (row.baud == baud) {
      byte = row.code;
      break;
    }
  if (parity == 'E' || parity == 'e')
    byte |= 0x18;
  else if (parity == 'O' || parity == 'o')
    byte |= 0x08;
  byte |= (dataBits == 7) ? 0x02 : 0x03;
  if (stopBits == 2) byte |= 0x04;
  return byte;
}

// openPort passes its settings through ParameterByte and back through here, so the device is given
// only what the byte can hold: 5 data bits, for instance, come out as 8.
platform::LineSettings SettingsFromParameterByte(std::uint8_t parameter) {
  platform::LineSettings settings;
  settings.baud = 9600;
  for (const auto& row : BaudCodeTable)
    if (row.code == (parameter & 0xE0)) settings.baud = row.baud;
  switch (parameter & 0x18) {
    case 0x18:
      settings.parity = 'E';
      break;
    case 0x08:
      settings.parity = 'O';
      break;
    default:
      settings.parity = 'N';
  }
  settings.dataBits = (parameter & 0x03) == 0x02 ? 7 : 8;
  settings.stopBits = (parameter & 0x04) ? 2 : 1;
  return settings;
}

SerialPort::SerialPort(platform::Waiter& waiter, platform::SerialWiring& wiring,
                       ModemNotReadyHandler& notReady)
    : waiter_(waiter), wiring_(wiring), notReady_(notReady) {}

SerialPort::~SerialPort() {
  closePort();
}

bool SerialPort::openPort(int port, int baud, char parity, int dataBits, int stopBits) {
  if (open_) closePort();
  // Kept before anything can fail, so hangUp can repeat the request even if this attempt does not
  // open.
  opened_ = {port, baud, parity, dataBits, stopBits};
  // Port 2 is used only when it is wired; a request for 2 without a device, or for 3, falls back
  // to port 1.
  index_ = (port == 2 && wiring_.device(2) != nullptr) ? 2 : 1;
  platform::SerialDevice* device = wiring_.device(index_);
  if (device == nullptr) {
    openFailure_ = "COM" + std::to_string(index_) + " is wired to nothing";
    return false;
  }
  const auto settings = SettingsFromParameterByte(ParameterByte(baud, parity, dataBits, stopBits));
  if (!device->open(settings)) {
    openFailure_ = device->openFailure();
    if (openFailure_.empty()) openFailure_ = "the device did not open";
    return false;
  }
  openFailure_.clear();
  // Bytes still unread from the earlier opening are dropped here, not in closePort, so they can be
  // taken while the port is closed.
  head_ = tail_ = 0;
  // Start, data, parity and stop bits: what one byte costs on the wire.
  arrival_.setRate(settings.baud, 1 + settings.dataBits + (settings.parity == 'N' ? 0 : 1) +
                                      settings.stopBits);
  arrival_.setPaced(device->pacedByRate());
  device_ = device;
  open_ = true;
  waiter_.add(*this);
  // A hold set earlier outlives closing and reopening.
  device_->wantRead(!held_);
  return true;
}

void SerialPort::closePort() {
  if (!open_) return;
  // Leaves the waiter while device_ is still set, so the waiter does not keep a closed port.
  waiter_.remove(*this);
  device_->close();
  device_ = nullptr;
  open_ = false;
}

std::size_t SerialPort::bytesWaiting() const {
  // kRingSize is added so the difference cannot fall below zero once head_ has wrapped: head_ at 2
  // and tail_ three slots before the end give 5. Equal indexes mean empty, which is why one slot
  // is kept free.
  return (head_ + kRingSize - tail_) % kRingSize;
}

std::size_t SerialPort::peek(std::span<std::uint8_t> into) const {
  const std::size_t count = std::min(into.size(), bytesWaiting());
  for (std::size_t i = 0; i < count; ++i) into[i] = ring_[(tail_ + i) % kRingSize];
  return count;
}

void SerialPort::holdReceiving(bool hold) {
  held_ = hold;
  if (open_) device_->wantRead(!held_ && bytesWaiting() < kRingSize - 1);
}

void SerialPort::awaitAllSent(platform::Duration patience) {
  if (!open_) return;
  const platform::TimePoint deadline = waiter_.clock().now() + patience;
  device_->wantWrite(true);
  // Gives up on a lost carrier too, since the remaining bytes might then never go out.
  while (open_ && !device_->allSent() && device_->carrier() && waiter_.clock().now() < deadline)
    waiter_.waitUntil(deadline);
  if (open_) device_->wantWrite(false);
}

bool SerialPort::carrierLost() const {
  // A closed port reports no loss; callers that care ask portOpen as well.
  return open_ && !device_->carrier();
}

bool SerialPort::takeByte(std::uint8_t& byte) {
  if (head_ == tail_) return false;
  byte = ring_[tail_];
  tail_ = (tail_ + 1) % kRingSize;
  // A slot has just come free, so reading can resume if a full ring had stopped it.
  if (open_ && !held_) device_->wantRead(true);
  return true;
}

void SerialPort::service() {
  if (!open_) return;
  device_->service();
  if (held_) return;
  // Take only what fits (one slot always stays free); the rest waits in the
  // device, so nothing is lost when the station falls behind.
  while (open_) {
    const std::size_t free = kRingSize - 1 - bytesWaiting();
    if (free == 0) break;
    // One read cannot run past the end of the array. With 10 slots free and head_ 3 before the
    // end, the first pass asks for 3 and, if it gets them, the next asks for 7 from the start.
    const std::size_t chunk = std::min(free, kRingSize - head_);
    const std::size_t got = device_->read(std::span<std::uint8_t>(ring_.data() + head_, chunk));
    head_ = (head_ + got) % kRingSize;
    if (got < chunk) break;
  }
  if (open_) device_->wantRead(bytesWaiting() < kRingSize - 1);
}

void SerialPort::pollFds(std::vector<pollfd>& out) const {
  if (open_) device_->pollFds(out);
}

platform::TimePoint SerialPort::nextDeadline() const {
  return open_ ? device_->nextDeadline() : platform::kForever;
}

// Reading the flag clears it, and that is also what lets sendByte send again after a hang-up.
bool SerialPort::takePlayerHangUp() {
  const bool hungUp = playerHungUp_;
  playerHungUp_ = false;
  return hungUp;
}

void SerialPort::sendByte(std::uint8_t byte) {
  if (!open_) return;         // no port answered: the byte goes nowhere
  if (playerHungUp_) return;  // the rest of an output the player cut off
  // Most bytes find the device ready: no patience to time.
  if (device_->readyToSend() && device_->write(byte)) {
    arrival_.handedOver(waiter_.clock().now());
    return;
  }
  const platform::TimePoint deadline = waiter_.clock().now() + kSendPatience;
  device_->wantWrite(true);
  while (open_ && !device_->readyToSend() && waiter_.clock().now() < deadline)
    waiter_.waitUntil(deadline);
  if (open_) device_->wantWrite(false);
  if (open_ && device_->readyToSend() && device_->write(byte)) {
    arrival_.handedOver(waiter_.clock().now());
    return;
  }
  notReady_.modemNotReady(*this);
}

void SerialPort::sendNow() {
  if (open_ && device_ != nullptr) device_->sendNow();
}

LineArrival& SerialPort::lineArrival() {
  if (open_) {
    // Refreshed on each call while the port is open, because the device's measured round trip can
    // change.
    arrival_.setPaced(device_->pacedByRate());
    arrival_.setMeasuredRoundTrip(device_->measuredRoundTrip());
  }
  return arrival_;
}

void SerialPort::sendString(std::string_view text) {
  for (const char c : text.substr(0, 255)) sendByte(std::uint8_t(c));
}

void SerialPort::hangUp() {
  closePort();
  const OpenRequest request = opened_;
  openPort(request.port, request.baud, request.parity, request.dataBits, request.stopBits);
  // Until takePlayerHangUp is called, sendByte drops its bytes, so the rest of the interrupted
  // output does not run on into the reopened port.
  playerHungUp_ = true;
}

}  // namespace rookline::comm
