/*
 * Shows the menu again after each dialogue that returns; the loop has no exit of its own, and
 * choice 3 leaves through end_program.
 */
#include "dialogue/detail/menu.h"

#include "console/line_entry/line_entry.h"
#include "console/runtime/pauses.h"
#include "dialogue/detail/exit_notice.h"
#include "dialogue/detail/scramble_dialogue.h"
#include "dialogue/detail/unscramble_dialogue.h"

namespace kestrune {

void run_menu(Program& program) {
    Console& console = program.console;
    for (;;) {
        pause_seconds(console, 2);
        clear_screen(console.screen);
        print_line(console.screen, menu_line);
        program.state.menu_choice =
            input_line(console, "", false, {ItemKind::number_item})[0].number;
        // Compared as single-precision numbers: 2.9999999 is 3.
        if (program.state.menu_choice == 3.0f) {
            show_exit_notice(program);
            // This call must not return, or a choice of 3 would fail the test for 2 and start
            // scramble_dialogue.
            end_program(program);
        }
        if (program.state.menu_choice == 2.0f) {
            unscramble_dialogue(program);
        } else {
            scramble_dialogue(program);
        }
    }
}

}  // namespace kestrune
