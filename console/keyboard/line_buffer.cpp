// Line editing over a LineBuffer: typed characters, cursor moves, erasing,
// words, Tab and the 255-character limit. Nothing here touches the screen.
#include "console/keyboard/line_buffer.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace kestrune {

namespace {

// Control codes of the editing keys that arrive as characters.
enum ControlCode : std::uint8_t {
    code_nul = 0,  // Ctrl-2 as a character
    code_ctrl_b = 2,
    code_ctrl_c = 3,
    code_ctrl_e = 5,
    code_ctrl_f = 6,
    code_ctrl_g = 7,
    code_backspace = 8,
    code_tab = 9,
    code_ctrl_j = 10,
    code_ctrl_k = 11,
    code_ctrl_l = 12,
    code_enter = 13,
    code_ctrl_n = 14,
    code_ctrl_r = 18,
    code_ctrl_t = 20,
    code_ctrl_u = 21,
    code_esc = 27,
    code_ctrl_backslash = 28,
    code_ctrl_close_bracket = 29,
    code_ctrl_caret = 30,
    code_ctrl_underscore = 31,
};

// ----------------------------------------------------------------------------
// What the editing keys do. Each returns what line entry must do besides.

EditOutcome accept(LineBuffer&) {
    return EditOutcome::accept;
}

EditOutcome backspace(LineBuffer& line) {
    if (line.cursor > 0) {
        --line.cursor;
        line.text.erase(line.cursor, 1);
    } else if (!line.text.empty()) {
        // At the start there is nothing before the cursor: the character
        // under it goes instead.
        line.text.erase(0, 1);
    }
    return EditOutcome::edited;
}

EditOutcome delete_under(LineBuffer& line) {
    if (line.cursor < line.text.size()) line.text.erase(line.cursor, 1);
    return EditOutcome::edited;
}

EditOutcome erase_line(LineBuffer& line) {
    line.text.clear();
    line.cursor = 0;
    return EditOutcome::edited;
}

EditOutcome erase_to_end(LineBuffer& line) {
    line.text.erase(line.cursor);
    return EditOutcome::edited;
}

EditOutcome to_start(LineBuffer& line) {
    line.cursor = 0;
    return EditOutcome::edited;
}

EditOutcome to_end(LineBuffer& line) {
    line.cursor = line.text.size();
    return EditOutcome::edited;
}

EditOutcome left(LineBuffer& line) {
    if (line.cursor > 0) --line.cursor;
    return EditOutcome::edited;
}

EditOutcome put_or_beep(LineBuffer& line, std::string_view characters) {
    return put_characters(line, characters) ? EditOutcome::edited : EditOutcome::beep;
}

// At the end of the line Right appends a space, as the space bar would.
// Insert mode has already ended, also when the space is refused at the
// limit; the beep then reports only the refused space.
EditOutcome right(LineBuffer& line) {
    if (line.cursor < line.text.size()) {
        ++line.cursor;
        return EditOutcome::edited;
    }
    return put_or_beep(line, " ");
}

// Letters and digits make words; every other character separates them.
bool is_word_character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

EditOutcome word_left(LineBuffer& line) {
    std::size_t i = line.cursor;
    while (i > 0 && !is_word_character(line.text[i - 1])) --i;
    while (i > 0 && is_word_character(line.text[i - 1])) --i;
    line.cursor = i;
    return EditOutcome::edited;
}

EditOutcome word_right(LineBuffer& line) {
    std::size_t i = line.cursor;
    const std::size_t length = line.text.size();
    while (i < length && is_word_character(line.text[i])) ++i;
    while (i < length && !is_word_character(line.text[i])) ++i;
    line.cursor = i;
    return EditOutcome::edited;
}

// The spaces go in as one group, so the cursor lands on a multiple of 8 or
// nothing changes at all.
EditOutcome tab(LineBuffer& line) {
    return put_or_beep(line, std::string(8 - line.cursor % 8, ' '));
}

EditOutcome toggle_insert(LineBuffer& line) {
    line.insert_mode = !line.insert_mode;
    return EditOutcome::edited;
}

EditOutcome toggle_legend(LineBuffer&) {
    return EditOutcome::toggle_legend;
}

EditOutcome break_request(LineBuffer&) {
    return EditOutcome::break_request;
}

EditOutcome nothing(LineBuffer&) {
    return EditOutcome::edited;
}

EditOutcome beep_only(LineBuffer&) {
    return EditOutcome::beep;
}

// ----------------------------------------------------------------------------
// The table of editing keys

constexpr Keystroke code(std::uint8_t c) {
    return Keystroke{c, SpecialKey::none};
}
constexpr Keystroke special(SpecialKey key) {
    return Keystroke{0, key};
}

// One key of line editing: what it does, and whether insert mode ends with
// it (before it acts, so that Right appends its space in overwrite mode).
struct EditingKey {
    Keystroke key;
    EditOutcome (*act)(LineBuffer&);
    bool ends_insert;
};

// Every key that line editing uses apart from the typing keys. Any other
// special key is ignored without a beep.
constexpr EditingKey editing_keys[] = {
    {code(code_enter), accept, true},
    {code(code_backspace), backspace, false},
    {special(SpecialKey::del), delete_under, false},
    {code(code_esc), erase_line, true},
    {code(code_ctrl_u), erase_line, true},
    {special(SpecialKey::ctrl_end), erase_to_end, true},
    {code(code_ctrl_e), erase_to_end, true},
    {special(SpecialKey::home), to_start, true},
    {code(code_ctrl_k), to_start, true},
    {special(SpecialKey::end), to_end, true},
    {code(code_ctrl_n), to_end, true},
    {special(SpecialKey::left), left, true},
    {code(code_ctrl_close_bracket), left, true},
    {special(SpecialKey::right), right, true},
    {code(code_ctrl_backslash), right, true},
    {special(SpecialKey::ctrl_left), word_left, true},
    {code(code_ctrl_b), word_left, true},
    {special(SpecialKey::ctrl_right), word_right, true},
    {code(code_ctrl_f), word_right, true},
    {code(code_tab), tab, false},
    {special(SpecialKey::insert), toggle_insert, false},
    {code(code_ctrl_r), toggle_insert, false},
    {code(code_ctrl_t), toggle_legend, false},
    {code(code_ctrl_j), nothing, true},
    {code(code_ctrl_c), break_request, false},
    // No texts are assigned to the function keys.
    {special(SpecialKey::f1), nothing, false},
    {special(SpecialKey::f2), nothing, false},
    {special(SpecialKey::f3), nothing, false},
    {special(SpecialKey::f4), nothing, false},
    {special(SpecialKey::f5), nothing, false},
    {special(SpecialKey::f6), nothing, false},
    {special(SpecialKey::f7), nothing, false},
    {special(SpecialKey::f8), nothing, false},
    {special(SpecialKey::f9), nothing, false},
    {special(SpecialKey::f10), nothing, false},
    {special(SpecialKey::f11), nothing, false},
    {special(SpecialKey::f12), nothing, false},
    // Keys answered with a beep.
    {special(SpecialKey::up), beep_only, false},
    {special(SpecialKey::down), beep_only, false},
    {special(SpecialKey::page_up), beep_only, false},
    {special(SpecialKey::page_down), beep_only, false},
    {special(SpecialKey::ctrl_home), beep_only, false},
    {special(SpecialKey::ctrl_page_up), beep_only, false},
    {special(SpecialKey::ctrl_page_down), beep_only, false},
    {special(SpecialKey::shift_tab), beep_only, false},
    {special(SpecialKey::ctrl_2), beep_only, false},
    {special(SpecialKey::alt_key), beep_only, false},
    {special(SpecialKey::modified_function), beep_only, false},
    {code(code_nul), beep_only, false},  // the same key as Ctrl-2
    {code(code_ctrl_g), beep_only, false},
    {code(code_ctrl_l), beep_only, false},
    {code(code_ctrl_caret), beep_only, false},
    {code(code_ctrl_underscore), beep_only, false},
};

// The table's entry for a key; a special key is known by its kind alone.
const EditingKey* find_editing_key(const Keystroke& key) {
    for (const EditingKey& entry : editing_keys) {
        if (is_character(key) ? entry.key == key : entry.key.special == key.special) return &entry;
    }
    return nullptr;
}

}  // namespace

