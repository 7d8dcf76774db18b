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

// What an editing key does, whichever way it was pressed (a special key or
// its Ctrl equivalent).
enum class Action {
    accept,
    backspace,
    delete_under,
    erase_line,
    erase_to_end,
    home,
    end,
    left,
    right,
    word_left,
    word_right,
    tab,
    toggle_insert,
    toggle_legend,
    line_feed,
    break_request,
    nothing,  // the function keys: no texts are assigned to them
    beep,
    ignore,
};

Action action_of_code(std::uint8_t code) {
    switch (code) {
        case code_enter:
            return Action::accept;
        case code_backspace:
            return Action::backspace;
        case code_esc:
        case code_ctrl_u:
            return Action::erase_line;
        case code_ctrl_e:
            return Action::erase_to_end;
        case code_ctrl_k:
            return Action::home;
        case code_ctrl_n:
            return Action::end;
        case code_ctrl_close_bracket:
            return Action::left;
        case code_ctrl_backslash:
            return Action::right;
        case code_ctrl_b:
            return Action::word_left;
        case code_ctrl_f:
            return Action::word_right;
        case code_tab:
            return Action::tab;
        case code_ctrl_r:
            return Action::toggle_insert;
        case code_ctrl_t:
            return Action::toggle_legend;
        case code_ctrl_j:
            return Action::line_feed;
        case code_ctrl_c:
            return Action::break_request;
        case code_nul:  // the same key as Ctrl-2
        case code_ctrl_g:
        case code_ctrl_l:
        case code_ctrl_caret:
        case code_ctrl_underscore:
            return Action::beep;
        default:
            return Action::ignore;
    }
}

Action action_of_special(SpecialKey key) {
    switch (key) {
        case SpecialKey::left:
            return Action::left;
        case SpecialKey::right:
            return Action::right;
        case SpecialKey::home:
            return Action::home;
        case SpecialKey::end:
            return Action::end;
        case SpecialKey::insert:
            return Action::toggle_insert;
        case SpecialKey::del:
            return Action::delete_under;
        case SpecialKey::ctrl_left:
            return Action::word_left;
        case SpecialKey::ctrl_right:
            return Action::word_right;
        case SpecialKey::ctrl_end:
            return Action::erase_to_end;
        case SpecialKey::f1:
        case SpecialKey::f2:
        case SpecialKey::f3:
        case SpecialKey::f4:
        case SpecialKey::f5:
        case SpecialKey::f6:
        case SpecialKey::f7:
        case SpecialKey::f8:
        case SpecialKey::f9:
        case SpecialKey::f10:
        case SpecialKey::f11:
        case SpecialKey::f12:
            return Action::nothing;
        case SpecialKey::up:
        case SpecialKey::down:
        case SpecialKey::page_up:
        case SpecialKey::page_down:
        case SpecialKey::ctrl_home:
        case SpecialKey::ctrl_page_up:
        case SpecialKey::ctrl_page_down:
        case SpecialKey::shift_tab:
        case SpecialKey::ctrl_2:
        case SpecialKey::alt_key:
        case SpecialKey::modified_function:
            return Action::beep;
        case SpecialKey::none:
        case SpecialKey::other:
            break;
    }
    return Action::ignore;
}

// Letters and digits make words; every other character separates them.
bool is_word_character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

void move_word_left(LineBuffer& line) {
    std::size_t i = line.cursor;
    while (i > 0 && !is_word_character(line.text[i - 1])) --i;
    while (i > 0 && is_word_character(line.text[i - 1])) --i;
    line.cursor = i;
}

void move_word_right(LineBuffer& line) {
    std::size_t i = line.cursor;
    const std::size_t length = line.text.size();
    while (i < length && is_word_character(line.text[i])) ++i;
    while (i < length && !is_word_character(line.text[i])) ++i;
    line.cursor = i;
}

void backspace(LineBuffer& line) {
    if (line.cursor > 0) {
        --line.cursor;
        line.text.erase(line.cursor, 1);
    } else if (!line.text.empty()) {
        // At the start there is nothing before the cursor: the character
        // under it goes instead.
        line.text.erase(0, 1);
    }
}

EditOutcome put_or_beep(LineBuffer& line, std::string_view characters) {
    return put_characters(line, characters) ? EditOutcome::edited : EditOutcome::beep;
}

EditOutcome apply(LineBuffer& line, Action action) {
    switch (action) {
        case Action::accept:
            line.insert_mode = false;
            return EditOutcome::accept;
        case Action::backspace:
            backspace(line);
            return EditOutcome::edited;
        case Action::delete_under:
            if (line.cursor < line.text.size()) line.text.erase(line.cursor, 1);
            return EditOutcome::edited;
        case Action::erase_line:
            line.text.clear();
            line.cursor = 0;
            line.insert_mode = false;
            return EditOutcome::edited;
        case Action::erase_to_end:
            line.text.erase(line.cursor);
            line.insert_mode = false;
            return EditOutcome::edited;
        case Action::home:
            line.cursor = 0;
            line.insert_mode = false;
            return EditOutcome::edited;
        case Action::end:
            line.cursor = line.text.size();
            line.insert_mode = false;
            return EditOutcome::edited;
        case Action::left:
            if (line.cursor > 0) --line.cursor;
            line.insert_mode = false;
            return EditOutcome::edited;
        case Action::right:
            // Insert mode ends even when the appended space is refused at
            // the limit; the beep then reports only the refused space.
            line.insert_mode = false;
            if (line.cursor < line.text.size()) {
                ++line.cursor;
                return EditOutcome::edited;
            }
            return put_or_beep(line, " ");
        case Action::word_left:
            move_word_left(line);
            line.insert_mode = false;
            return EditOutcome::edited;
        case Action::word_right:
            move_word_right(line);
            line.insert_mode = false;
            return EditOutcome::edited;
        case Action::tab:
            // The spaces go in as one group, so the cursor lands on a
            // multiple of 8 or nothing changes at all.
            return put_or_beep(line, std::string(8 - line.cursor % 8, ' '));
        case Action::toggle_insert:
            line.insert_mode = !line.insert_mode;
            return EditOutcome::edited;
        case Action::toggle_legend:
            return EditOutcome::toggle_legend;
        case Action::line_feed:
            line.insert_mode = false;
            return EditOutcome::edited;
        case Action::break_request:
            return EditOutcome::break_request;
        case Action::beep:
            return EditOutcome::beep;
        case Action::nothing:
        case Action::ignore:
            break;
    }
    return EditOutcome::edited;
}

}  // namespace

bool is_typing_key(const Keystroke& key) {
    if (!is_character(key)) return false;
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
    if (is_character(key)) return apply(line, action_of_code(key.code));
    return apply(line, action_of_special(key.special));
}

}  // namespace kestrune
