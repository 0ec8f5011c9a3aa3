/*
 * Runs a chess program as a child process and speaks UCI to it: a command goes out, then lines are
 * read until the awaited one comes. start() has to succeed before a game or a move can be asked
 * for. Each bestMove() sends the whole position again, base and moves. All waiting goes through
 * awaitLine(), which ends on the answer, the deadline, a dead process or giveUp_.
 */
#include "robot/UciEngine.h"

#include <algorithm>

#include "platform/event/Waiter.h"
#include "platform/system/DiagnosticLog.h"

namespace rookline::robot {
namespace {

constexpr std::string_view kStartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Matches whole words: "info" takes "info depth 3" but not "information". The first test also
// proves the text is at least as long as the prefix, which keeps the index after it in range.
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix &&
         (text.size() == prefix.size() || text[prefix.size()] == ' ' || prefix.empty());
}

// Whether White is to move after the question's moves: the base's side
// field, turned by each half-move.
bool WhiteToMove(const EngineQuestion& question) {
  // The side follows the first space. Without one White is assumed, and npos is tested first
  // because compare() throws on such a position. Black at the base and one move made gives false
  // == false: White to move.
  const auto field = question.baseFen.find(' ');
  const bool whiteAtBase = field == std::string::npos || question.baseFen.compare(field, 2, " b") != 0;
  return whiteAtBase == (question.moves.size() % 2 == 0);
}

std::string Milliseconds(std::chrono::milliseconds time) {
  return std::to_string(std::max<std::chrono::milliseconds::rep>(0, time.count()));
}

}  // namespace

std::string GoCommand(const EngineQuestion& question) {
  std::string go = "go";
  if (const auto& clock = question.clock) {
    go += " wtime " + Milliseconds(clock->white) + " btime " + Milliseconds(clock->black);
    if (clock->whiteIncrement.count() > 0) go += " winc " + Milliseconds(clock->whiteIncrement);
    if (clock->blackIncrement.count() > 0) go += " binc " + Milliseconds(clock->blackIncrement);
    if (clock->movesToGo > 0) go += " movestogo " + std::to_string(clock->movesToGo);
  } else {
    go += " movetime " + std::to_string(question.thinkingMs);
  }
  go += " searchmoves";
  for (const auto& move : question.allowed) go += " " + move;
  return go;
}

// Increments are not counted. With White on 300000 ms, Black on 120000, White to move at the base
// and one move made, the answer is 120000.
std::chrono::milliseconds MostThinking(const EngineQuestion& question) {
  if (!question.clock) return std::chrono::milliseconds(question.thinkingMs);
  const auto left = WhiteToMove(question) ? question.clock->white : question.clock->black;
  return std::max(std::chrono::milliseconds(0), left);
}

UciEngine::UciEngine(std::string program, int skillLevel, platform::Waiter& waiter,
                     std::function<bool()> giveUp)
    : program_(std::move(program)),
      skillLevel_(skillLevel),
      waiter_(waiter),
      giveUp_(std::move(giveUp)) {}

UciEngine::~UciEngine() { stop(); }

int UciEngine::pid() const { return process_ && process_->pid() > 0 ? process_->pid() : 0; }

void UciEngine::stop() {
  if (!process_) return;
  // start() gave the waiter this process, so it is taken off before the object is destroyed.
  waiter_.remove(*process_);
  process_.reset();  // kills and reaps it
}

bool UciEngine::send(const std::string& line) { return process_ && process_->writeLine(line); }

std::optional<std::string> UciEngine::awaitLine(
    std::string_view prefix, platform::TimePoint deadline,
    const std::function<void(const std::string&)>& seen) {
  for (;;) {
    if (!process_) return std::nullopt;
    // Lines already received are read before ended() is asked, so the answer of an engine that
    // then exits still counts.
    while (auto line = process_->takeLine()) {
      if (StartsWith(*line, prefix)) return line;
      if (seen) seen(*line);
    }
    if (process_->ended() || giveUp_() || waiter_.clock().now() >= deadline) return std::nullopt;
    waiter_.waitUntil(deadline);
  }
}

bool UciEngine::start(std::string& problem) {
  if (process_ && !process_->ended()) return true;
  stop();
  process_ = platform::ChildProcess::start(program_, {}, problem);
  if (!process_) return false;
  // Its thoughts while it thinks, and empty lines, answer nothing asked.
  process_->keepOnly(
      [](std::string_view line) { return !line.empty() && !StartsWith(line, "info"); });
  waiter_.add(*process_);
  bool hasSkill = false;
  const auto deadline = waiter_.clock().now() + kPatience;
  // The name and the options come between uci and uciok, so the callback collects them. The name
  // starts at index 8; a bare "id name" is only 7 long, and min() keeps substr() from throwing.
  const bool ready =
      send("uci") && awaitLine("uciok", deadline, [&](const std::string& line) {
        // Said on standard error, in the journal and to the caller: what
        // a terminal would take for a command is not let through.
        if (StartsWith(line, "id name"))
          name_ = platform::LogText(
              std::string_view(line).substr(std::min<std::size_t>(8, line.size()), kLongestName));
        if (StartsWith(line, "option name Skill Level")) hasSkill = true;
      });
  if (!ready) {
    problem = program_ + " does not answer as a UCI chess engine";
    stop();
    return false;
  }
  if (name_.empty()) name_ = program_;
  if (hasSkill) send("setoption name Skill Level value " + std::to_string(skillLevel_));
  if (!newGame()) {
    problem = program_ + " does not say it is ready";
    stop();
    return false;
  }
  return true;
}

// UCI gives ucinewgame no reply of its own, so isready follows it and readyok is what is waited
// for.
bool UciEngine::newGame() {
  return send("ucinewgame") && send("isready") &&
         awaitLine("readyok", waiter_.clock().now() + kPatience).has_value();
}

std::optional<std::string> UciEngine::bestMove(const EngineQuestion& question) {
  if (question.allowed.empty()) return std::nullopt;
  std::string position = question.baseFen == kStartFen ? std::string("position startpos")
                                                       : "position fen " + question.baseFen;
  if (!question.moves.empty()) {
    position += " moves";
    for (const auto& move : question.moves) position += " " + move;
  }
  if (!send(position) || !send(GoCommand(question))) return std::nullopt;
  // With 1000 ms of thinking the wait lasts 6 seconds at most: that second and the five of
  // kLateMove.
  const auto deadline = waiter_.clock().now() + MostThinking(question) + kLateMove;
  const auto answer = awaitLine("bestmove", deadline);
  if (!answer) return std::nullopt;
  // "bestmove e2e4 ponder e7e5"
  const std::size_t from = answer->find_first_not_of(' ', 8);
  if (from == std::string::npos) return std::nullopt;
  // In the example from is 9 and the next space is at 13, so 4 characters are taken. Without a
  // ponder part find() gives npos and substr() runs to the end of the line.
  const std::string move = answer->substr(from, answer->find(' ', from) - from);
  for (const auto& allowed : question.allowed)
    if (allowed == move) return move;
  return std::nullopt;  // "(none)", or a move it was not to play
}

}  // namespace rookline::robot