bool is_typing_key(const Keystroke& key) {
    if (!is_character(key)) return false;
    if (key.glyph) return true;  // a glyph typed in, whatever its code
    switch (key.code) {
        case 1:   // Ctrl-A
        case 4:   // Ctrl-D
        case 15:  // Ctrl-O
        case 16:  // Ctrl-P
        case 17:  // Ctrl-Q
        case 19:  // Ctrl-S
        case 22:  // Ctrl-V
        case 23:  // Ctrl-W
        case 24:  // Ctrl-X
        case 25:  // Ctrl-Y
        case 26:  // Ctrl-Z
            return true;
        default:
            return key.code >= 32;
    }
}

bool put_characters(LineBuffer& line, std::string_view characters) {
    const std::size_t length = line.text.size();
    const std::size_t new_length = line.insert_mode
                                       ? length + characters.size()
                                       : std::max(length, line.cursor + characters.size());
    if (new_length > max_line_length) return false;
    if (line.insert_mode) {
        line.text.insert(line.cursor, characters);
    } else {
        line.text.replace(line.cursor, characters.size(), characters);
    }
    line.cursor += characters.size();
    return true;
}

EditOutcome edit_line(LineBuffer& line, const Keystroke& key) {
    if (is_typing_key(key)) {
        const char character = static_cast<char>(key.code);
        return put_or_beep(line, std::string_view(&character, 1));
    }
    const EditingKey* entry = find_editing_key(key);
    if (entry == nullptr) return EditOutcome::edited;
    if (entry->ends_insert) line.insert_mode = false;
    return entry->act(line);
}

}  // namespace kestrune
