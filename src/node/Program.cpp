#include "node/Program.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/Help.h"
#include "node/CommandLineAnswer.h"
#include "node/PgnCommandLine.h"
#include "node/Refereeing.h"
#include "node/RobotCalls.h"
#include "node/RobotProgram.h"
#include "node/Startup.h"
#include "node/Station.h"
#include "files/SavedGame.h"
#include "files/SavedGameRecord.h"
#include "game/BoardPieces.h"
#include "platform/event/Clock.h"
#include "platform/system/DiagnosticLog.h"
#include "platform/system/EndProgram.h"
#include "platform/system/FileServices.h"
#include "platform/modem/GuestRoom.h"
#include "platform/system/QuotedValue.h"
#include "platform/wiring/EnvironmentWiring.h"
#include "platform/pc/KeyBuffer.h"
#include "platform/event/PollWaiter.h"
#include "platform/pc/Speaker.h"
#include "platform/terminal/DisplayChoices.h"
#include "platform/terminal/TerminalSession.h"
#include "platform/pc/VideoMemory.h"
#include "robot/RobotOptions.h"

namespace rookline::node {
namespace {

struct Outcome {
  int exitCode = 0;
  std::string message;  // printed on stderr once the terminal is restored
};

// Why the run ended, for the diagnostic log.
std::string EndNote(const Outcome& outcome) {
  std::string why = outcome.message;
  if (why.empty() && outcome.exitCode == 0) why = "the player ended it";
  if (why.empty() && outcome.exitCode > 128)
    why = "signal " + std::to_string(outcome.exitCode - 128);
  return "ended with exit status " + std::to_string(outcome.exitCode) +
         (why.empty() ? std::string() : ": " + why);
}

// The folder whose help file the station shows when its own folder has
// none: the program's own folder when it holds one (the build puts a copy
// beside the program it builds), else the installed copy's.
std::string HelpFileFolder(std::string_view installedFolder) {
  const std::filesystem::path programFolder = platform::RunningProgramFolder();
  platform::TextReader reader;
  if (!programFolder.empty() && reader.open(programFolder, files::kHelpFileName)) {
    reader.close();
    return programFolder.string();
  }
  return std::string(installedFolder);
}

// A guest's name: the one given after --guest, else the command the
// guest gave ssh (SSH_ORIGINAL_COMMAND under a forced command), else
// "guest". Nullopt, with why, when the name is not one.
std::optional<std::string> GuestName(const CommandLineAnswer& answer, std::string& problem) {
  if (!answer.guestName.empty()) return answer.guestName;
  std::string_view asked;
  if (const char* command = platform::ProcessEnvironment("SSH_ORIGINAL_COMMAND")) asked = command;
  while (!asked.empty() && (asked.front() == ' ' || asked.front() == '\t')) asked.remove_prefix(1);
  while (!asked.empty() && (asked.back() == ' ' || asked.back() == '\t')) asked.remove_suffix(1);
  if (asked.empty()) return std::string(platform::kGuestNumber);
  if (platform::ValidGuestName(asked)) return std::string(asked);
  problem = "a guest's name is 1 to " + std::to_string(platform::kMaxGuestName) +
            " letters, digits, - or _ (ssh -t HOST NAME), not " + platform::QuotedValue(asked);
  return std::nullopt;
}

// The real machine and a station on it. Everything here is gone, the
// terminal restored first of all, by the time this returns or throws.
Outcome RunOnTerminal(const platform::Clock& clock, platform::DiagnosticLog& log,
                      std::string_view helpFileFolder, const CommandLineAnswer& asked) {
  // A guest's station is wired to the guest room alone, and refuses a
  // session without a terminal before anything else.
  std::optional<platform::MachineWiring> guestWiring;
  std::string guestName;
  if (asked.guest) {
    std::string problem;
    if (!platform::TerminalSession::standardStreamsAreTerminals())
      return {1, "a guest's game needs a terminal: connect with ssh -t"};
    const auto name = GuestName(asked, problem);
    if (!name) return {kBadArgumentsExit, problem};
    guestName = *name;
    guestWiring = platform::ReadGuestWiring(platform::ProcessEnvironment, guestName,
                                            platform::ThisProcessId(), problem);
    if (!guestWiring) return {1, "cannot wait for a call: " + problem};
  }
  platform::VideoMemory video;
  platform::KeyBuffer keys;
  std::string error;
  // ROOKLINE_PIECES, ROOKLINE_BOARD, NO_COLOR, ESCDELAY: a bad value ends
  // the run before the terminal is taken, as a bad wiring variable does.
  platform::TerminalOptions options;
  const auto choices = platform::ReadDisplayChoices(platform::ProcessEnvironment, error);
  if (!choices) return {platform::kBadWiringExit, error};
  const std::optional<bool> referee = ReadRefereeChoice(platform::ProcessEnvironment, error);
  if (!referee) return {platform::kBadWiringExit, error};
  // --clock, ROOKLINE_CLOCK, ROOKLINE_LINE_DELAY, ROOKLINE_LINE_RATE.
  const std::optional<ClockOptions> clockOptions =
      ReadClockOptions(platform::ProcessEnvironment, asked.clock, error);
  if (!clockOptions) return {platform::kBadWiringExit, error};
  options.display = *choices;
  // ssh passes the guest's TERM but not the locale: a guest's terminal
  // that names no character set is taken to be UTF-8, as every SSH
  // client's terminal of today is.
  options.utf8WhenLocaleUnset = asked.guest;
  // The session outlives the waiter that calls it and the station that
  // waits on it; when it goes, the terminal is as it was.
  const auto terminal = platform::TerminalSession::open(video, keys, clock, error, options);
  if (!terminal) return {1, "cannot start: " + error};
  log.note(terminal->description());
  // What the before-block hook below last armed, and whether the station
  // is still there to look at; both outlive the waiter that runs the hook.
  std::optional<files::SavedGameRecord> armed;
  bool stationRuns = true;
  platform::PollWaiter waiter(clock);
  terminal->attach(waiter);
  platform::BellSpeaker speaker([&terminal] { terminal->ring(); });
  // The robot as a number of the built-in modem; any robot it started ends
  // with it, after the modem that placed the call.
  RobotCalls robotCalls(platform::RunningProgramPath().string(), DefaultEngine(), log);
  // ROOKLINE_COM1/COM2/LISTEN/PHONEBOOK
  std::optional<platform::EnvironmentWiring> wiring;
  if (guestWiring)
    wiring.emplace(*guestWiring, clock, log);
  else
    wiring.emplace(clock, platform::ProcessEnvironment, log, &robotCalls);
  Station station(Machine{video, keys, waiter, clock, speaker, *wiring, ".", helpFileFolder});
  station.refereeOn = asked.referee || *referee;
  station.gameClock.setOptions(*clockOptions);
  const char* refereeVariable = platform::ProcessEnvironment("ROOKLINE_REFEREE");
  station.robotCallTurnsRefereeOn =
      refereeVariable == nullptr || std::string_view(refereeVariable) != "off";
  if (!asked.call.empty()) {
    station.startRole = Station::StartRole::LocalPlayer;
    station.callNumber = asked.call;
  } else if (asked.answer) {
    station.startRole = Station::StartRole::RemotePlayer;
  } else if (asked.guest) {
    // Straight to the Remote Player, on the start values alone.
    log.note("guest " + guestName + " waits on " + guestWiring->modem.listenAddress);
    station.startRole = Station::StartRole::RemotePlayer;
    station.settingsFile = false;
    station.waitingNotice = {"Waiting as guest " + guestName +
                                 " for your host's call: they dial guest " + guestName + ".",
                             "Esc leaves Rookline and ends the call."};
  }
  station.boardFacing = choices->board;
  // The pieces drawn in the player's style are found where the board
  // stands, in this station's piece colours as they are at each present.
  terminal->findPiecesWith([&station](const platform::VideoMemory& shown,
                                      platform::PieceMarks& marks) {
    game::FindBoardPieces(shown, station.toolkit.boardWindow, station.config.whiteColour,
                          station.config.blackColour, marks);
  });
  // Before every wait the game as it stands is armed to be kept should the
  // program fail (a crash, an abort), when it holds unsaved moves; it is
  // armed again only when it changed.
  waiter.addBeforeBlock([&station, &terminal, &armed, &stationRuns] {
    if (!stationRuns) return;
    std::optional<files::SavedGameRecord> record;
    if (files::HoldsUnsavedMoves(station.game, station.keptGame))
      record = files::EncodeSavedGame(station.game);
    if (record == armed) return;
    armed = record;
    const std::optional<platform::FileToKeep> file = station.recoveryOnFailure();
    if (!file || !terminal->keepOnFailure(*file)) terminal->keepNothingOnFailure();
  });
  const int exitCode = station.run();
  stationRuns = false;
  terminal->keepNothingOnFailure();
  terminal->findPiecesWith(nullptr);
  return {exitCode, station.endMessage};
}

}  // namespace

int RunProgram(int argc, char** argv, std::string_view installedHelpFolder) {
  const std::vector<std::string_view> arguments(argv + std::min(argc, 1), argv + argc);
  std::optional<robot::RobotOptions> robotOptions;
  if (robot::AsksForRobot(arguments)) {
    std::string problem;
    robotOptions = robot::ReadRobotOptions(arguments, problem);
    if (!robotOptions) {
      std::fprintf(stderr, "rookline: %s (rookline --help tells what it takes)\n",
                   problem.c_str());
      return kBadArgumentsExit;
    }
  }
  const CommandLineAnswer answer = robotOptions ? CommandLineAnswer{}
                                   : AsksForPgn(arguments)
                                       ? AnswerPgnCommandLine(arguments, ".")
                                       : AnswerCommandLine(arguments, installedHelpFolder);
  if (!answer.runStation) {
    if (!answer.errorLine.empty()) std::fprintf(stderr, "rookline: %s\n", answer.errorLine.c_str());
    if (!answer.standardOutput.empty()) {
      std::fputs(answer.standardOutput.c_str(), stdout);
      // Help written to a full disk is a failure, not a quiet success.
      if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "rookline: cannot write to standard output\n");
        return 1;
      }
    }
    return answer.exitCode;
  }
  // A peer that closes its connection must not end the program behind the
  // terminal's back; a failed write is seen where it happens.
  std::signal(SIGPIPE, SIG_IGN);

  // ROOKLINE_LOG: the diagnostic log, when it names a file that can be
  // written; the game runs the same without it.
  platform::SystemClock clock;
  std::string logProblem;
  std::unique_ptr<platform::FileLog> file;
  if (const char* path = std::getenv("ROOKLINE_LOG"); path != nullptr && *path != '\0')
    file = platform::FileLog::open(path, clock, logProblem);
  platform::DiagnosticLog& log = file ? *file : platform::DiagnosticLog::none();
  log.note("rookline " + std::string(kVersion) + " started");

  if (robotOptions) {
    const int status = RunRobot(*robotOptions, log);
    log.note("ended with exit status " + std::to_string(status));
    if (file && !file->problem().empty()) logProblem = file->problem();
    if (!logProblem.empty())
      std::fprintf(stderr, "rookline: the log (ROOKLINE_LOG) was not written: %s\n",
                   logProblem.c_str());
    return status;
  }

  Outcome outcome;
  try {
    outcome = RunOnTerminal(clock, log, HelpFileFolder(installedHelpFolder), answer);
  } catch (const EndProgram& end) {
    // Only the station catches it; this is for an end while setting up.
    outcome = {end.exitCode, end.message};
  } catch (const std::exception& failure) {
    outcome = {1, std::string("stopped by an internal error: ") + failure.what()};
  }
  log.note(EndNote(outcome));
  // One line each for what ended the run and where a game was kept.
  for (std::size_t from = 0; from < outcome.message.size();) {
    const std::size_t end = std::min(outcome.message.find('\n', from), outcome.message.size());
    std::fprintf(stderr, "rookline: %.*s\n", int(end - from), outcome.message.c_str() + from);
    from = end + 1;
  }
  if (file && !file->problem().empty()) logProblem = file->problem();
  if (!logProblem.empty())
    std::fprintf(stderr, "rookline: the log (ROOKLINE_LOG) was not written: %s\n",
                 logProblem.c_str());
  return outcome.exitCode;
}

}  // namespace rookline::node
