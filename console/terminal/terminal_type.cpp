#include "console/terminal/terminal_type.h"

// term.h defines a macro for every capability name (lines, columns, bell,
// ...): it comes last and only here.
#include <term.h>

namespace kestrune {

namespace {

constexpr const char* screen_need = ", which the 80x25 screen needs";

// What terminfo says of a terminal.
enum class TerminfoAnswer { unknown, hardcopy, no_cursor_addressing, addresses_cursor };

// Reads the entry for the name into ncurses' memory and frees it again at
// once. No file descriptor is given, so the terminal is neither asked nor
// changed.
TerminfoAnswer ask_terminfo(const char* term) {
    int found = 0;
    const int result = setupterm(term, -1, &found);
    TerminfoAnswer answer = TerminfoAnswer::unknown;
    if (result == 0) {
        const char* cup = tigetstr("cup");
        // tigetstr gives (char*)-1 for a name that is not a string capability.
        const bool has_cup = cup != nullptr && cup != reinterpret_cast<const char*>(-1);
        answer = has_cup ? TerminfoAnswer::addresses_cursor : TerminfoAnswer::no_cursor_addressing;
    } else if (found == 1) {
        // setupterm refuses an entry it found only when it is marked hc.
        answer = TerminfoAnswer::hardcopy;
    }
    if (cur_term != nullptr) del_curterm(cur_term);
    return answer;
}

}  // namespace

std::optional<std::string> terminal_type_fault(const char* term) {
    if (term == nullptr || *term == '\0') {
        return std::string("TERM is not set, so the terminal is not known to address the cursor") +
               screen_need;
    }
    const std::string named = "TERM=" + std::string(term) + ": ";
    if (std::string(term) == "dumb") {
        return named + "the terminal cannot address the cursor" + screen_need;
    }
    switch (ask_terminfo(term)) {
        case TerminfoAnswer::hardcopy:
            return named +
                   "a hardcopy terminal (hc in its terminfo entry) cannot show the 80x25 screen";
        case TerminfoAnswer::no_cursor_addressing:
            return named + "the terminal cannot address the cursor (no cup in its terminfo entry)" +
                   screen_need;
        case TerminfoAnswer::unknown:
        case TerminfoAnswer::addresses_cursor:
            break;
    }
    return std::nullopt;
}

KeypadStrings terminfo_keypad_strings(const char* term) {
    KeypadStrings keypad;
    int found = 0;
    if (term == nullptr || *term == '\0' || setupterm(term, -1, &found) != 0) {
        if (cur_term != nullptr) del_curterm(cur_term);
        return keypad;
    }
    auto string_of = [](const char* name) {
        const char* value = tigetstr(name);
        // nullptr: not in the entry; (char*)-1: not a string capability.
        if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return std::string();
        return std::string(value);
    };
    keypad.transmit = string_of("smkx");
    keypad.local = string_of("rmkx");
    del_curterm(cur_term);
    return keypad;
}

}  // namespace kestrune
