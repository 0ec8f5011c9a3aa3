// What keeping every half-move on disk costs a move: the Local writes the
// game's recovery file after each half-move, in one step (a hidden file,
// flushed, renamed over the old one, the folder flushed), so a killed
// process or a power cut leaves the old game or the new one. Measured per
// half-move of a knight shuffle against the same record written without
// the two flushes (what a crash of the program alone would survive).
//
// The figure is the disk's: it is measured in a folder made in the current
// directory, since the game is kept beside the player's saved games (/tmp
// is often memory, where a flush costs nothing).
//
//   bench_move_on_disk [--quick]   200 half-moves (--quick: 40)
#include <sys/vfs.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/SavedGame.h"
#include "files/SavedGameRecord.h"
#include "game/MoveEntry.h"
#include "game/MoveExecution.h"
#include "game/NewGame.h"
#include "support/Figures.h"

namespace {

using namespace rookline;
using namespace rookline::bench;
using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench_move_on_disk: %s\n", what.c_str());
  std::_Exit(1);
}

constexpr const char* kShuffle[] = {"G1F3", "G8F6", "F3G1", "F6G8"};

// The record as written without flushing: to a hidden file, renamed.
void WriteUnflushed(const std::filesystem::path& folder, const files::SavedGameRecord& record) {
  const std::filesystem::path temporary = folder / ".UNFLUSH.RL";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(record.data()), std::streamsize(record.size()));
    if (!out) Fail("cannot write " + temporary.string());
  }
  std::filesystem::rename(temporary, folder / "UNFLUSH.RL");
}

}  // namespace

int main(int argc, char** argv) {
  const int halfMoves = QuickRun(argc, argv) ? 40 : 200;
  std::string pattern = (std::filesystem::current_path() / "rookline-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) Fail("cannot make a folder in the current directory");
  const std::filesystem::path folder = pattern;
  struct statfs where {};
  const bool inMemory = ::statfs(folder.c_str(), &where) == 0 && where.f_type == 0x01021994;

  game::GameState game;
  game::StartGame(game, "12/18/26");
  game.whiteName = "Ada";
  game.blackName = "Ben";
  files::RecoveryOnDisk onDisk;
  std::vector<double> kept, unflushed;
  for (int i = 0; i < halfMoves; ++i) {
    const game::Move move = game::ParseMove(kShuffle[i % 4]);
    if (!game::PlayMove(game, move, "12/18/26")) Fail("the shuffle did not play");
    std::string name;
    std::error_code error;
    auto start = Clock::now();
    if (!files::KeepOnDisk(folder, game, std::nullopt, onDisk, name, error))
      Fail("the game was not kept: " + error.message());
    kept.push_back(Milliseconds(Clock::now() - start));
    start = Clock::now();
    WriteUnflushed(folder, files::EncodeSavedGame(game));
    unflushed.push_back(Milliseconds(Clock::now() - start));
  }
  std::filesystem::remove_all(folder);

  const std::string on = inMemory ? " (the folder is in memory: run it on a disk)" : "";
  Print({"a half-move kept on disk, median" + on, Percentile(kept, 50), Percentile(unflushed, 50),
         "ms", "the record written without flushing", "", true});
  Print({"a half-move kept on disk, 99th percentile" + on, Percentile(kept, 99),
         Percentile(unflushed, 99), "ms", "the record written without flushing", "", true});
  return 0;
}
