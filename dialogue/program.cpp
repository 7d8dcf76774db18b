#include "dialogue/program.h"

#include "console/endings/endings.h"
#include "console/errors/end_request.h"
#include "console/line_entry/input_waits.h"
#include "console/line_entry/line_entry.h"
#include "dialogue/menu.h"
#include "dialogue/start_up.h"

namespace kestrune {

void connect_program(Program& program, ConsoleBackend& backend, Settings settings) {
    program.settings = std::move(settings);
    program.console.backend = &backend;
    program.printers = make_printers(program.settings);
    program.files = make_message_files(program.settings, program.printers, program.console);
    program.console.close_files_at_end = [&program] { close_files_quietly(program.files); };
}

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
    password_gate(program);
    run_menu(program);
}

void reset_variables(Program& program) {
    program.state = DialogueState{};
    rewind_keys(program.key_cursor);
    close_all_files(program.files);
}

void end_program(Program& program) {
    close_all_files(program.files);
    exit_program(program.console, 0);
}

}  // namespace kestrune
