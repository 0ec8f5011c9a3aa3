/*
 * Builds a station with its devices in a temporary directory, runs it on a thread and publishes
 * what its terminal shows. The station thread draws into video memory; its waiter calls
 * beforeBlock(), which presents and copies the screen under mutex_, then wakes the threads in
 * waitFor(). Other threads read these copies and not the live video memory. The order is
 * construct, setClock() if wanted, start(), and at the end stop(), which the destructor also
 * calls.
 */
#include "support/StationThread.h"

#include <pthread.h>
#include <stdlib.h>
#include <time.h>

#include <fstream>
#include <stdexcept>

#include "platform/system/EndProgram.h"

namespace rookline::bench {
namespace {

std::filesystem::path MakeTempDirectory(const std::string& name) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / ("rookline-bench-" + name + "-XXXXXX")).string();
  // mkdtemp replaces the X's in place, so `pattern` holds the real path afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a directory");
  return pattern;
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

// The configuration a first run would write: COM1, 2400 bit/s, tone dialling,
// no prefix, green black pieces, yellow white pieces.
constexpr char kConfiguration[] = "1\r\n2400\r\nT\r\n\r\n2\r\n14\r\n";

// Takes the first byte of each two-byte cell as it is, so the result is in the screen's code page
// and not UTF-8.
std::string Snapshot::text(int row, int firstColumn, int lastColumn) const {
  std::string out;
  for (int column = firstColumn; column <= lastColumn; ++column)
    out += char(bytes[std::size_t(platform::VideoMemory::offset(column, row))]);
  return out;
}

bool Snapshot::shows(std::string_view what, int firstRow, int lastRow) const {
  for (int row = firstRow; row <= lastRow; ++row)
    if (text(row).find(what) != std::string::npos) return true;
  return false;
}

std::uint64_t ScreenRegion::hash(const platform::VideoMemory::Bytes& bytes) const {
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (int row = firstRow; row <= lastRow; ++row)
    for (int column = firstColumn; column <= lastColumn; ++column) {
      const auto at = std::size_t(platform::VideoMemory::offset(column, row));
      // Both bytes of the cell go in, so a change of colour alone also gives a new hash.
      for (const std::uint8_t b : {bytes[at], bytes[at + 1]}) {
        h ^= b;
        h *= 1099511628211ull;
      }
    }
  return h;
}

// Members are initialised in the order the header declares them: name_ before directory_, which is
// made from it, and both before modem_, which needs a path inside the directory.
StationThread::StationThread(std::string name, std::string listenAddress, std::string phoneBook,
                             bool referee, std::optional<platform::LineKey> lineKey)
    : name_(std::move(name)),
      directory_(MakeTempDirectory(name_)),
      modem_(clock_, platform::ModemOptions{std::move(listenAddress), directory_ / "rookline.dir",
                                            std::move(lineKey)}) {
  // Both files are in place before the station is made and long before its run can look for them.
  WriteFile(directory_ / "rookline.cfg", kConfiguration);
  WriteFile(directory_ / "rookline.dir", phoneBook);
  waiter_.add(keyboard_);
  waiter_.addBeforeBlock([this] { beforeBlock(); });
  station_ = std::make_unique<node::Station>(
      node::Machine{video_, keys_, waiter_, clock_, speaker_, wiring_, directory_});
  station_->refereeOn = referee;
}

StationThread::~StationThread() {
  // The thread uses nearly all the members, so it must have ended before they are destroyed.
  stop(std::chrono::seconds(30));
  if (thread_.joinable()) {
    // A station that would not stop: nothing can be cleaned up safely.
    std::fprintf(stderr, "%s station did not stop\n", name_.c_str());
    std::_Exit(3);
  }
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

void StationThread::setClock(const node::ClockOptions& options) {
  station_->gameClock.setOptions(options);
}

void StationThread::start() {
  thread_ = std::thread([this] {
    // Stays 1 when run() leaves by an exception caught below.
    int code = 1;
    try {
      code = station_->run();
    } catch (const std::exception& failure) {
      std::fprintf(stderr, "%s station failed: %s\n", name_.c_str(), failure.what());
    }
    // Set under the mutex, so a thread between testing finished_ and going to sleep cannot miss
    // the wake-up.
    std::lock_guard lock(mutex_);
    exitCode_ = code;
    finished_ = true;
    changed_.notify_all();
  });
}

void StationThread::beforeBlock() {
  // The waiter runs this as it does the terminal session's present: when the
  // station is about to block, or about once a frame while input keeps
  // coming. Only what reached the terminal counts as shown.
  const std::uint64_t presentsBefore = screen_.flushes.load();
  display_.present();
  // No new flush means that the terminal still shows the previous copy, which then stays with its
  // time and serial.
  if (screen_.flushes.load() == presentsBefore) return;
  // A reference suffices: this runs on the station's own thread, which is the one drawing. The
  // copy for others is made under the lock.
  const auto& bytes = video_.bytes();
  std::lock_guard lock(mutex_);
  latest_.bytes = bytes;
  latest_.cursorColumn = video_.cursorColumn();
  latest_.cursorRow = video_.cursorRow();
  latest_.at = clock_.now();
  latest_.presents = screen_.flushes.load();
  // The first copy gets serial 1, so 0 tells waitFor() that nothing has been shown yet.
  ++latest_.serial;
  const std::uint64_t board = kBoardWindow.hash(bytes);
  // A present that changes another part of the screen adds no entry. The first copy is compared
  // with 0 and so normally counts as a change.
  if (board != lastBoardHash_) {
    lastBoardHash_ = board;
    boardChanges_.push_back({latest_.at, board});
  }
  changed_.notify_all();
}

Snapshot StationThread::latest() const {
  std::lock_guard lock(mutex_);
  return latest_;
}

// The condition runs with mutex_ held, so it must not call latest() or another method that locks,
// and it should be quick.
bool StationThread::waitFor(const std::function<bool(const Snapshot&)>& condition,
                            std::chrono::milliseconds timeout, Snapshot* found) const {
  std::unique_lock lock(mutex_);
  const bool met = changed_.wait_for(
      lock, timeout, [&] { return finished_ || (latest_.serial != 0 && condition(latest_)); });
  // The end of the run also wakes the wait, so the condition is tested again: a last copy that
  // satisfies it still counts after the station has finished.
  if (!met || (finished_ && !(latest_.serial != 0 && condition(latest_)))) return false;
  if (found) *found = latest_;
  return true;
}

std::vector<RegionChange> StationThread::takeBoardChanges() {
  std::lock_guard lock(mutex_);
  std::vector<RegionChange> out;
  // Swapping empties the list under the same lock, so no change is lost or returned twice.
  out.swap(boardChanges_);
  return out;
}

std::chrono::nanoseconds StationThread::cpuTime() const {
  clockid_t id;
  timespec ts{};
  // A thread's CPU clock can be asked for only until the join, so read it before stop();
  // afterwards the result is zero.
  if (!thread_.joinable() ||
      pthread_getcpuclockid(const_cast<std::thread&>(thread_).native_handle(), &id) != 0 ||
      clock_gettime(id, &ts) != 0)
    return {};
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

bool StationThread::stop(std::chrono::milliseconds timeout) {
  // Covers a station never started and one already stopped, so stop() may be called repeatedly.
  if (!thread_.joinable()) return true;
  keyboard_.close();
  {
    std::unique_lock lock(mutex_);
    // On a timeout the thread stays joinable, so the caller may try again, and the destructor can
    // tell that it still runs.
    if (!changed_.wait_for(lock, timeout, [&] { return finished_; })) return false;
  }
  // finished_ is set in the thread's last steps, so this join is short. It comes after the lock is
  // released.
  thread_.join();
  return true;
}

}  // namespace rookline::bench
