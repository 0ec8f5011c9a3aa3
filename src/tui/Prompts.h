#pragma once
// The standard ways of speaking to the user outside the two game windows:
// the framed Yes/No question, the framed message that waits for a key, the
// blinking bottom prompt, form headings, positioned text and sound cues.
#include <string_view>

#include "tui/Toolkit.h"

namespace rookline::tui {

// Default 1 preselects Yes, 2 No. True when the user confirms Yes.
bool Verify(Toolkit& toolkit, int row, std::string_view question, int defaultChoice);
int ChooseOption(Toolkit& toolkit, int row, int defaultChoice);
void StrikeAnyKey(Toolkit& toolkit, std::string_view message);
void WaitKeyPrompt(Toolkit& toolkit);
void ScreenHeading(Toolkit& toolkit, std::string_view title);
void CentreLine(Console& console, int row, std::string_view text);
void WriteAt(Console& console, int row, int column, std::string_view text);
void AttentionBeep(Console& console);
void AlarmSweep(Console& console);

}  // namespace rookline::tui
