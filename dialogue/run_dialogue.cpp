/*
 * Runs the dialogue's stages in order inside one try block, so an exception thrown at any depth
 * unwinds them before its handler ends the program.
 */
#include "dialogue/run_dialogue.h"

#include "console/endings/endings.h"
#include "console/errors/end_request.h"
#include "console/line_entry/line_entry.h"
#include "dialogue/detail/menu.h"
#include "dialogue/detail/start_up.h"

namespace kestrune {

void run_program(Program& program) {
    try {
        run_dialogue(program);
    } catch (const RunError& error) {
        fatal_error(program.console, error);
    } catch (const BreakRequest&) {
        end_on_break(program.console);
    } catch (const EndRequest&) {
        end_quietly(program.console);
    }
}

void run_dialogue(Program& program) {
    show_title_screen(program);
    // The menu is reached only if the gate returns; an exception from it skips the menu.
    password_gate(program);
    // Being [[noreturn]], run_menu lets this function keep its own [[noreturn]] promise.
    run_menu(program);
}

}  // namespace kestrune
