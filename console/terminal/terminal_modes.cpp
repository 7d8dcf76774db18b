#include "console/terminal/terminal_modes.h"

namespace kestrune {

namespace {

constexpr std::string_view cursor_colour_set = "\x1b]12;rgb:aa/aa/aa\a";
constexpr std::string_view cursor_colour_back = "\x1b]112\a";
constexpr std::string_view colour_question = "\x1b]12;?\a";
// DECRQSS for DECSCUSR, then the primary device attributes request.
constexpr std::string_view shape_question = "\x1bP$q q\x1b\\\x1b[c";
// The shape given back where the terminal does not say what it had: the
// Linux console's default; rxvt-unicode's, whose CSI 0 SP q is a blinking
// block (urxvt(7)) where its own default is a steady one (cursorBlink and
// cursorUnderline false, urxvt(1)); and elsewhere CSI 0 SP q, the shape the
// user's terminal is set to.
constexpr std::string_view linux_shape_back = "\x1b[?0c";
constexpr std::string_view rxvt_shape_back = "\x1b[2 q";
constexpr std::string_view default_shape = "\x1b[0 q";

}  // namespace

TerminalModes terminal_modes(const TerminalNames& names, KeypadStrings keypad) {
    TerminalModes modes;
    modes.keypad = std::move(keypad);
    modes.linux_console = names.term == "linux";
    // TERM screen... outside tmux is GNU screen, even where STY did not come
    // along (a login through it over ssh).
    const bool gnu_screen =
        names.gnu_screen_session || (names.term.starts_with("screen") && !names.tmux_session);
    modes.shape_back = modes.linux_console              ? linux_shape_back
                       : names.term.starts_with("rxvt") ? rxvt_shape_back
                                                        : default_shape;
    modes.cursor_colour = !modes.linux_console;
    modes.ask = !modes.linux_console && !gnu_screen;
    return modes;
}

std::string modes_start_sequence(const TerminalModes& modes) {
    std::string out = modes.keypad.transmit;
    if (modes.cursor_colour) out += cursor_colour_set;
    return out;
}

std::string terminal_questions(const TerminalModes& modes) {
    if (!modes.ask) return {};
    std::string out;
    if (modes.cursor_colour) out += colour_question;
    out += shape_question;
    return out;
}

std::string modes_hand_back_sequence(const TerminalModes& modes, const TerminalReports& reported) {
    std::string out;
    if (reported.cursor_style && !modes.linux_console) {
        out += "\x1b[" + std::to_string(*reported.cursor_style) + " q";
    } else {
        out += modes.shape_back;
    }
    if (modes.cursor_colour) {
        out += reported.cursor_colour ? "\x1b]12;" + *reported.cursor_colour + "\a"
                                      : std::string(cursor_colour_back);
    }
    out += modes.keypad.local;
    return out;
}

}  // namespace kestrune
