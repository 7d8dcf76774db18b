// Every control sequence kestrune sends to the terminal, in one list: what
// each does and which terminals honour it. The screen's renderer and the
// terminal's modes send nothing else; the keypad's transmit mode is the one
// exception, since terminfo gives its bytes (smkx, rmkx).
//
// CSI is ESC [, OSC is ESC ], DCS is ESC P, ST is ESC \. "ANSI terminals"
// below are xterm, VTE, kitty, rxvt-unicode, tmux, GNU screen and the Linux
// console; a terminal whose terminfo entry addresses the cursor or erases
// with other sequences than these is refused at start (terminal_type).
//
//   sequence              meaning                               honoured by
//   --- the renderer: moves ---------------------------------------------------
//   BS, CR, LF            one column left, column 1, one row     every terminal (output
//                         down                                   processing off, so LF
//                                                                adds no CR)
//   ESC M (RI)            one row up; never sent on row 1,       ANSI terminals
//                         where it would scroll
//   CSI n A/B/C/D         n rows up/down, n columns right/left   ANSI terminals
//                         (CUU, CUD, CUF, CUB)
//   CSI n G (CHA)         column n of the cursor's row           ANSI terminals
//   CSI row ; col H (CUP) a cell; a parameter of 1 left out      ANSI terminals
//   ESC 7, ESC 8          save / restore the cursor's place      ANSI terminals
//   (DECSC, DECRC)        and colours, within one frame
//   --- the renderer: cells ---------------------------------------------------
//   CSI fg ; bg m (SGR)   colours 30-37, 90-97 on 40-47;         ANSI terminals
//                         CSI 0 ; fg ; bg m when unknown
//   CSI 0 m               the terminal's default colours         ANSI terminals
//   CSI n X (ECH)         blank n cells from the cursor          ANSI terminals
//   CSI K, CSI J, CSI 2 J blank to the row's end, to the         ANSI terminals; GNU
//   (EL, ED)              screen's end, the whole screen         screen erases in its
//                                                                default colours
//   CSI n @, CSI n P      shift the row right / left of the      where the terminfo
//   (ICH, DCH)            cursor by n cells                      entry lists ich, dch
//                                                                (tmux 3.3a blanks only
//                                                                the cells it moved)
//   CSI 4 h, CSI 4 l      insert mode on / off, around the       where the entry lists
//   (IRM)                 blanks that shift a row right          them as smir, rmir and
//                                                                has no ich
//   CSI 1 ; 24 r, CSI r   scroll region rows 1 to 24, the        ANSI terminals
//   (DECSTBM)             whole terminal again
//   CSI H, CSI n M (DL)   delete n rows at the region's top      ANSI terminals
//   BEL                   the bell                               every terminal
//   --- the renderer: the terminal's modes ------------------------------------
//   CSI ? 7 l, CSI ? 7 h  autowrap off for the run (a glyph in   ANSI terminals
//   (DECAWM)              the last cell must not scroll), on
//                         at the hand-back
//   CSI ? 25 l, CSI ? 25 h cursor hidden / shown (DECTCEM)       ANSI terminals
//   CSI 4 SP q, CSI 2 SP q underline / block cursor (DECSCUSR)   xterm, VTE, kitty,
//                                                                rxvt-unicode; tmux
//                                                                when the outer
//                                                                terminal takes them
//   CSI ? 2 c, CSI ? 4 c  underline / lower half cursor          the Linux console
//                                                                only (TERM=linux)
//   --- the terminal's modes: at start and at the hand-back -------------------
//   OSC 12 ; ? BEL        what colour is the cursor?             xterm, VTE, kitty,
//                                                                rxvt-unicode answer;
//                                                                not asked of the Linux
//                                                                console or GNU screen
//   DCS $ q SP q ST       which cursor shape? (DECRQSS)          xterm, kitty and others
//                                                                answer; not asked of
//                                                                the Linux console or
//                                                                GNU screen
//   CSI c (DA1)           device attributes: every VT100 kin     ANSI terminals; its
//                         answers, so it ends the questions      answer ends the wait
//   OSC 12 ; colour BEL   the cursor's colour: grey for the      xterm, VTE, kitty,
//                         run, the reported one given back       rxvt-unicode, tmux; not
//                                                                sent to the Linux
//                                                                console
//   OSC 112 BEL           the cursor's colour back to the        the same terminals
//                         terminal's own
//   CSI n SP q            the reported shape given back, or      as DECSCUSR above
//                         CSI 0 SP q (the user's default),
//                         CSI 2 SP q on rxvt-unicode
//   CSI ? 0 c             the Linux console's own cursor back    the Linux console only
//   smkx, rmkx            keypad transmit on / off, as the       the terminfo entry's
//                         terminfo entry spells them             own terminal
#pragma once

