#include "dialogue/program.h"

namespace kestrune {

void connect_program(Program& program, ConsoleBackend& backend, Settings settings) {
    program.settings = std::move(settings);
    program.console.backend = &backend;
    program.printers = make_printers(program.settings);
    program.files = make_message_files(program.settings, program.printers, program.console);
    program.console.close_files_at_end = [&program] { close_files_quietly(program.files); };
}

void reset_variables(Program& program) {
    program.state = DialogueState{};
    rewind_keys(program.key_cursor);
    close_all_files(program.files);
}

void end_program(Program& program) {
    // The exit notice is shown before anything is closed: a print command
    // may take up to the printer timeout to finish its job.
    present_screen(program.console);
    close_all_files(program.files);
    // Nothing is open now; what is left is the ending's own work, as at
    // every other ending: the processes print commands left behind end too.
    program.console.close_files_at_end();
    exit_program(program.console, 0);
}

}  // namespace kestrune
