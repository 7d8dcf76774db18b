#include "console/terminal/detail/terminal_modes.h"

#include "console/screen/sent_sequences.h"

namespace kestrune {

TerminalModes terminal_modes(const TerminalNames& names, KeypadStrings keypad) {
    TerminalModes modes;
    modes.keypad = std::move(keypad);
    modes.linux_console = names.term == "linux";
    // TERM screen... outside tmux is GNU screen, even where STY did not come
    // along (a login through it over ssh).
    const bool gnu_screen =
        names.gnu_screen_session || (names.term.starts_with("screen") && !names.tmux_session);
    // The shape given back where the terminal does not say what it had: the
    // Linux console's default; rxvt-unicode's, whose CSI 0 SP q is a blinking
    // block (urxvt(7)) where its own default is a steady one (cursorBlink and
    // cursorUnderline false, urxvt(1)); and elsewhere CSI 0 SP q, the shape
    // the user's terminal is set to.
    modes.shape_back = modes.linux_console              ? sent::linux_cursor_back
                       : names.term.starts_with("rxvt") ? sent::rxvt_default_cursor
                                                        : sent::default_cursor;
    modes.cursor_colour = !modes.linux_console;
    modes.ask = !modes.linux_console && !gnu_screen;
    return modes;
}

std::string modes_start_sequence(const TerminalModes& modes) {
    std::string out = modes.keypad.transmit;
    if (modes.cursor_colour) out += sent::run_cursor_colour;
    return out;
}

std::string terminal_questions(const TerminalModes& modes) {
    if (!modes.ask) return {};
    std::string out;
    if (modes.cursor_colour) out += sent::cursor_colour_question;
    // DECRQSS for DECSCUSR, then the primary device attributes request.
    out += sent::cursor_shape_question;
    out += sent::device_attributes_question;
    return out;
}

std::string modes_hand_back_sequence(const TerminalModes& modes, const TerminalReports& reported) {
    std::string out;
    if (reported.cursor_style && !modes.linux_console) {
        out += sent::csi;
        out += std::to_string(*reported.cursor_style);
        out += sent::cursor_shape;
    } else {
        out += modes.shape_back;
    }
    if (modes.cursor_colour) {
        out += reported.cursor_colour
                   ? std::string(sent::cursor_colour) + *reported.cursor_colour + sent::bell
                   : std::string(sent::cursor_colour_back);
    }
    out += modes.keypad.local;
    return out;
}

}  // namespace kestrune
