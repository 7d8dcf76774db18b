// A scroll of the text window (rows 1 to 24) shown as a scroll: when the
// terminal's rows, moved up by some rows, match more of the model than they
// do in place, the terminal scrolls its rows 1 to 24 before the changed
// cells are painted, if that makes the frame shorter. Deleting rows at the
// top of a scroll region, rather than line feeds at its bottom, keeps the
// rows out of the terminal's scrollback.
//
// The scroll sets the region to rows 1 to 24 (DECSTBM), deletes rows at its
// top (DL), blank rows coming in at its bottom, and gives the whole terminal
// back as the region (sent_sequences.h).
#pragma once

#include <string>

#include "console/screen/detail/cell_painter.h"

namespace kestrune {

// Scrolls when that is shorter; returns whether it did.
bool paint_window_scroll(const ScreenState& screen, ShownCells& shown, TerminalState& terminal,
                         std::string& out, CursorPath& path);

}  // namespace kestrune
