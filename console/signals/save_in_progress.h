// The temporary file of the save in progress, if any. A save removes its
// temporary file itself on every way out that unwinds; this note lets an
// ending that cannot unwind (the handler of a fatal signal such as SIGQUIT)
// remove it too, so that no half-written file is left beside the old one.
#pragma once

#include <string>

namespace kestrune {

// The save's temporary file: its name in the directory whose descriptor is
// given, which stays open until the note is forgotten.
void note_save_in_progress(int directory, const std::string& name);
// The file has been renamed into place or removed.
void forget_save_in_progress();
// Removes the noted file; async-signal-safe, for the fatal signals'
// handler. Nothing happens when no save is in progress.
void remove_save_in_progress();

}  // namespace kestrune
