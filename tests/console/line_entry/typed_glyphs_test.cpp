// Glyphs of the codes below 32, typed or pasted on a UTF-8 terminal, reach
// the line as characters: from the terminal's bytes through the key decoder
// to line editing and line entry.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/keyboard/key_decoder.h"
#include "console/keyboard/line_buffer.h"
#include "console/line_entry/line_entry.h"
#include "console/runtime/console_record.h"
#include "support/decoded_keys.h"
#include "support/simulated_console.h"

namespace kestrune {
namespace {

using testing::decode;
using testing::SimulatedConsole;

struct Glyph {
    std::string_view utf8;
    std::uint8_t code;  // its code, also the control key that it must not act as
};

// The glyphs whose codes line editing would otherwise act on: break, accept,
// backspace, tab, erase to the end, beep.
constexpr Glyph editing_glyphs[] = {
    {"\xE2\x99\xA5", 3},  {"\xE2\x99\xAA", 13}, {"\xE2\x97\x98", 8}, {"\xE2\x97\x8B", 9},
    {"\xE2\x99\xA3", 5},  {"\xE2\x80\xA2", 7},  {"\xE2\x98\xBB", 2}, {"\xE2\x86\x90", 27},
    {"\xE2\x99\x82", 11}, {"\xE2\x96\xB2", 30},
};

TEST(TypedGlyphs, EditLinePutsThemInAsCharacters) {
    for (const Glyph& glyph : editing_glyphs) {
        SCOPED_TRACE(glyph.code);
        std::vector<Keystroke> keys = decode(glyph.utf8);
        ASSERT_EQ(keys.size(), 1u);
        LineBuffer line;
        line.text = "AB";
        line.cursor = 1;
        line.insert_mode = true;
        EXPECT_TRUE(is_typing_key(keys[0]));
        EXPECT_EQ(edit_line(line, keys[0]), EditOutcome::edited);
        EXPECT_EQ(line.text, std::string("A") + static_cast<char>(glyph.code) + "B");
        EXPECT_EQ(line.cursor, 2u);
    }
}

struct TypedGlyphEntry : ::testing::Test {
    SimulatedConsole sim;
    Console console;

    void SetUp() override { console.backend = &sim; }

    // The bytes arrive together, as a paste does, and are edited as one entry.
    std::string enter_text(std::string_view bytes) {
        for (const Keystroke& key : decode(bytes)) console.queue.push_back(key);
        return input_line(console, "", false, {ItemKind::text_item})[0].text;
    }
};

TEST_F(TypedGlyphEntry, PastedHeartIsCodeThreeAndDoesNotBreak) {
    std::string text;
    EXPECT_NO_THROW(text = enter_text("I \xE2\x99\xA5 NY\r"));
    EXPECT_EQ(text, "I \x03 NY");
    EXPECT_EQ(text.size(), 6u);
    EXPECT_FALSE(sim.exit_status);
    EXPECT_EQ(sim.bells, 0);
    // The entry row shows the heart's glyph where it was typed.
    EXPECT_EQ(console.screen.cells[0][4].glyph, 3);
}

TEST_F(TypedGlyphEntry, EveryEditingGlyphIsTakenIn) {
    std::string bytes;
    std::string expected;
    for (const Glyph& glyph : editing_glyphs) {
        bytes += glyph.utf8;
        expected += static_cast<char>(glyph.code);
    }
    EXPECT_EQ(enter_text("<" + bytes + ">\r"), "<" + expected + ">");
    EXPECT_EQ(sim.bells, 0);
}

TEST_F(TypedGlyphEntry, TheControlBytesStillEdit) {
    // Ctrl-E erases to the end, Backspace takes the character before the
    // cursor, and the byte 127 is Backspace too.
    EXPECT_EQ(enter_text("ABC\x1D\x1D\x05X\x08YZ\x7F\r"), "AY");
    EXPECT_THROW(enter_text("I \x03 NY\r"), BreakRequest);  // Ctrl-C breaks
}

}  // namespace
}  // namespace kestrune
