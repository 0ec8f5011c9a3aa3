#pragma once
// The PC's 80x25 colour text page: the one truth about what a station's
// screen shows. Two bytes a cell, character (code page 437) then attribute,
// rows top to bottom, columns left to right, exactly as a ScreenImage.
#include <array>
#include <cstdint>

namespace rookline::platform {

class VideoMemory {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  static constexpr int kBytes = kColumns * kRows * 2;
  // The colour adapter's segment; there is no monochrome adapter here.
  static constexpr std::uint16_t kSegment = 0xB800;

  using Bytes = std::array<std::uint8_t, kBytes>;

  VideoMemory() { clear(0x07); }

  static constexpr int offset(int column, int row) { return (row - 1) * 160 + (column - 1) * 2; }
  static constexpr bool onScreen(int column, int row) {
    return column >= 1 && column <= kColumns && row >= 1 && row <= kRows;
  }

  std::uint8_t charAt(int column, int row) const { return bytes_[offset(column, row)]; }
  std::uint8_t attrAt(int column, int row) const { return bytes_[offset(column, row) + 1]; }
  void put(int column, int row, std::uint8_t ch, std::uint8_t attr) {
    bytes_[offset(column, row)] = ch;
    bytes_[offset(column, row) + 1] = attr;
  }
  void putAttr(int column, int row, std::uint8_t attr) { bytes_[offset(column, row) + 1] = attr; }
  void clear(std::uint8_t attr) {
    for (int i = 0; i < kBytes; i += 2) {
      bytes_[i] = 0x20;
      bytes_[i + 1] = attr;
    }
  }

  const Bytes& bytes() const { return bytes_; }
  Bytes& bytes() { return bytes_; }

  // The hardware cursor, in screen coordinates.
  int cursorColumn() const { return cursorColumn_; }
  int cursorRow() const { return cursorRow_; }
  void setCursor(int column, int row) {
    cursorColumn_ = column;
    cursorRow_ = row;
  }

 private:
  Bytes bytes_{};
  int cursorColumn_ = 1;
  int cursorRow_ = 1;
};

}  // namespace rookline::platform
