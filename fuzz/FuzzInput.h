#pragma once
// What a fuzz target reads its decisions from: the fuzzer's bytes taken in
// order, a byte or a run of bytes at a time. Once they are used up every
// read gives 0 or nothing, so a target always finishes its script.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace rookline::fuzz {

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size)
      : bytes_(reinterpret_cast<const char*>(data), size) {}

  bool empty() const { return bytes_.empty(); }
  std::size_t left() const { return bytes_.size(); }

  std::uint8_t byte() {
    if (bytes_.empty()) return 0;
    const auto b = static_cast<std::uint8_t>(bytes_.front());
    bytes_.remove_prefix(1);
    return b;
  }
  // Up to `most` bytes.
  std::string_view bytes(std::size_t most) {
    const std::string_view out = bytes_.substr(0, std::min(most, bytes_.size()));
    bytes_.remove_prefix(out.size());
    return out;
  }
  // A run whose length (1 to most) the next byte chooses.
  std::string_view run(std::size_t most) { return bytes(1 + byte() % most); }
  std::string_view rest() { return bytes(bytes_.size()); }

 private:
  std::string_view bytes_;
};

}  // namespace rookline::fuzz
