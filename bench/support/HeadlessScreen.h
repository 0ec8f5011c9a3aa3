#pragma once
// A terminal that shows nothing: the display hands it the changed cells as
// it would a real terminal, and it counts them. Stations on threads use it,
// since curses serves one thread only.
#include <atomic>
#include <cstdint>

#include "platform/TerminalWriter.h"

namespace rookline::bench {

class HeadlessScreen final : public platform::TerminalWriter {
 public:
  platform::TerminalSize size() const override { return {25, 80}; }
  platform::TerminalSize measure() override { return size(); }
  void drawCells(int, int, std::span<const std::uint8_t> cells) override {
    cellsDrawn.fetch_add(cells.size() / 2, std::memory_order_relaxed);
  }
  void placeCursor(int, int) override {}
  void flush() override { flushes.fetch_add(1, std::memory_order_relaxed); }
  void repaintAll() override {}
  void showNotice(std::string_view) override {}
  void bell() override {}

  std::atomic<std::uint64_t> cellsDrawn{0};
  std::atomic<std::uint64_t> flushes{0};
};

}  // namespace rookline::bench
