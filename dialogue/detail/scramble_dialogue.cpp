#include "dialogue/detail/scramble_dialogue.h"

#include <string>

#include "cipher/transforms.h"
#include "dialogue/detail/exit_notice.h"
#include "dialogue/detail/questions.h"

namespace kestrune {

void scramble_dialogue(Program& program) {
    Console& console = program.console;
    ScreenState& screen = console.screen;
    DialogueState& state = program.state;

    state.printout_answer = ask_text(console, "WANT A PRINTOUT Y/N ", true);
    print_line(screen, "");
    print_line(screen, "ENTER SENTANCE (IN UPPERCASE)");
    blank_lines(screen, 4);
    state.sentence = ask_text(console, "", false);
    clear_screen(screen);

    const bool printout = !is_no_answer(state.printout_answer);
    // Each character goes to the paper first and then to the screen, both
    // before the next key is drawn; the screen is shown at once so that it
    // keeps pace with the printer.
    auto emit = [&](std::uint8_t character) {
        const std::string text(1, static_cast<char>(character));
        if (printout) printer_text(program.printers, text);
        print_text(screen, text);
        present_screen(console);
    };
    state.scrambled_text = scramble_text(program.key_cursor, state.sentence, emit);
    rewind_keys(program.key_cursor);
    if (printout) {
        for (int i = 0; i < 4; ++i) printer_line(program.printers, "");
    }
    blank_lines(screen, 4);

    state.save_answer = ask_text(console, "Save to Disk Y/N", true);
    blank_lines(screen, 2);
    if (is_no_answer(state.save_answer)) {
        show_exit_notice(program);
        end_program(program);
    }
    state.save_file_name = ask_text(console, "Enter Filename", true);
    write_message_file(program.files, state.save_file_name, state.scrambled_text);
    clear_screen(screen);
    reset_variables(program);
}

}  // namespace kestrune
