/*
 * Drives the command interpreter on a headless station and checks what a typed command does to the
 * game, the screen and the bytes sent down the line. A run starts from a new game that is online;
 * the test may change the state and queue keys, then runs the command and looks at the result.
 * Keys are queued first because the dialogs read them while the command runs. Text that is no
 * keyword is taken as a move, which is either played and drawn or refused with an announcement.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <vector>

#include "game/GameState.h"
#include "game/MoveEntry.h"
#include "game/NewGame.h"
#include "node/CommandInterpreter.h"
#include "support/HeadlessStation.h"
#include "tui/Windows.h"

namespace rookline::node {
namespace {

using testing::HeadlessStation;

// Kept as separate strings because a hex escape in a literal takes in every hex digit that
// follows: "\x9ED2D4" would be read as one escape, not as 0x9E and the text D2D4.
const std::string C1 = "\x9E", C0 = "\x9D", CR = "\r";

struct Local : HeadlessStation {
  Local() {
    game::NewGame(context());
    goOnline();
    // The Message Window is selected last and so is the current one when a command starts; the
    // tests check that it is again afterwards.
    tui::SelectWindow(station.console, station.toolkit.boardWindow);
    tui::SelectWindow(station.console, station.toolkit.messageWindow);
  }
  // What went out since the last look, and whether it held a board redraw.
  bool redrawn(const std::string& out) const {
    // The player label belongs to what is drawn with the board, so neither the move list nor an
    // announcement counts as a redraw.
    return out.find("White Player : ") != std::string::npos;
  }
};

// The configuration file's lines, line ends removed.
std::vector<std::string> ConfigFileLines(const std::filesystem::path& directory) {
  // Binary mode leaves the line ends as written: getline removes the LF and the loop takes off the
  // CR. If the file cannot be opened the result is empty, which the caller's line count catches.
  std::ifstream file(directory / "rookline.cfg", std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Builds the exact bytes of an announcement: a blank line, a bell, then the text between two
// rules. Comparing the output with it in full also proves that nothing else was sent, such as a
// board.
std::string AnnouncementOf(std::string_view text) {
  // The parentheses matter: with braces the string would be the two characters 74 ('J') and '-',
  // not 74 dashes.
  const std::string rule(74, '-');
  return " " + CR + "\x07" + C0 + rule + C1 + CR + "  " + std::string(text) + CR + C0 + rule + CR;
}

TEST(InterpretCommand, KeywordsActAndRedrawAsTheirTableSays) {
  struct Case {
    std::string_view label;
    std::string_view command;
    std::function<void(Local&)> setup;
    bool redraws;
    std::function<void(Local&, const std::string&)> check;
  } cases[] = {
      {"FLIP passes the turn and turns the board", "FLIP", nullptr, true,
       [](Local& s, const std::string& out) {
         EXPECT_EQ(s.game().whiteToMove, 0);
         EXPECT_EQ(s.game().moveNumber, 1);
         EXPECT_NE(out.find(C1 + std::string(19, ' ') + "White" + CR), std::string::npos);
       }},
      {"SIZE switches to two columns", "SIZE", nullptr, true,
       [](Local& s, const std::string&) { EXPECT_EQ(s.station.squareWidth, 2); }},
      {"SIZE from two goes back to three", "SIZE", [](Local& s) { s.station.squareWidth = 2; },
       true, [](Local& s, const std::string&) { EXPECT_EQ(s.station.squareWidth, 3); }},
      {"SHOW only redraws", "SHOW", nullptr, true,
       [](Local& s, const std::string&) { EXPECT_EQ(s.game().whiteToMove, 1); }},
      {"QUIT reminds and beeps", "QUIT", nullptr, false,
       [](Local& s, const std::string& out) {
         EXPECT_EQ(out, " " + CR + C1 + "Please strike <ESC> if you want to quit." + C0 + "\x07" +
                            CR + " " + CR);
         EXPECT_EQ(s.rings(), 1);
       }},
      {"OVER answered No keeps the game and the number dialled but forgets the save file", "OVER",
       [](Local& s) {
         s.game().saveFileName = "OLD.RL";
         s.station.line.call.dialNumber = "555-1234";
         s.game().whiteToMove = 0;
         s.script.key('\r');  // No is the initial choice
       },
       true,
       [](Local& s, const std::string& out) {
         EXPECT_EQ(s.game().whiteToMove, 0);
         EXPECT_EQ(s.game().saveFileName, "");
         EXPECT_EQ(s.station.line.call.dialNumber, "555-1234");
         EXPECT_NE(out.find("Save File Name : " + C1 + CR), std::string::npos);
       }},
      {"OVER answered Yes starts a new game and forgets the number dialled", "OVER",
       [](Local& s) {
         s.station.line.call.dialNumber = "555-1234";
         s.game().whiteToMove = 0;
         s.game().moveNumber = 9;
         s.script.extended(0x4B);  // Left, to Yes
         s.script.key('\r');
       },
       true,
       [](Local& s, const std::string&) {
         EXPECT_EQ(s.game().whiteToMove, 1);
         EXPECT_EQ(s.game().moveNumber, 1);
         EXPECT_EQ(s.station.line.call.dialNumber, "");
       }},
      {"LIST draws the list, not the board", "LIST", nullptr, false,
       [](Local&, const std::string& out) {
         EXPECT_NE(out.find("Moves since "), std::string::npos);
       }},
      {"BACK at the start announces", "BACK", nullptr, false,
       [](Local&, const std::string& out) {
         EXPECT_EQ(out, AnnouncementOf("There is no turn to take back."));
       }},
      {"an accepted move is made and drawn", "D2D4", [](Local& s) { s.game().moveNumber = 3; },
       true,
       [](Local& s, const std::string& out) {
         EXPECT_EQ(s.game().whiteToMove, 0);
         EXPECT_NE(out.find("Last Move : " + C1 + "D2D4"), std::string::npos);
       }},
      {"a refused move is announced and changes nothing", "E7E5", nullptr, false,
       [](Local& s, const std::string& out) {
         EXPECT_EQ(out, AnnouncementOf("It is not your turn."));
         EXPECT_EQ(s.game().whiteToMove, 1);
       }},
      {"HELO is a move with bad coordinates", "HELO", nullptr, false,
       [](Local&, const std::string& out) {
         EXPECT_EQ(out, AnnouncementOf("Those are not valid board coordinates."));
       }},
      {"keywords are matched exactly: lower case is a move", "flip", nullptr, false,
       [](Local& s, const std::string& out) {
         EXPECT_EQ(out, AnnouncementOf("Those are not valid board coordinates."));
         EXPECT_EQ(s.game().whiteToMove, 1);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Local s;
    // An empty std::function tests false; calling it would throw.
    if (c.setup) c.setup(s);
    InterpretCommand(s.station, c.command);
    const std::string out = s.sent();
    EXPECT_EQ(s.redrawn(out), c.redraws);
    c.check(s, out);
    // Fails if a command left scripted keys unread, as when OVER does not ask its question.
    EXPECT_TRUE(s.script.scriptDone());
    // Keywords are matched as typed, but the command is remembered in capitals: flip is refused as
    // a move and still kept as FLIP.
    EXPECT_EQ(s.station.lastCommand, tui::UpperText(c.command));
    // Whatever ran, the Message Window is the output window again.
    EXPECT_EQ(s.station.console.outputWindowCorners().y1, 2);
    EXPECT_EQ(s.station.console.outputWindowCorners().y2, 8);
  }
}

TEST(InterpretCommand, ConfRunsTheDialogOnTheWholeScreenAndPutsInForceWhatItWrote) {
  Local s;
  // Leaves two lines of text with the cursor after "ab", at column 3 of row 2, so that a restored
  // window can be told from an emptied one.
  s.station.console.writeText("chat");
  s.station.console.writeLineEnd();
  s.station.console.writeText("ab");
  const auto before = s.video.bytes();
  bool dialogOnWholeScreen = false;
  // Runs when the script reaches it, in the middle of the dialog. The flag is checked afterwards,
  // so the test also fails if the dialog never gets this far.
  s.script.call(
      [&] { dialogOnWholeScreen = s.rowText(7).starts_with("Enter communications port : "); });
  s.script.keys("2\r\r\r\r");  // COM2; the rest as they are
  // Each picker starts on the colour in use (Yellow, Green).
  for (int i = 0; i < 2; ++i) s.script.extended(0x48);  // Up twice: Blue for the white pieces
  s.script.key('\r');
  for (int i = 0; i < 4; ++i) s.script.extended(0x48);  // Up four times: White for the black pieces
  s.script.key('\r');
  InterpretCommand(s.station, "CONF");
  EXPECT_TRUE(dialogOnWholeScreen);
  EXPECT_TRUE(s.script.scriptDone());
  EXPECT_EQ(s.station.config.port, 2);
  EXPECT_EQ(s.station.config.whiteColour, 1);
  EXPECT_EQ(s.station.config.blackColour, 15);
  const auto lines = ConfigFileLines(s.directory);
  // Fatal because the lines are indexed next. The file holds the black colour (15) before the
  // white colour (1), the reverse of the order in which the dialog asks for them.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "2");
  EXPECT_EQ(lines[4], "15");
  EXPECT_EQ(lines[5], "1");
  EXPECT_EQ(s.video.bytes(), before);
  EXPECT_EQ(s.station.console.outputWindowCorners().y1, 2);
  EXPECT_EQ(s.station.console.cursorColumn(), 3);
  EXPECT_EQ(s.station.console.cursorRow(), 2);
  EXPECT_EQ(s.sent(), "");  // the dialog is this station's own
}

TEST(InterpretCommand, FlipWhenBlackPassesKeepsWhitesMoveInTheRecord) {
  Local s;
  s.script.keys("\r\r");  // the names before White's first move
  // Move 1 is complete, G1F3 is White's half of move 2, and FLIP passes Black's half, so play goes
  // on with White at move 3.
  for (const char* command : {"E2E4", "E7E5", "G1F3", "FLIP"}) InterpretCommand(s.station, command);
  EXPECT_EQ(s.game().moveNumber, 3);
  EXPECT_EQ(s.game().whiteToMove, 1);
  InterpretCommand(s.station, "F1C4");
  // The history is indexed by move number and files count from a = 1, so f is 6 and c is 3.
  EXPECT_EQ(s.game().history[2].white.toFile, 6) << "G1F3 is still in the record";
  EXPECT_FALSE(s.game().history[2].black.played()) << "Black's passed half";
  EXPECT_EQ(s.game().history[3].white.toFile, 3);
  // Take-backs undo F1C4, then Black's pass, then G1F3.
  for (int i = 0; i < 3; ++i) InterpretCommand(s.station, "BACK");
  EXPECT_EQ(s.game().moveNumber, 2);
  EXPECT_EQ(s.game().whiteToMove, 1);
  EXPECT_EQ(s.game().at(7, 1).glyph, game::KnightGlyph) << "the knight is back on g1";
  EXPECT_EQ(s.game().at(6, 1).glyph, game::BishopGlyph) << "and the bishop on f1";
  EXPECT_EQ(s.game().at(6, 3).glyph, game::EmptyGlyph);
  // A pass with nothing played in the entry keeps its number, as before.
  InterpretCommand(s.station, "FLIP");
  InterpretCommand(s.station, "FLIP");
  // Entry 2 is empty after the take-backs, so two passes keep the number at 2; the earlier pass
  // followed G1F3 and moved on to 3.
  EXPECT_EQ(s.game().moveNumber, 2);
  EXPECT_EQ(s.game().whiteToMove, 1);
}

TEST(InterpretCommand, AMoveWithNoRoomLeftInTheRecordIsRefusedOnBothStations) {
  Local s;
  // Set directly instead of playing that far; at 151 there is no entry left to write to.
  s.game().moveNumber = 151;
  const game::GameState before = s.game();
  InterpretCommand(s.station, "E2E4");
  EXPECT_EQ(s.sent(),
            AnnouncementOf("The move record is full: save the game and start a new one."));
  EXPECT_EQ(s.game().board, before.board);
  EXPECT_EQ(s.game().history, before.history);
  EXPECT_EQ(s.game().whiteToMove, 1);
  // The screen shows it too.
  EXPECT_NE(s.screenText().find("The move record is full"), std::string::npos);
}

}  // namespace
}  // namespace rookline::node
