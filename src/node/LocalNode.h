#pragma once
// The Local Node: the station that places the call and holds the game. Its
// loop shows what either player types in the Message Window, sends what its
// own player types while online, and turns a '[' from either side into a
// four-character command for the interpreter.
#include <string>
#include <string_view>

namespace rookline::node {

class Station;

// Shown on the Local alone when the player has pressed Esc in a dialog of
// the other station's command that came straight after another of its
// commands: the line then waits until the player answers.
inline constexpr std::string_view kLineHeldNotice =
    "The other station's commands wait: <ESC> to quit, any other key to go on.";

// Does not return: the program ends from within (EndProgram).
[[noreturn]] void RunLocalNode(Station& station);

// Where the bytes of a command come from: this station's keyboard, or the
// line (the other station's player).
enum class CommandSource { Keyboard, Line };

// Collects four characters from the source, Backspace taking the last one
// back, and returns them upper-cased
// after closing the bracket on both stations. False, with the partial
// command dropped, when the line is lost while collecting from it or the
// player presses Esc meanwhile (the Esc is left for the loop to answer).
// Esc while the player types a command abandons it: the line is closed on
// both stations and the Esc is spent.
bool CollectCommand(Station& station, std::string& command, CommandSource source);

// Ends the program after hanging up, unless a saved game is in play or the
// game holds moves no saved file holds, and the player declines to abandon
// it; then it returns.
void QuitProgram(Station& station);

}  // namespace rookline::node
