#pragma once
// A terminal that shows nothing: the display hands it the changed cells as
// it would a real terminal, and it counts them. Stations on threads use it,
// since curses serves one thread only.
#include <atomic>
#include <chrono>
#include <cstdint>

#include "platform/terminal/TerminalWriter.h"

namespace rookline::bench {

class HeadlessScreen final : public platform::TerminalWriter {
 public:
  platform::TerminalSize size() const override { return {25, 80}; }
  platform::TerminalSize measure() override { return size(); }
  void drawCells(int, int, std::span<const platform::ShownCell> cells) override {
    cellsDrawn.fetch_add(cells.size(), std::memory_order_relaxed);
  }
  void placeCursor(int, int) override {}
  void flush() override {
    flushes.fetch_add(1, std::memory_order_relaxed);
    const std::int64_t now = Now();
    const std::int64_t gap = now - lastFlush.exchange(now);
    if (gap > longestGap.load()) longestGap = gap;
  }
  // From any thread: the longest time between presents is measured from now.
  void watchGaps() {
    longestGap = 0;
    lastFlush = Now();
  }
  static std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void repaintAll() override {}
  void showNotice(std::string_view) override {}
  void bell() override {}

  std::atomic<std::uint64_t> cellsDrawn{0};
  std::atomic<std::uint64_t> flushes{0};
  std::atomic<std::int64_t> lastFlush{0};   // steady clock, nanoseconds
  std::atomic<std::int64_t> longestGap{0};  // between presents since watchGaps()
};

}  // namespace rookline::bench
