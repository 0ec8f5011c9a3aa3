#pragma once
// F2 on either station: both piece colours chosen anew over the whole
// screen and written to the configuration file; the screen and the Message
// Window come back as they were.
namespace rookline::node {
class Station;
void ChangePieceColours(Station& station);
}  // namespace rookline::node
