/*
 * Shows the title, then holds the user at the password prompt until the typed word matches. The
 * title ends on a graphics screen, and the gate switches to text mode before it asks.
 */
#include "dialogue/detail/start_up.h"

#include "console/runtime/key_waits.h"
#include "console/runtime/pauses.h"
#include "console/settings/settings.h"

namespace kestrune {

namespace {

// Code 1 is a picture, U+263A in the glyph table, not a control byte for the terminal.
constexpr char smiling_face[] = "\x01";

}  // namespace

void show_title_screen(Program& program) {
    Console& console = program.console;
    set_screen_mode(console, ScreenMode::graphics);
    locate(console.screen, 9, 23);
    print_line(console.screen, program_title);
    locate(console.screen, 11, 33);
    print_line(console.screen, title_notice);
    pause_seconds(console, 4);
    clear_screen(console.screen);
    locate(console.screen, 12, 40);
    print_line(console.screen, smiling_face);
}

void password_gate(Program& program) {
    Console& console = program.console;
    for (;;) {
        pause_seconds(console, 3);
        clear_screen(console.screen);
        reset_variables(program);
        set_screen_mode(console, ScreenMode::text);
        print_line(console.screen, "ENTER PASSWORD");
        program.state.access_entry = read_keys(console, access_word_length);
        // The result is kept in a local so that the word is wiped before the branch, on a match
        // and a mismatch alike.
        const bool passed = access_word_matches(program.settings, program.state.access_entry);
        // The typed word is not kept once it has been checked.
        wipe_text(program.state.access_entry);
        if (passed) return;
        clear_screen(console.screen);
        // Stays up during the three-second pause that opens the next round.
        print_line(console.screen, "WRONG PASSWORD");
    }
}

}  // namespace kestrune
