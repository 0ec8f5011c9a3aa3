/*
 * Turns the program's arguments into one CommandLineAnswer: a way for the station to start, a text
 * with an exit status, or a refusal. AnswerCommandLine is the way in and tries the forms in a
 * fixed order: no arguments, --guest, the starting options, and last the options that stand alone.
 * StartingArguments returns nullopt to pass the arguments on to that last step, while a refusal is
 * an answer in itself and ends the reading. Nothing is printed or started here; the caller acts on
 * the answer.
 */
#include "node/CommandLineAnswer.h"

#include <algorithm>
#include <optional>

#include "game/ChessClock.h"
#include "node/Startup.h"
#include "platform/modem/GuestRoom.h"
#include "platform/modem/LineKey.h"
#include "platform/system/QuotedValue.h"

namespace rookline::node {
namespace {

// The refusal sentences and the help text spell these options out again as literals, so a changed
// spelling has to be changed there too.
constexpr std::string_view kHelpOption = "--help";
constexpr std::string_view kShortHelpOption = "-h";
constexpr std::string_view kVersionOption = "--version";
constexpr std::string_view kNewLineKeyOption = "--new-line-key";
constexpr std::string_view kRefereeOption = "--referee";
constexpr std::string_view kGuestOption = "--guest";
constexpr std::string_view kCallOption = "--call";
constexpr std::string_view kAnswerOption = "--answer";
constexpr std::string_view kClockOption = "--clock";

bool IsHelpOption(std::string_view argument) {
  return argument == kHelpOption || argument == kShortHelpOption;
}

// Joins two fixed blocks of text around the one part that varies, the folder. The lines are broken
// by hand to fit the 80 columns the game asks for, so added text needs its own line breaks and
// indents. It also describes --robot and the PGN options, which the functions below do not
// recognise.
std::string HelpText(std::string_view helpFileFolder) {
  std::string text =
      "Usage: rookline [-h | --help | --version]\n"
      "       rookline [--referee] [--clock CONTROL] [--call NUMBER | --answer]\n"
      "       rookline --robot [--engine PATH] [--robot-side black|white]\n"
      "                        [--robot-level 0..20] [--robot-time MS]\n"
      "       rookline --export-pgn NAME.RL\n"
      "       rookline --import-pgn FILE.PGN NAME [--force]\n"
      "       rookline --new-line-key\n"
      "       rookline --guest [NAME]\n"
      "\n"
      "Chess for two players, each at a station, joined by a serial line and\n"
      "Hayes modems, or by Rookline's built-in modem, which carries the call over\n"
      "TCP. Start rookline in a terminal of at least 80x25 on each station; from\n"
      "its menu one player places the call (Local Player) and the other answers\n"
      "it (Remote Player).\n"
      "\n"
      "Starting in a role, past the title and the menu:\n"
      "  --call NUMBER   as the Local Player, dialling NUMBER at once (as [dial]\n"
      "                  takes it: a phone book number, an address, or robot)\n"
      "  --answer        as the Remote Player, ready to answer; it says where\n"
      "                  it takes calls\n"
      "      Without rookline.cfg both run on the start values and say so,\n"
      "      instead of asking for them: [conf] and F2 change them.\n"
      "\n"
      "Wiring, from the environment:\n"
      "  ROOKLINE_COM1, ROOKLINE_COM2\n"
      "      what the port is wired to: modem (the built-in modem, the default),\n"
      "      none, or a serial port's path such as /dev/ttyUSB0\n"
      "  ROOKLINE_LISTEN\n"
      "      where the built-in modem takes calls: host:port, [v6]:port, :port,\n"
      "      a host (port 6464) or a port; default :6464, every interface\n"
      "  ROOKLINE_PHONEBOOK\n"
      "      the built-in modem's phone book; default rookline.dir\n"
      "  ROOKLINE_LINE_KEY, ROOKLINE_LINE_KEY_FILE\n"
      "      a line key (or a file only you may read that holds one): the\n"
      "      built-in modem then answers only callers with the same key, and\n"
      "      its calls are private; a phone book entry may carry its own key\n"
      "  ROOKLINE_LOG\n"
      "      a diagnostic log to append to (calls, their results and why); unset,\n"
      "      nothing is written\n"
      "\n"
      "How this station's terminal shows the game, from the environment:\n"
      "  ROOKLINE_PIECES\n"
      "      the pieces: pc (the PC's glyphs, sides by colour; the default),\n"
      "      unicode (chess symbols) or letters (KQRBNP White, kqrbnp Black);\n"
      "      letters by default under NO_COLOR or on a terminal that is not UTF-8\n"
      "  ROOKLINE_BOARD\n"
      "      the side at the bottom of the board: turn (the side to move; the\n"
      "      default), white or black\n"
      "  NO_COLOR\n"
      "      set and not empty: no colours, only bold, reverse video and\n"
      "      Black's pieces underlined\n"
      "  ESCDELAY\n"
      "      milliseconds an Esc waits for the rest of a key's sequence before\n"
      "      it counts as Esc; default 150 (raise it on a slow link)\n"
      "  LC_ALL, LC_CTYPE, LANG\n"
      "      the terminal's character set: UTF-8, or an 8-bit set, where what\n"
      "      it lacks is drawn with the terminal's line-drawing set or ASCII\n"
      "\n"
      "Files, in the current directory:\n"
      "  rookline.cfg   the communications settings, asked for on the first run\n"
      "  rookline.dir   the phone book: a number and an address a line,\n"
      "                 e.g. 555-1234 127.0.0.1:6464, then key=CODE for a\n"
      "                 private line (then only you may read the file)\n"
      "  rookline.hlp   what [help] shows; without one here, the copy beside\n"
      "                 the program, or else the one in\n"
      "                 ";
  // The folder ends a sentence begun in the block above, whose last literal is only the indent;
  // the block that follows therefore opens with the line break.
  text += helpFileFolder;
  text +=
      "\n"
      "  NAME.RL        saved games\n"
      "  RECOVER.RL     unsaved moves, on disk as they are played and kept\n"
      "                 when Rookline ends without a quit (RECOVER1.RL and on\n"
      "                 while an earlier one waits)\n"
      "  rookline.scr   the copy of the screen that [disk] writes (code page 437)\n"
      "\n"
      "Keys:\n"
      "  [     starts a command of four letters, such as [save] or [help],\n"
      "        or a move, typed as [e2e4: the ] follows by itself\n"
      "  F2    the colours of the pieces\n"
      "  F3    repeat the last command (Local Player)\n"
      "  Esc   quit; at the Local Player, Esc while a command is typed\n"
      "        drops the command instead\n"
      "\n"
      "The referee, at the station that places the call (--referee or\n"
      "ROOKLINE_REFEREE=on; off, the default, leaves the rules to the players):\n"
      "      only legal moves are played, each refusal says why; en passant is\n"
      "      carried out; check, checkmate, stalemate and draws are announced on\n"
      "      both stations; [flip] is refused; a pawn reaching the last rank\n"
      "      becomes a queen. A game whose board no legal game reaches is not\n"
      "      judged, and the referee says so.\n"
      "\n"
      "Chess clocks, at the station that places the call (--clock CONTROL or\n"
      "ROOKLINE_CLOCK=CONTROL; none by default): 5 is 5 minutes each, 5+3 adds\n"
      "      3 s a move, 5d3 gives back up to 3 s of each move (a delay),\n"
      "      40/90+30 is 90 minutes for 40 moves and 30 for the rest. Both\n"
      "      stations show both clocks; a player is charged from the moment the\n"
      "      board has reached them, at the line's rate. The clocks run while a\n"
      "      call is up. A line whose delay Rookline cannot see: ROOKLINE_LINE_DELAY\n"
      "      (milliseconds, one way) and ROOKLINE_LINE_RATE (bit/s of a slower\n"
      "      line beyond the modem). A saved game keeps its clocks in NAME.CLK.\n"
      "\n"
      "The robot as a number: dial robot (rookline --call robot, or [dial]) and\n"
      "the station starts the robot below for the call, joined to it by a\n"
      "private connection, and turns the referee on unless ROOKLINE_REFEREE=off.\n"
      "After robot, with a space or a dash: white or w, black or b (its side;\n"
      "black by default), a level 0-20 (10) and seconds a move such as 3s (1s):\n"
      "robot-white, robot 5, robot-w 20 10s. It ends with the call.\n"
      "\n"
      "The robot, an answering station without a screen that plays the caller's\n"
      "game through a UCI chess engine (call it as you would call a Remote\n"
      "Player; it answers where ROOKLINE_LISTEN or ROOKLINE_COM1 says):\n"
      "  --robot                   run it; SIGTERM or SIGINT ends it with 0\n"
      "  --engine PATH             the engine; default Debian's stockfish\n"
      "  --robot-side black|white  the side it plays; default black\n"
      "  --robot-level 0..20       the engine's skill level; default 10\n"
      "  --robot-time MS           thinking time per move; default 1000\n"
      "      It writes a line to standard error when it starts and as each call\n"
      "      starts and ends; it ends with 2 when an option is wrong or the\n"
      "      engine cannot be started, 1 when the modem does not answer.\n"
      "\n"
      "Games as PGN, the text that chess programs and sites read and write:\n"
      "  --export-pgn NAME.RL\n"
      "      writes the saved game to standard output as PGN. A move that chess\n"
      "      forbids ends it early, with a comment saying which and why.\n"
      "  --import-pgn FILE.PGN NAME [--force]\n"
      "      makes NAME.RL of the first game in FILE.PGN; --force replaces an\n"
      "      existing one. Both exit with 0, 1 when a file cannot be read or\n"
      "      written, 2 for bad arguments or input.\n"
      "\n"
      "A private line:\n"
      "  --new-line-key\n"
      "      prints a new line key: 56 letters and digits with a check, to read\n"
      "      out to the other player. Both give it to the built-in modem; calls\n"
      "      between them are then encrypted and nobody else gets in. One key\n"
      "      per pair of players; make it into a file only you can read:\n"
      "      (umask 077; rookline --new-line-key > key)\n"
      "\n"
      "A guest, a friend with nothing but an SSH client:\n"
      "  --guest [NAME]\n"
      "      the forced command of the host's guest account: a Remote Player\n"
      "      that starts at once, from the start values (no rookline.cfg read\n"
      "      or written), and waits in the guest room (ROOKLINE_GUEST_DIR,\n"
      "      default /run/rookline-guests) to be called. NAME, or the command\n"
      "      the guest gave ssh (ssh -t chess@HOST ben), names the guest;\n"
      "      default guest. It places no calls. With no LANG, LC_CTYPE or\n"
      "      LC_ALL set it takes the terminal to be UTF-8. It needs a terminal\n"
      "      (ssh -t). The host dials guest (who has waited longest) or\n"
      "      guest NAME; rookline-guest-setup sets the account up.\n"
      "\n"
      "Exit status: 0 when the player quits, 1 when it cannot start, 2 for bad\n"
      "arguments or wiring, 74 when the configuration file cannot be read or\n"
      "written, 128+N when ended by signal N.\n"
      "\n"
      "More: man 6 rookline, and [help] in the game.\n";
  return text;
}

std::string VersionText() {
  return "rookline " + std::string(kVersion) +
         "\n"
         "Chess for two stations over a serial line and Hayes modems.\n";
}

// Every refusal goes through here, so each has the bad-arguments exit status, no ordinary text,
// and the same pointer to --help after its reason. The fields are filled by position, here and in
// the returns at the end of AnswerCommandLine: reordering them in the struct would change the
// meaning of all of these.
CommandLineAnswer Refuse(std::string reason) {
  return {
      false, kBadArgumentsExit, {}, std::move(reason) + " (rookline --help tells what it takes)"};
}

// A number the dial window could hold: 1 to 14 printable ASCII characters.
bool DialableNumber(std::string_view number) {
  // Spaces are allowed inside a number but cannot be all of it. "robot-w 20 10s" is exactly 14
  // characters and passes as one argument; an empty text, a run of blanks or a tab is refused.
  // Bytes of accented letters fail the range test whether char is signed or not.
  return !number.empty() && number.size() <= kLongestCallNumber &&
         std::all_of(number.begin(), number.end(), [](char c) { return c >= ' ' && c <= '~'; }) &&
         number.find_first_not_of(' ') != std::string_view::npos;
}

// --referee, --call NUMBER and --answer: the station's start. Nullopt when
// the arguments hold anything else.
std::optional<CommandLineAnswer> StartingArguments(std::span<const std::string_view> arguments) {
  // Filled in as the options are met and returned only after the checks on their combination
  // below; a refusal returns an answer of its own and drops this one.
  CommandLineAnswer answer;
  bool refereeGiven = false;
  bool callGiven = false;
  bool clockGiven = false;
  // Looked for ahead of the loop because a stray argument may come before the role. In "--version
  // --call 5" the first argument is judged while --call is still unread, and it must already be
  // refused as not going with a role instead of being left to the later step.
  const bool roleAsked = std::any_of(arguments.begin(), arguments.end(), [](std::string_view a) {
    return a == kCallOption || a == kAnswerOption;
  });
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument == kRefereeOption) {
      // Unlike the other options here, --referee may be repeated: the second one sets the same
      // values again.
      refereeGiven = answer.referee = true;
    } else if (argument == kClockOption) {
      if (clockGiven) return Refuse("--clock is given twice");
      clockGiven = true;
      // The bounds test must come first, as it keeps the second half from reading past the last
      // argument. A following option counts as a forgotten value, so "--clock --answer" is told
      // what is lacking instead of having "--answer" parsed as a time control.
      if (i + 1 >= arguments.size() || arguments[i + 1].starts_with("--"))
        return Refuse("--clock needs a time control, such as 5+3");
      // Steps onto the value, so that the loop's own increment then passes it and it is not read
      // as an option: in "--clock 5+3 --referee" i goes from 0 to 1 here, and the next round
      // starts at 2.
      const std::string_view control = arguments[++i];
      const game::TimeControlParse parsed = game::ParseTimeControl(control);
      // The parse serves only to refuse a bad control now, with the parser's own reason; the
      // answer carries the text as typed, not the parsed control.
      if (!parsed.control)
        return Refuse("--clock " + platform::QuotedValue(control) + ": " + parsed.problem);
      answer.clock = std::string(control);
    } else if (argument == kAnswerOption) {
      if (answer.answer) return Refuse("--answer is given twice");
      answer.answer = true;
    } else if (argument == kCallOption) {
      if (callGiven) return Refuse("--call is given twice");
      callGiven = true;
      // Without the test for "--", "--call --referee" would dial: "--referee" is nine printable
      // characters and would pass as a number. A single leading dash is let through to the check
      // below.
      if (i + 1 >= arguments.size() || arguments[i + 1].starts_with("--"))
        return Refuse("--call needs the number to dial");
      const std::string_view number = arguments[++i];
      if (!DialableNumber(number))
        return Refuse("--call takes a number of 1 to 14 printable characters, not " +
                      platform::QuotedValue(number));
      answer.call = number;
    } else if (roleAsked) {
      // With a role asked for, the arguments can only be a start, so a stranger is refused at
      // once.
      return Refuse(platform::QuotedValue(argument) + " does not go with --call or --answer");
    } else {
      // Not a refusal: what was gathered so far is dropped and AnswerCommandLine judges all the
      // arguments again from the first. This is how --help, --version and --new-line-key get past
      // this function.
      return std::nullopt;
    }
  }
  // Combinations are checked once everything is read, so the order of the options makes no
  // difference: "--answer --clock 5" and "--clock 5 --answer" get the same refusal. When several
  // rules are broken, the first one here is the one reported.
  if (callGiven && answer.answer)
    return Refuse("--call and --answer are the two ends of a call: give one");
  if (answer.answer && refereeGiven)
    return Refuse("the referee is the calling station's: --referee goes with --call");
  if (answer.answer && clockGiven)
    return Refuse("the clocks are the calling station's: --clock goes with --call");
  // Reached without a role as well: --referee or --clock alone is a valid start, with neither call
  // nor answer set.
  return answer;
}

}  // namespace

