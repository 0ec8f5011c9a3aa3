/*
 * Checks the PGN export and import options at three levels: AnswerPgnCommandLine called
 * in-process, the program itself run through a shell, and games typed and saved at a headless
 * station and then exported. Tests that need files work in a temporary Folder, which doubles as
 * the directory where the code under test looks for saved games and PGN files. Expectations pin
 * the exact wording, the exit code and what is left on disk. Exported PGN is also handed to
 * pgn-extract, an outside reader, so the exporter is not measured only against the importer beside
 * it.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/PgnImport.h"
#include "files/SavedGameRecord.h"
#include "game/BoardDisplay.h"
#include "game/History.h"
#include "game/MoveExecution.h"
#include "game/NewGame.h"
#include "node/CommandInterpreter.h"
#include "node/PgnCommandLine.h"
#include "node/PgnJudge.h"
#include "node/ProgramRun.h"
#include "support/HeadlessStation.h"
#include "support/PgnFixtures.h"
#include "tui/Windows.h"

namespace rookline::node {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string_view>;
using testing::PgnFixturePath;
using testing::ReadWholeFile;

// A temporary directory that lives as long as the object and goes with everything in it. Pass it
// by reference: a copy would hold the same path, and whichever object died first would delete the
// directory under the other. Relative names given to run() are looked up in this directory, not in
// the one the tests were started from.
struct Folder {
  Folder() {
    // mkdtemp replaces the trailing X's in place, so it needs a writable string, and path can be
    // taken only after the call has succeeded.
    std::string pattern = (fs::temp_directory_path() / "rookline-pgn-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temp directory");
    path = pattern;
  }
  ~Folder() {
    // The error_code overload keeps remove_all from throwing; an exception leaving a destructor
    // would end the whole test run.
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  void write(const std::string& name, const std::string& bytes) const {
    // The stream is a temporary, closed at the end of the statement, so the bytes are written out
    // before the next call reads them. Opening truncates an existing file, which the tests that
    // write one name twice rely on; binary mode keeps records byte for byte.
    std::ofstream(path / name, std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const { return ReadWholeFile(path / name); }
  CommandLineAnswer run(const Args& args) const { return AnswerPgnCommandLine(args, path); }
  fs::path path;
};

TEST(PgnCommandLine, IsAskedForByEitherOption) {
  EXPECT_TRUE(AsksForPgn(Args{"--export-pgn", "A.RL"}));
  // The option counts in any position, here after an unrelated argument.
  EXPECT_TRUE(AsksForPgn(Args{"x", "--import-pgn"}));
  EXPECT_FALSE(AsksForPgn(Args{"--help"}));
  EXPECT_FALSE(AsksForPgn(Args{}));
}

TEST(PgnCommandLine, RefusesBadArgumentsInOneLineWithExitCode2) {
  // The folder stays empty, so neither A.RL nor GAME.PGN exists. Getting the complaint about the
  // arguments, rather than one about a missing file, shows that arguments are checked before any
  // file is opened.
  const Folder folder;
  struct Case {
    Args args;
    // Only a part of the message, searched for below, so the wording around it may change without
    // breaking the row.
    std::string_view mentions;
  } cases[] = {
      {{"--export-pgn"}, "--export-pgn takes one saved game"},
      {{"--export-pgn", "A.RL", "B.RL"}, "--export-pgn takes one saved game"},
      {{"--export-pgn", "A.RL", "--force"}, "--force goes with --import-pgn only"},
      {{"--export-pgn", "A.RL", "--import-pgn"}, "give --export-pgn or --import-pgn once"},
      {{"--export-pgn", "--export-pgn", "A.RL"}, "give --export-pgn or --import-pgn once"},
      {{"--export-pgn", "A.RL", "--colour"}, "unknown argument \"--colour\""},
      {{"--export-pgn", "dir/"}, "\"dir/\" is not a file name"},
      {{"--import-pgn", "GAME.PGN"}, "--import-pgn takes a PGN file and a name"},
      {{"--import-pgn", "GAME.PGN", "A", "B"}, "--import-pgn takes a PGN file and a name"},
      {{"--import-pgn", "GAME.PGN", "a/b"},
       "cannot name a saved game: a file name cannot hold '/'"},
      {{"--import-pgn", "GAME.PGN", "LONGERTHAN8"},
       "cannot name a saved game: a file name has at most 8 characters"},
      {{"--import-pgn", "GAME.PGN", ".RL"}, "cannot name a saved game: no file name was given"},
      {{"--import-pgn", "GAME.PGN", "A\x1b]0;x"}, "\"A\\x1B]0;x\" cannot name a saved game"},
  };
  for (const Case& c : cases) {
    const CommandLineAnswer answer = folder.run(c.args);
    SCOPED_TRACE(c.mentions);
    EXPECT_FALSE(answer.runStation);
    EXPECT_EQ(answer.exitCode, kBadArgumentsExit);
    EXPECT_EQ(answer.standardOutput, "");
    EXPECT_NE(answer.errorLine.find(c.mentions), std::string::npos) << answer.errorLine;
    // The range covers printable ASCII only, so a line break fails it as well. The last row puts
    // an escape byte into the name; it has to come back as the four visible characters \x1B, never
    // raw, or it could drive the terminal that shows the message.
    for (const char ch : answer.errorLine) EXPECT_TRUE(ch >= 0x20 && ch < 0x7F);
  }
  EXPECT_TRUE(fs::is_empty(folder.path)) << "nothing is written";
}

// What LOAD refuses, export refuses with LOAD's own words.
TEST(PgnCommandLine, ExportRefusesWhatLoadRefuses) {
  const Folder folder;
  // One byte less than a full record, the nearest miss there is.
  folder.write("SHORT.RL", std::string(files::kSavedGameSize - 1, '\0'));
  game::GameState game;
  game::StartGame(game, "03/07/91");
  // The record is valid before one board byte is changed, so that byte alone must cause the
  // refusal.
  files::SavedGameRecord bad = files::EncodeSavedGame(game);
  bad[files::record_offset::kBoard] = 'X';  // no piece's glyph
  folder.write("BAD.RL", std::string(bad.begin(), bad.end()));
  // A directory bearing a saved game's name is found but cannot be read as a file, which gives the
  // system's reason in brackets.
  fs::create_directory(folder.path / "DIR.RL");
  // Exit code 1 stands for a file that is absent or cannot be opened, 2 for one that was read but
  // holds no valid game. The message repeats the name as typed: "missing" is not shown as
  // MISSING.RL.
  struct Case {
    std::string_view name;
    int exitCode;
    std::string errorLine;
  } cases[] = {
      {"MISSING.RL", 1, "MISSING.RL: File does not exist."},
      {"missing", 1, "missing: File does not exist."},
      {"SHORT.RL", 2, "SHORT.RL: Error loading that saved game."},
      {"BAD.RL", 2, "BAD.RL: Error loading that saved game."},
      {"DIR.RL", 1, "DIR.RL: Error in opening that saved game. (Is a directory)"},
  };
  for (const Case& c : cases) {
    const CommandLineAnswer answer = folder.run({"--export-pgn", c.name});
    EXPECT_EQ(answer.exitCode, c.exitCode) << c.name;
    EXPECT_EQ(answer.errorLine, c.errorLine);
    EXPECT_EQ(answer.standardOutput, "");
  }
}

TEST(PgnCommandLine, ExportFindsNameAsNameDotRlAndReadsOnlyTheFirstRecord) {
  const Folder folder;
  game::GameState game;
  game::StartGame(game, "03/07/91");
  const files::SavedGameRecord record = files::EncodeSavedGame(game);
  // A record followed by extra bytes is accepted, while one that is a byte short is refused.
  folder.write("OPERA.RL", std::string(record.begin(), record.end()) + "trailing bytes");
  // With no write permission on the file, an export that opened it for writing would fail for an
  // ordinary user. The folder can still be removed, since deleting depends on the directory's
  // permissions.
  fs::permissions(folder.path / "OPERA.RL", fs::perms::owner_read);
  // Kept in a named string because the loop below holds only a view of it.
  const std::string fullPath = (folder.path / "OPERA.RL").string();
  for (const std::string_view name :
       {std::string_view("OPERA.RL"), std::string_view("opera"), std::string_view(fullPath)}) {
    const CommandLineAnswer answer = folder.run({"--export-pgn", name});
    EXPECT_EQ(answer.exitCode, 0) << name << ": " << answer.errorLine;
    EXPECT_EQ(answer.errorLine, "");
    // A game without moves has movetext of just the result mark: the star stands alone on its line
    // and a blank line ends the game.
    EXPECT_TRUE(answer.standardOutput.ends_with("\n*\n\n")) << answer.standardOutput;
  }
}

TEST(PgnCommandLine, ImportCountsOneHalfMoveInTheSingular) {
  const Folder folder;
  folder.write("one.pgn", "1. e4 *\n");
  const CommandLineAnswer one = folder.run({"--import-pgn", "one.pgn", "one"});
  EXPECT_EQ(one.exitCode, 0) << one.errorLine;
  // The move number is half-moves / 2 + 1, and an odd count leaves Black to move: 1 gives move 1
  // with Black, 2 gives move 2 with White. The 33 half-moves of the opera game give 33 / 2 + 1 =
  // 17, Black to move.
  EXPECT_EQ(one.standardOutput, "ONE.RL written: 1 half-move, Black to move at move 1.\n");
  folder.write("two.pgn", "1. e4 e5 *\n");
  const CommandLineAnswer two = folder.run({"--import-pgn", "two.pgn", "two"});
  EXPECT_EQ(two.standardOutput, "TWO.RL written: 2 half-moves, White to move at move 2.\n");
}

// A refereed game with an en passant capture, exported and imported by the
// program itself.
TEST(PgnCommandLine, ImportReadsBackAnExportedEnPassantCapture) {
  const Folder folder;
  // Black's a6 only passes the time until the white pawn stands on e5; then d5 lets it take on the
  // empty square d6. The same six moves typed at a station, in the last test, export with a note
  // instead.
  folder.write("ep.pgn", "1. e4 a6 2. e5 d5 3. exd6 cxd6 *\n");
  const CommandLineAnswer imported = folder.run({"--import-pgn", "ep.pgn", "ep"});
  // Without EP.RL the export below would have nothing to read, so the test stops here.
  ASSERT_EQ(imported.exitCode, 0) << imported.errorLine;
  const CommandLineAnswer exported = folder.run({"--export-pgn", "ep"});
  EXPECT_EQ(exported.exitCode, 0) << exported.errorLine;
  EXPECT_NE(exported.standardOutput.find("1. e4 a6 2. e5 d5 3. exd6 cxd6 *"), std::string::npos)
      << exported.standardOutput;
}

TEST(PgnCommandLine, ImportWritesTheSavedGameAndSaysWhich) {
  const Folder folder;
  fs::copy(PgnFixturePath("opera-1858.pgn"), folder.path / "opera.pgn");
  // The extension typed is dropped: opera.game, opera and OPERA all lead to OPERA.RL.
  const CommandLineAnswer answer = folder.run({"--import-pgn", "opera.pgn", "opera.game"});
  EXPECT_EQ(answer.exitCode, 0) << answer.errorLine;
  EXPECT_EQ(answer.errorLine, "");
  EXPECT_EQ(answer.standardOutput, "OPERA.RL written: 33 half-moves, Black to move at move 17.\n");
  const std::string record = folder.read("OPERA.RL");
  ASSERT_EQ(record.size(), files::kSavedGameSize);

  // It is not replaced unless asked; then it is, in one step.
  folder.write("OPERA.RL", "mine");
  // "mine" is no valid record, so the smallest write to the file would show.
  const CommandLineAnswer again = folder.run({"--import-pgn", "opera.pgn", "opera"});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_EQ(again.errorLine, "OPERA.RL already exists; give --force to replace it");
  EXPECT_EQ(folder.read("OPERA.RL"), "mine");
  // --force works before the option as well as after the names, as the directory case below has
  // it. Comparing with the first record also shows that the same PGN gives the same bytes each
  // time.
  const CommandLineAnswer forced = folder.run({"--force", "--import-pgn", "opera.pgn", "OPERA"});
  EXPECT_EQ(forced.exitCode, 0) << forced.errorLine;
  EXPECT_EQ(folder.read("OPERA.RL"), record);

  // Something that is no file to write is never replaced.
  fs::create_directory(folder.path / "DIR.RL");
  // --force allows replacing a file, not a directory, so the refusal stands even with it.
  const CommandLineAnswer directory = folder.run({"--import-pgn", "opera.pgn", "dir", "--force"});
  EXPECT_EQ(directory.exitCode, 1);
  EXPECT_EQ(directory.errorLine, "DIR.RL cannot be replaced: it is not a file that can be written");
}

TEST(PgnCommandLine, ImportNamesTheFileLineAndColumnOfWhatItRefuses) {
  const Folder folder;
  // Line and column count from 1. The movetext is on the third line, after the tag and a blank
  // line, and "1. e4 e5 2. Nf3 " takes 16 characters, which puts the @ in column 17.
  folder.write("broken.pgn", "[Event \"x\"]\n\n1. e4 e5 2. Nf3 @\n");
  folder.write("empty.pgn", "");
  fs::copy(PgnFixturePath(testing::kUnderpromotionGame), folder.path / "knight.pgn");
  // Content that is refused gives 2, a file that cannot be read gives 1. The empty file has no
  // position to name, so its message carries only the file name.
  struct Case {
    std::string_view file;
    int exitCode;
    std::string errorLine;
  } cases[] = {
      {"broken.pgn", 2, "broken.pgn:3:17: unexpected '@'"},
      {"empty.pgn", 2, "empty.pgn: the file holds no game"},
      {"knight.pgn", 2,
       "knight.pgn:10:4: White's move 8, gxh8=N#: the pawn becomes a knight, and in a Rookline "
       "game a pawn always becomes a queen"},
      {"missing.pgn", 1, "missing.pgn: cannot be read (No such file or directory)"},
  };
  for (const Case& c : cases) {
    const CommandLineAnswer answer = folder.run({"--import-pgn", c.file, "GAME"});
    EXPECT_EQ(answer.exitCode, c.exitCode) << c.file;
    EXPECT_EQ(answer.errorLine, c.errorLine);
  }
  // Every row imports to the same name, so this one check covers them all.
  EXPECT_FALSE(fs::exists(folder.path / "GAME.RL"));
}

// The program itself, run in a folder of its own, with what it wrote on
// standard error.
struct ProgramRun : test::ProgramRun {
  std::string errors;
};

// Starts the program through the shell inside the folder, so plain file names resolve there. The
// arguments are pasted in unquoted and the shell splits them at spaces; only the folder's own
// paths are quoted. Each run overwrites stderr.txt, so the errors are read back before the next
// run.
ProgramRun RunRookline(const Folder& folder, const std::string& arguments) {
  const fs::path errors = folder.path / "stderr.txt";
  ProgramRun run;
  // Assigns only the base part, the fields the shared helper fills; errors is added separately.
  static_cast<test::ProgramRun&>(run) = test::RunProgramWith(
      arguments, "2>'" + errors.string() + "'", "cd '" + folder.path.string() + "' &&");
  run.errors = folder.read("stderr.txt");
  return run;
}

// The moves of a published score, as pgn-extract reads it without its
// comments, NAGs and variations.
std::vector<std::string> PublishedMoves(const std::string& published, const Folder& scratch) {
  const test::PgnExtractRun plain = test::RunPgnExtract(published, scratch.path, "-C -N -V");
  // If pgn-extract complains about the published score itself, its moves are no yardstick for the
  // export.
  EXPECT_EQ(plain.log, "");
  return test::Moves(plain.output);
}

// Published games: imported and exported by the program, every export is
// judged by pgn-extract, holds the moves pgn-extract reads in the
// published score, and reads back into the same saved game.
TEST(PgnCommandLine, PublishedGamesGoThroughTheProgramAndPgnExtractAgrees) {
  const Folder folder;
  for (const testing::PgnFixture& fixture : testing::kImportableGames) {
    SCOPED_TRACE(fixture.file);
    const std::string published = ReadWholeFile(PgnFixturePath(fixture.file));
    folder.write("game.pgn", published);
    // GAME.RL is left over from the previous fixture, hence --force.
    const ProgramRun imported = RunRookline(folder, "--import-pgn game.pgn game --force");
    ASSERT_EQ(imported.exitCode, 0) << imported.errors;
    const ProgramRun exported = RunRookline(folder, "--export-pgn GAME.RL");
    ASSERT_EQ(exported.exitCode, 0) << exported.errors;
    EXPECT_EQ(exported.errors, "");
    test::ExpectPgnExtractAgrees(exported.output, folder.path);

    // The published moves (a resignation is no result here).
    EXPECT_EQ(test::Moves(exported.output), PublishedMoves(published, folder));

    const std::string record = folder.read("GAME.RL");
    folder.write("again.pgn", exported.output);
    ASSERT_EQ(RunRookline(folder, "--import-pgn again.pgn again").exitCode, 0);
    // Record to PGN and back must give identical bytes, so whatever the record holds for these
    // games survives the trip.
    EXPECT_EQ(folder.read("AGAIN.RL"), record);
    // The second import runs without --force and would be refused in the next round if this file
    // stayed.
    fs::remove(folder.path / "AGAIN.RL");
  }
}

TEST(PgnCommandLine, TheProgramsStreamsAndExitCodes) {
  const Folder folder;
  const ProgramRun missing = RunRookline(folder, "--export-pgn NONE.RL");
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.output, "");
  // The program puts its name in front of the error line and a line break after it; the in-process
  // answers have neither.
  EXPECT_EQ(missing.errors, "rookline: NONE.RL: File does not exist.\n");

  const ProgramRun refused = RunRookline(folder, "--import-pgn");
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_TRUE(refused.errors.starts_with("rookline: --import-pgn takes")) << refused.errors;

  // A game with a move chess forbids: the PGN on stdout, the note on stderr.
  game::GameState game;
  game::StartGame(game, "03/07/91");
  // The numbers are file and rank from, then file and rank to, counted from 1, so 4, 1 is d1.
  // PlayMove records the move although White's pawn still stands on d2.
  game::PlayMove(game, game::Move{4, 1, 4, 8}, "03/07/91");  // D1D8: the queen jumps
  const files::SavedGameRecord record = files::EncodeSavedGame(game);
  folder.write("JUMP.RL", std::string(record.begin(), record.end()));
  const ProgramRun jump = RunRookline(folder, "--export-pgn JUMP.RL");
  // A move that cannot be written does not make the export fail: the exit code stays 0, the note
  // explains, and what remains must still be PGN that pgn-extract takes.
  EXPECT_EQ(jump.exitCode, 0);
  EXPECT_EQ(jump.errors,
            "rookline: JUMP.RL: White's move 1, D1D8, cannot be written: the queen's way from d1 "
            "to d8 is blocked on d2.\n");
  test::ExpectPgnExtractAgrees(jump.output, folder.path);
}

// A saved game is found whatever the case typed, as the file picker finds
// it; the name as saved comes first when both are there.
TEST(PgnCommandLine, ExportFindsASavedGameWhateverTheCaseTyped) {
  const Folder folder;
  game::GameState game;
  game::StartGame(game, "03/07/91");
  // This single move is the marker: "1. e4" in an export shows that it came from this record.
  game::PlayMove(game, game::Move{5, 2, 5, 4}, "03/07/91");  // E2E4
  const files::SavedGameRecord record = files::EncodeSavedGame(game);
  folder.write("SCHOLAR.RL", std::string(record.begin(), record.end()));
  for (const char* typed : {"scholar.rl", "Scholar.Rl", "scholar"}) {
    const ProgramRun run = RunRookline(folder, std::string("--export-pgn ") + typed);
    EXPECT_EQ(run.exitCode, 0) << typed << ": " << run.errors;
    EXPECT_EQ(run.errors, "") << typed;
    EXPECT_NE(run.output.find("1. e4"), std::string::npos) << typed << ": " << run.output;
  }
  const ProgramRun missing = RunRookline(folder, "--export-pgn scholars.rl");
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.errors, "rookline: scholars.rl: File does not exist.\n");

  // With both spellings on disk, the one typed is the one exported.
  game::GameState empty;
  game::StartGame(empty, "03/07/91");
  const files::SavedGameRecord other = files::EncodeSavedGame(empty);
  // The second file has no moves, so the two exports can be told apart. This needs a file system
  // that keeps both spellings as separate files.
  folder.write("scholar.rl", std::string(other.begin(), other.end()));
  EXPECT_EQ(RunRookline(folder, "--export-pgn scholar.rl").output.find("1. e4"), std::string::npos);
  EXPECT_NE(RunRookline(folder, "--export-pgn SCHOLAR.RL").output.find("1. e4"), std::string::npos);
}

// The judge is no rubber stamp: an illegal move and a wrong result are
// both caught.
TEST(PgnCommandLine, TheJudgeCatchesWhatReadersRefuse) {
  const Folder folder;
  // Without pgn-extract there is no judge, and the test fails here rather than further on.
  ASSERT_FALSE(test::PgnExtractProgram().empty());
  const std::string tags =
      "[Event \"x\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"-\"]\n"
      "[White \"?\"]\n[Black \"?\"]\n";
  const test::PgnExtractRun illegal =
      test::RunPgnExtract(tags + "[Result \"*\"]\n\n1. e4 e5 2. Ke3 *\n\n", folder.path);
  EXPECT_NE(illegal.log, "");
  // Qh4 is mate and Black has won, yet both the tag and the movetext give the result as open. This
  // shows in the tokens pgn-extract writes, which differ from those it was given.
  const std::string wrongResult = tags + "[Result \"*\"]\n\n1. f3 e5 2. g4 Qh4# *\n\n";
  const test::PgnExtractRun mate = test::RunPgnExtract(wrongResult, folder.path);
  EXPECT_NE(test::Tokens(mate.output), test::Tokens(wrongResult));
}

TEST(PgnCommandLine, HelpListsBothOptions) {
  // Asked through AnswerCommandLine, the general entry, since --help is not a PGN option. The line
  // breaks in the expected texts pin where each usage line ends.
  const CommandLineAnswer help = AnswerCommandLine(Args{"--help"}, "/usr/share/rookline");
  for (const char* needed :
       {"rookline --export-pgn NAME.RL\n", "rookline --import-pgn FILE.PGN NAME [--force]\n"})
    EXPECT_NE(help.standardOutput.find(needed), std::string::npos) << needed;
}

// A Local Node as the players use it: moves and SAVE typed as commands.
struct Local : testing::HeadlessStation {
  Local() {
    game::NewGame(context());
    goOnline();
    tui::SelectWindow(station.console, station.toolkit.boardWindow);
    tui::SelectWindow(station.console, station.toolkit.messageWindow);
    // The keys are supplied before anything asks for them, so play() has to make the first move
    // before save() adds a file name.
    script.keys("Ann\rBob\r");  // the names, asked before White's first move
  }
  void play(const std::vector<std::string>& commands) {
    for (const std::string& command : commands) InterpretCommand(station, command);
  }
  void save(const std::string& name) {
    // The name must be waiting before SAVE runs, because the command asks for it while it is being
    // interpreted.
    script.keys(name + "\r");
    InterpretCommand(station, "SAVE");
    // Leftover keys would mean that some prompt never came. A failure here leaves only save(), not
    // the test that called it.
    ASSERT_TRUE(script.scriptDone());
  }
  CommandLineAnswer exportPgn(std::string_view name) {
    // Reads from the station's own directory, where SAVE put the game.
    return AnswerPgnCommandLine(Args{"--export-pgn", name}, directory);
  }
};

// The published game typed move by move at the station and saved.
std::vector<std::string> CommandsOf(const game::GameState& game) {
  std::vector<std::string> commands;
  // Half-moves count from 0, while HalfMoveAt wants a move number from 1 and whether it is
  // White's: half 0 is White's move 1, half 3 is 3 / 2 + 1 = 2 and Black's. The loop bound keeps
  // to moves that exist, so the result can be dereferenced.
  for (int half = 0; half < game::HalfMovesBefore(game); ++half)
    commands.push_back(game::MoveText(*game::HalfMoveAt(game, half / 2 + 1, half % 2 == 0)));
  return commands;
}

TEST(PgnCommandLine, GamesPlayedAndSavedAtAStationExportAsPgnThatPgnExtractTakes) {
  const Folder scratch;
  // Castling on both sides, a promotion and mates: the published games,
  // typed as the players would type them.
  for (const testing::PgnFixture& fixture : testing::kImportableGames) {
    SCOPED_TRACE(fixture.file);
    const std::string published = ReadWholeFile(PgnFixturePath(fixture.file));
    // The import serves only as a source of moves; its game is not saved, and the station builds
    // its own from the typed commands.
    const files::PgnImport imported = files::ImportPgn(files::ReadPgnText(published).game());
    ASSERT_EQ(imported.problem, "");

    // A new station for each game, so no position or saved file carries over.
    Local s;
    s.play(CommandsOf(imported.game));
    s.save("played");
    const CommandLineAnswer answer = s.exportPgn("PLAYED.RL");
    EXPECT_EQ(answer.exitCode, 0);
    // No note means that nothing was left out of the export.
    EXPECT_EQ(answer.errorLine, "");
    test::ExpectPgnExtractAgrees(answer.standardOutput, scratch.path);
    EXPECT_EQ(test::Moves(answer.standardOutput), PublishedMoves(published, scratch));
  }

  // Moves chess forbids, a pass and a take-back: each export is still one
  // that pgn-extract takes.
  const std::vector<std::vector<std::string>> games = {
      {"E2E4", "E7E5", "G1F3", "B8C6", "E1G1", "G8F6"},  // castling through the bishop
      {"E2E4", "A7A6", "E4E5", "D7D5", "E5D6", "C7D6"},  // en passant, the pawn left standing
      {"E2E4", "E7E5", "G1F3", "FLIP", "D7D5"},          // a pass
      {"E2E4", "E7E5", "G1F3", "B8C6", "F1C4", "G8F6", "E1G1", "BACK"},
      {"F2F3", "E7E5", "G2G4", "D8H4", "A2A3"},  // on after mate
  };
  // In the first game the bishop is still on f1 when White castles; in the fourth it has gone to
  // c4, so castling is legal and the take-back is the odd part.
  for (const std::vector<std::string>& commands : games) {
    Local s;
    s.play(commands);
    s.save("odd");
    const CommandLineAnswer answer = s.exportPgn("ODD.RL");
    // Leaving something out is reported but is no failure: exit code 0 comes together with a note.
    EXPECT_EQ(answer.exitCode, 0);
    EXPECT_NE(answer.errorLine, "") << "the note on what is left out";
    test::ExpectPgnExtractAgrees(answer.standardOutput, scratch.path);
  }
}

}  // namespace
}  // namespace rookline::node
