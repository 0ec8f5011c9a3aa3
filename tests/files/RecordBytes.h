#pragma once
// Builds saved-game record bytes by hand, field by field at the offsets of
// the file layout, independently of the program's encoder.
#include <cstdint>
#include <string>
#include <string_view>

namespace rookline::files::test {

class RecordBytes {
 public:
  RecordBytes() : bytes_(3211, '\0') {}

  RecordBytes& text(std::size_t offset, std::string_view value) {
    bytes_[offset] = char(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) bytes_[offset + 1 + i] = value[i];
    return *this;
  }
  RecordBytes& word(std::size_t offset, int value) {
    bytes_[offset] = char(value & 0xFF);
    bytes_[offset + 1] = char((value >> 8) & 0xFF);
    return *this;
  }
  RecordBytes& byte(std::size_t offset, int value) {
    bytes_[offset] = char(value);
    return *this;
  }
  // Files and ranks 1-8; the board is file-major from offset 18.
  RecordBytes& square(int file, int rank, int glyph, int side) {
    const std::size_t at = 18 + std::size_t(file - 1) * 16 + std::size_t(rank - 1) * 2;
    return byte(at, glyph).byte(at + 1, side);
  }
  // History entry n at 149 + n*20; White's half first, then Black's.
  RecordBytes& half(int entry, bool black, int ff, int fr, int tf, int tr, int glyph, int side) {
    const std::size_t at = 149 + std::size_t(entry) * 20 + (black ? 10 : 0);
    return word(at, ff)
        .word(at + 2, fr)
        .word(at + 4, tf)
        .word(at + 6, tr)
        .byte(at + 8, glyph)
        .byte(at + 9, side);
  }
  // The starting position: rook, knight, bishop, queen, king, bishop,
  // knight, rook on ranks 1 and 8, pawns on 2 and 7, dots elsewhere.
  RecordBytes& startingPosition() {
    const int back[8] = {227, 63, 140, 15, 43, 140, 63, 227};
    for (int file = 1; file <= 8; ++file) {
      for (int rank = 3; rank <= 6; ++rank) square(file, rank, 249, 0);
      square(file, 1, back[file - 1], 1).square(file, 2, 6, 1);
      square(file, 7, 6, 0).square(file, 8, back[file - 1], 0);
    }
    return *this;
  }

  const std::string& str() const { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace rookline::files::test
