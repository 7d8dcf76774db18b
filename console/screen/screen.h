// The 80x25 text screen as a pure model: cells with glyph codes and colours,
// the cursor with its column-81 state, the display mode, the scrolling text
// window (rows 1 to 24; row 25 never scrolls), the function-key legend and the
// cursor's visibility. Every writing rule of the console is applied here; the
// renderer (console/screen/renderer.h) shows the model on a real terminal.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrune {

inline constexpr int screen_rows = 25;
inline constexpr int screen_columns = 80;
inline constexpr int window_bottom = 24;  // last row of the text window

// 0: text mode, light grey on black. 2: two-colour graphics, white on black.
enum class ScreenMode : std::uint8_t { text = 0, graphics = 2 };

// Colour numbers of the PC palette.
inline constexpr std::uint8_t colour_black = 0;
inline constexpr std::uint8_t colour_light_grey = 7;
inline constexpr std::uint8_t colour_white = 15;

struct Cell {
    std::uint8_t glyph = ' ';  // code page 437 code
    std::uint8_t foreground = colour_light_grey;
    std::uint8_t background = colour_black;
    friend bool operator==(const Cell&, const Cell&) = default;
};

enum class CursorShape : std::uint8_t { underline, half_block };

struct ScreenState {
    ScreenMode mode = ScreenMode::text;
    // cells[row - 1][column - 1]
    std::array<std::array<Cell, screen_columns>, screen_rows> cells{};
    int row = 1;     // 1 to 25
    int column = 1;  // 1 to 81; 81: the last glyph went into column 80
    bool key_legend = false;
    bool cursor_visible = false;
    CursorShape cursor_shape = CursorShape::underline;
    // Bells sounded since the renderer last took them.
    int pending_bells = 0;
};

// Selecting the mode in force changes nothing; another mode clears all 25
// rows in its colours and homes the cursor.
void set_screen_mode(ScreenState& screen, ScreenMode mode);
// Blanks rows 1 to 24, redraws row 25 (blank or the legend), homes the cursor.
void clear_screen(ScreenState& screen);
// Row 1 to 24 (25 while the legend is hidden), column 1 to 80; otherwise
// raises "Illegal function call".
void locate(ScreenState& screen, int row, int column);
// The fit rule, then each character with write_character.
void print_text(ScreenState& screen, std::string_view text);
// print_text, then new_line.
void print_line(ScreenState& screen, std::string_view text);
// Control codes 7, 9, 10, 11, 12, 13, 28 to 31 act; every other code is drawn.
void write_character(ScreenState& screen, std::uint8_t code);
// Draws the glyph at the cursor (after a new_line when the column is 81).
void write_glyph(ScreenState& screen, std::uint8_t code);
void new_line(ScreenState& screen);
void beep(ScreenState& screen);
// Shows or hides the function-key legend on row 25.
void set_key_legend(ScreenState& screen, bool shown);

// The colours a character gets in the mode.
Cell blank_cell(ScreenMode mode);
// The glyph codes of one row (1 to 25), 80 bytes.
std::string row_text(const ScreenState& screen, int row);

}  // namespace kestrune