#include <string_view>

namespace kestrune::sent {

// The introducer of the parameterised sequences, whose final bytes follow.
inline constexpr std::string_view csi = "\x1b[";

// Moves.
inline constexpr std::string_view reverse_index = "\x1bM";
inline constexpr char cursor_up = 'A';
inline constexpr char cursor_down = 'B';
inline constexpr char cursor_right = 'C';
inline constexpr char cursor_left = 'D';
inline constexpr char cursor_to_column = 'G';
inline constexpr char cursor_position = 'H';
inline constexpr std::string_view cursor_home = "\x1b[H";
// Written in two halves: "\x1b7" would be one hexadecimal escape.
inline constexpr std::string_view save_cursor =
    "\x1b"
    "7";
inline constexpr std::string_view restore_cursor =
    "\x1b"
    "8";

// The bell, rung as often as the screen asks.
inline constexpr char bell = '\a';

// Cells.
inline constexpr char colours = 'm';
inline constexpr std::string_view default_colours = "\x1b[0m";
inline constexpr char erase_cells = 'X';
inline constexpr std::string_view erase_to_row_end = "\x1b[K";
inline constexpr std::string_view erase_to_screen_end = "\x1b[J";
inline constexpr std::string_view erase_screen = "\x1b[2J";
inline constexpr char insert_cells = '@';
inline constexpr char delete_cells = 'P';
inline constexpr std::string_view insert_mode_on = "\x1b[4h";
inline constexpr std::string_view insert_mode_off = "\x1b[4l";
inline constexpr char scroll_region = 'r';
inline constexpr std::string_view whole_scroll_region = "\x1b[r";
inline constexpr char delete_rows = 'M';

// The renderer's modes.
inline constexpr std::string_view autowrap_off = "\x1b[?7l";
inline constexpr std::string_view autowrap_on = "\x1b[?7h";
inline constexpr std::string_view cursor_hidden = "\x1b[?25l";
inline constexpr std::string_view cursor_shown = "\x1b[?25h";
inline constexpr std::string_view cursor_shape = " q";  // after CSI and the shape's number
inline constexpr std::string_view underline_cursor = "\x1b[4 q";
inline constexpr std::string_view block_cursor = "\x1b[2 q";
inline constexpr std::string_view linux_underline_cursor = "\x1b[?2c";
inline constexpr std::string_view linux_lower_half_cursor = "\x1b[?4c";

// The terminal's modes at start and at the hand-back.
inline constexpr std::string_view cursor_colour_question = "\x1b]12;?\a";
inline constexpr std::string_view cursor_shape_question = "\x1bP$q q\x1b\\";
inline constexpr std::string_view device_attributes_question = "\x1b[c";
inline constexpr std::string_view cursor_colour = "\x1b]12;";  // then the colour and BEL
inline constexpr std::string_view run_cursor_colour = "\x1b]12;rgb:aa/aa/aa\a";
inline constexpr std::string_view cursor_colour_back = "\x1b]112\a";
inline constexpr std::string_view default_cursor = "\x1b[0 q";
inline constexpr std::string_view rxvt_default_cursor = "\x1b[2 q";
inline constexpr std::string_view linux_cursor_back = "\x1b[?0c";

}  // namespace kestrune::sent
