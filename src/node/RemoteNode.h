#pragma once
// The Remote Node: the station that answers and acts as a terminal.
namespace rookline::node {
class Station;
// Does not return: the program ends from within (EndProgram).
[[noreturn]] void RunRemoteNode(Station& station);
}  // namespace rookline::node
