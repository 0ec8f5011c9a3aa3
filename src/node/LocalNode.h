#pragma once
// The Local Node: the station that places the call and holds the game.
namespace rookline::node {
class Station;
// Does not return: the program ends from within (EndProgram).
[[noreturn]] void RunLocalNode(Station& station);
}  // namespace rookline::node
