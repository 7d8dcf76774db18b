// The one list of what is sent holds every control sequence that reaches the
// terminal: the renderer's frames and hand-back (here and in the random
// sessions of renderer_property_test.cpp) and the terminal's modes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "console/screen/listed_sequences.h"
#include "console/screen/renderer.h"
#include "console/screen/screen.h"
#include "console/terminal/detail/terminal_modes.h"

namespace kestrune {
namespace {

TEST(ListedSequences, SequencesOffTheListAreFound) {
    struct Case {
        std::string_view bytes;
        std::string_view unlisted;
    };
    constexpr Case cases[] = {
        {"plain text\r\n\b", ""},
        {"\x1b[?25l\x1b[12;40H\x1b[;7H\x1b[0;97;40mA\x1b[3X\x1b[2J\x1b[K", ""},
        {"\x1b[1;24r\x1b[H\x1b[3M\x1b[r\x1bM\x1b"
         "7\x1b"
         "8\x1b[4h \x1b[4l",
         ""},
        {"\x1b[5 q\x1b]12;rgb:ffff/0000/0000\a\x1bP$q q\x1b\\\x1b[c", ""},
        // Erases of the scrollback, other modes, titles: never listed.
        {"A\x1b[3JB", "\\e[3J "},
        {"\x1b[?1049h\x1b[?25h", "\\e[?1049h "},
        {"\x1b]0;title\a", "\\e]0;title\a "},
        {"\x1b[?5 q\x1b[ q", "\\e[?5 q \\e[ q "},
        {"\x1b"
         "c",
         "\\ec "},
        {"\x1b[J\x1b[1J", "\\e[1J "},
        {"\x1b[", "\\e[ "},  // cut short
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unlisted_sequences(c.bytes), c.unlisted) << c.bytes.size();
    }
}

// The frames of the Linux console's cursor shapes, a bell, and the hand-back
// with insert mode left on, which the random sessions do not reach.
TEST(SentSequences, RendererFramesAndHandBackAreListed) {
    for (const bool linux_console : {false, true}) {
        SCOPED_TRACE(linux_console ? "linux" : "xterm");
        RendererState renderer;
        renderer.linux_console = linux_console;
        renderer.terminal.shifts.insert_mode = true;
        ScreenState screen;
        std::string out = terminal_setup_sequence();
        print_text(screen, "HELLO");
        beep(screen);
        screen.cursor_visible = true;
        for (const CursorShape shape : {CursorShape::underline, CursorShape::half_block}) {
            screen.cursor_shape = shape;
            render_screen(renderer, screen, out);
        }
        out += hand_back_sequence(renderer, screen, 25);
        out += hand_back_sequence(renderer, screen, 1);
        EXPECT_EQ(unlisted_sequences(out), "");
    }
}

TEST(SentSequences, TerminalModesAreListed) {
    struct Case {
        TerminalNames names;
        TerminalReports reported;
    };
    const Case cases[] = {
        {{"xterm-256color"}, {}},
        {{"xterm-256color"}, {4, "rgb:ffff/0000/0000"}},
        {{"linux"}, {}},
        {{"linux"}, {4, std::nullopt}},
        {{"rxvt-unicode-256color"}, {}},
        {{"screen.xterm-256color", true, false}, {}},
        {{"tmux-256color", false, true}, {6, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.names.term));
        const TerminalModes modes = terminal_modes(c.names, {});
        const std::string out = modes_start_sequence(modes) + terminal_questions(modes) +
                                modes_hand_back_sequence(modes, c.reported);
        EXPECT_EQ(unlisted_sequences(out), "");
    }
}

}  // namespace
}  // namespace kestrune
