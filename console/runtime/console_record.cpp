/*
 * Passes console requests to the backend; the mode change also updates the screen model.
 */
#include "console/runtime/console_record.h"

#include <cstdlib>

#include "console/errors/run_error.h"

namespace kestrune {

void exit_program(Console& console, int status) {
    console.backend->end_process(status);
    std::abort();  // end_process does not return
}

void set_screen_mode(Console& console, ScreenMode mode) {
    // Tested first, so a refusal leaves the screen model unchanged.
    if (!console.backend->display_fits()) raise_error(err_illegal_function_call);
    set_screen_mode(console.screen, mode);
}

void present_screen(Console& console) {
    console.backend->present(console.screen);
}

}  // namespace kestrune
