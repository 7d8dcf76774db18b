#include "bench/render_times.h"

#include <string>

#include "bench/pty_child.h"
#include "console/screen/renderer.h"
#include "console/screen/screen.h"

namespace kestrune::bench {
namespace {

const char* const menu = "SCRAMBLE (1) or UNSCRAMBLE (2) or Exit (3)";

// The screen a reading pause shows: the menu's question and its answer, the
// unscramble dialogue's questions and the typed and unscrambled message.
void draw_unscramble_screen(ScreenState& screen) {
    locate(screen, 1, 1);
    print_line(screen, menu);
    print_line(screen, "? 2");
    print_line(screen, " REVIEW AND UNSCRAMBLE FILE ON DISK Y/N? N");
    print_line(screen, "ENTER SCRAMBLED MESSAGE IN UPPERCASE");
    print_line(screen, "? EFGHIJKLMN");
    print_line(screen, "");
    print_text(screen, " ABCDEFGHIJ");
}

// Renders the screen as it stands and gives the time taken.
std::int64_t timed_frame(RendererState& renderer, ScreenState& screen, std::string& out) {
    out.clear();
    const std::int64_t start = monotonic_ns();
    render_screen(renderer, screen, out);
    return monotonic_ns() - start;
}

}  // namespace

RenderTimes measure_render_times(int runs) {
    RenderTimes times;
    RendererState renderer;
    renderer.terminal.shifts = any_character_shifts;
    ScreenState screen;
    std::string out;
    render_screen(renderer, screen, out);
    for (int run = 0; run < runs; ++run) {
        screen.cursor_visible = false;
        draw_unscramble_screen(screen);
        render_screen(renderer, screen, out);
        clear_screen(screen);
        times.clear_ns.push_back(timed_frame(renderer, screen, out));
        print_line(screen, menu);
        print_text(screen, "? ");
        screen.cursor_visible = true;
        times.menu_ns.push_back(timed_frame(renderer, screen, out));
        print_text(screen, "1");
        times.key_ns.push_back(timed_frame(renderer, screen, out));
        clear_screen(screen);
    }
    return times;
}

}  // namespace kestrune::bench
