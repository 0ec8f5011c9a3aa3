/*
 * Runs the caller's quit question inside a temporary pop-up.
 */
#include "node/QuitQuestion.h"

#include "tui/PopUp.h"

namespace rookline::node {

void AskToQuit(Station& station, const std::function<void(Station&)>& ask) {
  // Must outlive ask, since its destructor brings the screen back.
  tui::PopUp popUp(station.console);
  station.console.clearWindow();
  ask(station);
}

}  // namespace rookline::node
