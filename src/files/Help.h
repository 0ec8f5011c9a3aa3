#pragma once
// The HELP command: the text file "rookline.hlp" from the station's
// directory, or else the installed copy, shown in the Board Window of both
// stations.
#include <string_view>

namespace rookline::files {

struct FilesContext;

inline constexpr std::string_view kHelpFileName = "rookline.hlp";

// Shows the help file line by line (each cut to 80 characters) in this
// station's Board Window and, inside a board frame, in the other's: as
// many lines from its start as the window holds without scrolling; the
// rest of a longer file is neither read nor sent. Without
// the file, here or installed, both Message Windows say so and where it is
// looked for. The board comes back with the next redraw.
void ShowHelpFile(FilesContext& context);

}  // namespace rookline::files