CommandLineAnswer AnswerCommandLine(std::span<const std::string_view> arguments,
                                    std::string_view helpFileFolder) {
  // Besides giving the default answer, this guards the calls of front() below, which need at least
  // one argument.
  if (arguments.empty()) return {};
  // Counts only as the first argument, and comes before StartingArguments, which does not know the
  // option. The guest form takes a name and nothing else, so it cannot be combined with --referee,
  // --clock or a role.
  if (arguments.front() == kGuestOption) {
    if (arguments.size() > 2) return Refuse("--guest takes one name at most");
    CommandLineAnswer answer;
    answer.guest = true;
    if (arguments.size() == 2) {
      // A name is checked only when one was given; plain --guest leaves guestName at its default.
      if (!platform::ValidGuestName(arguments[1]))
        return Refuse("a guest's name is 1 to " + std::to_string(platform::kMaxGuestName) +
                      " letters, digits, - or _, not " + platform::QuotedValue(arguments[1]));
      answer.guestName = std::string(arguments[1]);
    }
    return answer;
  }
  // Holds a start or a refusal, and either is final. Only nullopt goes on to the options below.
  if (std::optional<CommandLineAnswer> start = StartingArguments(arguments)) return *start;
  for (const std::string_view argument : arguments) {
    // --referee is let through although it has no answer of its own below: in "--referee
    // --version" it is a known option, so the complaint should be about the company it keeps,
    // which the next check makes.
    if (!IsHelpOption(argument) && argument != kVersionOption && argument != kRefereeOption &&
        argument != kNewLineKeyOption) {
      return Refuse("unknown argument " + platform::QuotedValue(argument));
    }
  }
  // From here on there is exactly one argument, and it is not --referee, which StartingArguments
  // would have accepted by itself.
  if (arguments.size() > 1) return Refuse("give --help, --version or --new-line-key alone");
  if (arguments.front() == kNewLineKeyOption) {
    // The library has to be ready before a key is drawn, since the key is only as good as its
    // random source. Failing here is no fault in the arguments, hence status 1 and not the one
    // Refuse gives.
    if (!platform::SodiumReady()) return {false, 1, {}, "cannot make a key: no random source"};
    // Each run makes a new key. The line break ends the line properly when the output is
    // redirected into a key file, as the help suggests.
    return {false, 0, platform::FormatLineKeyCode(platform::LineKey::generate()) + "\n", {}};
  }
  if (IsHelpOption(arguments.front())) return {false, 0, HelpText(helpFileFolder), {}};
  // Only --version is left by now, so it needs no test; an option added to the check above needs
  // its own branch before this line, or it would print the version.
  return {false, 0, VersionText(), {}};
}

}  // namespace rookline::node
