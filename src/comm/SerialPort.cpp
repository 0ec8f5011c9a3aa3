#include "comm/SerialPort.h"

#include "platform/pc/Keys.h"
#include "platform/system/EndProgram.h"
#include "tui/Prompts.h"

namespace rookline::comm {
namespace {

// How long a byte may wait for clear-to-send and the device before the
// modem counts as not ready.
constexpr platform::Milliseconds kSendPatience{2000};

}  // namespace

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

SerialPort::SerialPort(tui::Toolkit& toolkit, platform::SerialWiring& wiring)
    : toolkit_(toolkit), wiring_(wiring) {}

SerialPort::~SerialPort() {
  ClosePort();
}

bool SerialPort::OpenPort(int port, int baud, char parity, int dataBits, int stopBits) {
  if (open_) ClosePort();
  opened_ = {port, baud, parity, dataBits, stopBits};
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
  head_ = tail_ = 0;
  device_ = device;
  open_ = true;
  toolkit_.console.waiter().add(*this);
  device_->wantRead(true);
  return true;
}

void SerialPort::ClosePort() {
  if (!open_) return;
  toolkit_.console.waiter().remove(*this);
  device_->close();
  device_ = nullptr;
  open_ = false;
}

std::size_t SerialPort::BytesWaiting() const {
  return (head_ + kRingSize - tail_) % kRingSize;
}

bool SerialPort::CarrierLost() const {
  return open_ && !device_->carrier();
}

bool SerialPort::TakeByte(std::uint8_t& byte) {
  if (head_ == tail_) return false;
  byte = ring_[tail_];
  tail_ = (tail_ + 1) % kRingSize;
  if (open_) device_->wantRead(true);
  return true;
}

void SerialPort::service() {
  if (!open_) return;
  device_->service();
  // Take only what fits (one slot always stays free); the rest waits in the
  // device, so nothing is lost when the station falls behind.
  while (open_) {
    const std::size_t free = kRingSize - 1 - BytesWaiting();
    if (free == 0) break;
    const std::size_t chunk = std::min(free, kRingSize - head_);
    const std::size_t got = device_->read(std::span<std::uint8_t>(ring_.data() + head_, chunk));
    head_ = (head_ + got) % kRingSize;
    if (got < chunk) break;
  }
  if (open_) device_->wantRead(BytesWaiting() < kRingSize - 1);
}

void SerialPort::pollFds(std::vector<pollfd>& out) const {
  if (open_) device_->pollFds(out);
}

platform::TimePoint SerialPort::nextDeadline() const {
  return open_ ? device_->nextDeadline() : platform::kForever;
}

bool SerialPort::TakePlayerHangUp() {
  const bool hungUp = playerHungUp_;
  playerHungUp_ = false;
  return hungUp;
}

void SerialPort::SendByte(std::uint8_t byte) {
  if (!open_) return;  // no port answered: the byte goes nowhere
  if (playerHungUp_) return;  // the rest of an output the player cut off
  // Most bytes find the device ready: no patience to time.
  if (device_->readyToSend() && device_->write(byte)) return;
  auto& waiter = toolkit_.console.waiter();
  const platform::TimePoint deadline = waiter.clock().now() + kSendPatience;
  device_->wantWrite(true);
  while (open_ && !device_->readyToSend() && waiter.clock().now() < deadline)
    waiter.waitUntil(deadline);
  if (open_) device_->wantWrite(false);
  if (open_ && device_->readyToSend() && device_->write(byte)) return;
  modemNotReady();
}

void SerialPort::SendString(std::string_view text) {
  for (const char c : text.substr(0, 255)) SendByte(std::uint8_t(c));
}

// DTR drops and comes back: the modem hangs up and waits for commands.
void SerialPort::hangUp() {
  ClosePort();
  const OpenRequest request = opened_;
  OpenPort(request.port, request.baud, request.parity, request.dataBits, request.stopBits);
  playerHungUp_ = true;
}

void SerialPort::modemNotReady() {
  auto& console = toolkit_.console;
  tui::ScreenImage saved;  // its own image: this can come up over any pop-up
  tui::SaveScreen(console, saved);
  // The screen comes back whole, and so does where output was going: the
  // interrupted text goes on at its own cursor and in its own colour.
  const int cursorX = console.CursorColumn();
  const int cursorY = console.CursorRow();
  const std::uint8_t attribute = console.TextAttribute();
  console.ClearWindow();
  console.BrightOn();
  tui::CentreLine(console, 5, "Attention !!");
  console.BrightOff();
  tui::CentreLine(console, 7, "Your modem is not ready.  Please make it ready and strike");
  tui::CentreLine(console, 8, "any key.  Strike <ESC> to abort this program.");
  // A peer that stops reading would bring this screen back for every byte:
  // the player can also let the call go and carry on.
  tui::CentreLine(console, 10, "Strike H to hang up and go on without the line.");
  tui::AlarmSweep(console);
  const std::uint8_t key = console.GetKey();
  console.ClearWindow();
  if (key == 'H' || key == 'h') {
    hangUp();
    tui::CentreLine(console, 5, "The line is hung up.  Rookline goes on off line.");
    tui::CentreLine(console, 7, "Strike any key.");
    if (console.GetKey() == platform::keys::kExtended && console.KeyWaiting())
      console.GetKey();  // a whole key
    console.ClearWindow();
  } else if (key == platform::keys::kEsc) {
    // Ends the run; a game with unsaved moves is kept on the way out.
    console.ClearWindow();
    console.BrightOn();
    console.WriteLine("Program terminated.");
    console.WriteLineEnd();
    console.WriteLineEnd();
    ClosePort();
    throw EndProgram{0};
  }
  tui::RestoreScreen(console, saved);
  console.SetTextAttribute(attribute);
  console.MoveCursor(cursorX, cursorY);
}

}  // namespace rookline::comm
