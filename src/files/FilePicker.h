#pragma once
// The file picker: the entries of the station's directory that match a mask,
// sorted, in pages of four columns of up to fifteen names in a framed box,
// with a bar moved by the cursor keys. Enter picks, Escape gives up.
#include <string>
#include <string_view>
#include <vector>

#include "tui/Toolkit.h"

namespace rookline::files {

struct FilesContext;

// A name or mask (at most 13 characters) in its 12-character matching form
// NNNNNNNN.EEE: each part upper-cased and padded with blanks, a '*' filling
// the rest of its part with '?'.
std::string ExpandName(std::string_view name);
// True when both expanded forms have the same length and every position of
// the mask holds '?' or the name's character, letter case aside.
bool MatchName(std::string_view expandedName, std::string_view expandedMask);

// The names among the given ones that match the mask (an expanded mask), in
// ascending byte order. Names beginning with '.' or with the deleted-entry
// mark 0xE5 are left out.
std::vector<std::string> MatchingNames(const std::vector<std::string>& names,
                                       std::string_view expandedMask);

// Rows per column for a number of entries: a quarter of them rounded up, or
// 15 when they fill more than one page of 60.
int PickerRows(int count);

// The picker over a list of directory names. On entry spec holds the mask,
// on return the chosen name or an empty text.
void PickFromNames(tui::Toolkit& toolkit, const std::vector<std::string>& names, std::string& spec,
                   std::string_view title);

// The picker over the station's directory (plain files and subdirectories).
void PickFile(FilesContext& context, std::string& spec, std::string_view title);

}  // namespace rookline::files
