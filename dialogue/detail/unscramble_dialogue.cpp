#include "dialogue/detail/unscramble_dialogue.h"

#include <string>

#include "cipher/transforms.h"
#include "console/runtime/pauses.h"
#include "dialogue/detail/questions.h"

namespace kestrune {

int reading_pause(std::string_view scrambled_message) {
    return static_cast<int>(scrambled_message.size() / 10) + 1;
}

void unscramble_dialogue(Program& program) {
    Console& console = program.console;
    ScreenState& screen = console.screen;
    DialogueState& state = program.state;

    state.review_answer = ask_text(console, " REVIEW AND UNSCRAMBLE FILE ON DISK Y/N", false);
    if (!is_no_answer(state.review_answer)) {
        state.review_file_name = ask_text(console, "ENTER NAME OF FILE", true);
        state.scrambled_message = read_message_file(program.files, state.review_file_name);
        clear_screen(screen);
    } else {
        // The heading and the typed message stay on the screen.
        print_line(screen, "ENTER SCRAMBLED MESSAGE IN UPPERCASE");
        blank_lines(screen, 4);
        state.scrambled_message = ask_text(console, "", false);
        blank_lines(screen, 4);
    }

    state.plain_text = unscramble_text(program.key_cursor, state.scrambled_message);
    // Two texts, not one: each half that does not fit in the rest of its row
    // starts on the next row.
    locate(screen, 7, 2);
    print_text(screen, state.plain_text.odd_part);
    print_line(screen, state.plain_text.even_part);
    print_line(screen, "");
    const int pause = reading_pause(state.scrambled_message);
    print_line(screen, "");
    pause_seconds(console, pause);
    blank_lines(screen, 2);
    rewind_keys(program.key_cursor);
    clear_screen(screen);
    reset_variables(program);
}

}  // namespace kestrune
