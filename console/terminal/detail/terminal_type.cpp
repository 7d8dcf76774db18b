#include "console/terminal/detail/terminal_type.h"

#include <string_view>

#include "console/screen/character_shift.h"
#include "console/screen/sent_sequences.h"

// term.h defines a macro for every capability name (lines, columns, bell,
// ...): it comes last and only here.
#include <term.h>

namespace kestrune {

namespace {

constexpr const char* screen_need = ", which the 80x25 screen needs";

// What terminfo says of a terminal.
enum class TerminfoAnswer {
    unknown,
    generic,
    hardcopy,
    no_cursor_addressing,
    other_sequences,
    addresses_cursor,
};

struct TerminfoFacts {
    TerminfoAnswer answer = TerminfoAnswer::unknown;
    // For other_sequences: what the terminal does otherwise, as the refusal
    // says it.
    std::string other;
    CharacterShifts shifts;
    // Where setupterm took the entry: its keypad strings and its keys.
    KeypadStrings keypad;
    std::vector<EntryKey> entry_keys;
};

// A string capability of the entry read last; nullptr where it has none.
const char* capability(const char* name) {
    const char* value = tigetstr(name);
    // tigetstr gives (char*)-1 for a name that is not a string capability.
    if (value == reinterpret_cast<const char*>(-1)) return nullptr;
    return value;
}

// The bytes a capability sends: its padding ($<5>, $<2*/>) is a delay, not
// bytes, and the 8-bit CSI (code 155) is the same control as ESC [.
std::string sent_bytes(const char* value) {
    std::string bytes;
    for (std::string_view rest = value; !rest.empty();) {
        if (rest.starts_with("$<")) {
            const std::size_t end = rest.find('>');
            if (end != std::string_view::npos) {
                rest.remove_prefix(end + 1);
                continue;
            }
        }
        if (static_cast<unsigned char>(rest.front()) == 0x9B) {
            bytes += sent::csi;
        } else {
            bytes += rest.front();
        }
        rest.remove_prefix(1);
    }
    return bytes;
}

// Whether the capability with these parameters sends exactly `expected`.
bool sends(const char* value, const std::string& expected, int first = 0, int second = 0) {
    if (value == nullptr) return false;
    const char* filled = tiparm(value, first, second);
    return filled != nullptr && sent_bytes(filled) == expected;
}

std::string ansi_cursor_position(int row, int column, char final) {
    return std::string(sent::csi) + std::to_string(row) + ';' + std::to_string(column) + final;
}

// Whether cup places the cursor as CSI row ; column H does (or HVP, its
// twin with the final f), rows and columns counted from 1: tried at both
// corners of the screen and a cell in between.
bool addresses_as_ansi(const char* cup) {
    constexpr std::pair<int, int> cells[] = {{0, 0}, {4, 9}, {24, 79}};
    for (const char final : {sent::cursor_position, 'f'}) {
        bool all = true;
        for (const auto& [row, column] : cells) {
            all = all && sends(cup, ansi_cursor_position(row + 1, column + 1, final), row, column);
        }
        if (all) return true;
    }
    return false;
}

// Whether an erase that the entry lists sends the ANSI one; an entry that
// lists none says nothing against it.
bool erases_as_ansi(const char* value, std::string_view final) {
    if (value == nullptr) return true;
    const std::string bytes = sent_bytes(value);
    const std::string csi{sent::csi};
    return bytes.find(csi + std::string(final)) != std::string::npos ||
           bytes.find(csi + '0' + std::string(final)) != std::string::npos;
}

// The longest shift of one way: any count where the entry's counted form
// is CSI n final, one cell where it has only the single CSI final.
int longest_shift(const char* counted, const char* single, char final) {
    const std::string csi{sent::csi};
    if (sends(counted, csi + '3' + final, 3)) return screen_columns;
    if (sends(single, csi + final) || sends(single, csi + '1' + final)) return 1;
    return 0;
}

// What the entry says the terminal reads in place of an ANSI sequence the
// screen sends, in the refusal's words; empty where it says nothing so.
std::string other_sequences(const char* cup) {
    if (!addresses_as_ansi(cup)) {
        return "its cursor addressing (cup in its terminfo entry) is not the ANSI CSI row;column H";
    }
    if (!erases_as_ansi(capability("el"), "K")) {
        return "its erase to the end of the line (el in its terminfo entry) is not the ANSI CSI K";
    }
    if (!erases_as_ansi(capability("ed"), "J")) {
        return "its erase to the end of the screen (ed in its terminfo entry) is not the ANSI "
               "CSI J";
    }
    return {};
}

struct KeyCapability {
    const char* name;
    SpecialKey key;
};

// The plain keys come first, so that an entry that gives one sequence for a
// key and its Ctrl form reads it as the plain key.
constexpr KeyCapability entry_key_capabilities[] = {
    {"kcub1", SpecialKey::left},
    {"kcuf1", SpecialKey::right},
    {"kcuu1", SpecialKey::up},
    {"kcud1", SpecialKey::down},
    {"khome", SpecialKey::home},
    {"kend", SpecialKey::end},
    {"kich1", SpecialKey::insert},
    {"kdch1", SpecialKey::del},
    {"kpp", SpecialKey::page_up},
    {"knp", SpecialKey::page_down},
    {"kcbt", SpecialKey::shift_tab},
    {"kf1", SpecialKey::f1},
    {"kf2", SpecialKey::f2},
    {"kf3", SpecialKey::f3},
    {"kf4", SpecialKey::f4},
    {"kf5", SpecialKey::f5},
    {"kf6", SpecialKey::f6},
    {"kf7", SpecialKey::f7},
    {"kf8", SpecialKey::f8},
    {"kf9", SpecialKey::f9},
    {"kf10", SpecialKey::f10},
    {"kf11", SpecialKey::f11},
    {"kf12", SpecialKey::f12},
    {"kLFT5", SpecialKey::ctrl_left},
    {"kRIT5", SpecialKey::ctrl_right},
    {"kHOM5", SpecialKey::ctrl_home},
    {"kEND5", SpecialKey::ctrl_end},
    {"kPRV5", SpecialKey::ctrl_page_up},
    {"kNXT5", SpecialKey::ctrl_page_down},
    // Ctrl-Up and Ctrl-Down do nothing in line entry, and must not be taken
    // for Up and Down, which beep.
    {"kUP5", SpecialKey::other},
    {"kDN5", SpecialKey::other},
};

// The keys of the entry read last, CSI and SS3 sequences only, the first
// capability that gives a sequence taking it.
std::vector<EntryKey> entry_keys() {
    std::vector<EntryKey> keys;
    for (const KeyCapability& wanted : entry_key_capabilities) {
        const char* value = capability(wanted.name);
        if (value == nullptr) continue;
        const std::string_view bytes = value;
        if (!bytes.starts_with("\x1b[") && !bytes.starts_with("\x1bO")) continue;
        bool taken = false;
        for (const EntryKey& key : keys) taken = taken || key.bytes == bytes;
        if (!taken) keys.push_back({std::string(bytes), special_key(wanted.key)});
    }
    return keys;
}

// A string capability of the entry read last as text; empty where it has
// none.
std::string capability_text(const char* name) {
    const char* value = capability(name);
    return value ? std::string(value) : std::string();
}

// Reads the entry for the name into ncurses' memory and frees it again at
// once. No file descriptor is given, so the terminal is neither asked nor
// changed.
TerminfoFacts ask_terminfo(const char* term) {
    int found = 0;
    // setupterm refuses a generic entry (gn) as it refuses a name it does
    // not find, but it has copied the entry's names into ttytype by then.
    ttytype[0] = '\0';
    const int result = setupterm(term, -1, &found);
    TerminfoFacts facts;
    if (result == 0) {
        facts.keypad = {capability_text("smkx"), capability_text("rmkx")};
        facts.entry_keys = entry_keys();
        const char* cup = capability("cup");
        if (cup == nullptr) {
            facts.answer = TerminfoAnswer::no_cursor_addressing;
        } else if (std::string other = other_sequences(cup); !other.empty()) {
            facts.answer = TerminfoAnswer::other_sequences;
            facts.other = std::move(other);
        } else {
            facts.answer = TerminfoAnswer::addresses_cursor;
            facts.shifts = {
                longest_shift(capability("ich"), capability("ich1"), sent::insert_cells),
                longest_shift(capability("dch"), capability("dch1"), sent::delete_cells), false,
                false};
            // Without ICH, the ANSI insert mode (IRM) inserts as well.
            if (facts.shifts.longest_insert == 0 &&
                sends(capability("smir"), std::string(sent::insert_mode_on)) &&
                sends(capability("rmir"), std::string(sent::insert_mode_off))) {
                facts.shifts.longest_insert = screen_columns;
                facts.shifts.insert_mode = true;
            }
        }
    } else if (found == 1) {
        // An entry setupterm found and refused: marked hc, or generic but
        // with enough to look like a terminal.
        const bool generic = cur_term != nullptr && tigetflag("gn") == 1;
        facts.answer = generic ? TerminfoAnswer::generic : TerminfoAnswer::hardcopy;
    } else if (ttytype[0] != '\0') {
        facts.answer = TerminfoAnswer::generic;
    }
    if (cur_term != nullptr) del_curterm(cur_term);
    return facts;
}

}  // namespace

std::optional<std::string> terminal_type_fault(const char* term) {
    if (term == nullptr) {
        return std::string("TERM is not set, so the terminal is not known to address the cursor") +
               screen_need;
    }
    if (*term == '\0') {
        return std::string("TERM is empty, so the terminal is not known to address the cursor") +
               screen_need;
    }
    const std::string named = "TERM=" + std::string(term) + ": ";
    if (std::string(term) == "dumb") {
        return named + "the terminal cannot address the cursor" + screen_need;
    }
    const TerminfoFacts facts = ask_terminfo(term);
    switch (facts.answer) {
        case TerminfoAnswer::generic:
            return named +
                   "the terminfo entry is a generic one (gn), so the terminal is not known to "
                   "address the cursor" +
                   screen_need;
        case TerminfoAnswer::hardcopy:
            return named +
                   "a hardcopy terminal (hc in its terminfo entry) cannot show the 80x25 screen";
        case TerminfoAnswer::no_cursor_addressing:
            return named + "the terminal cannot address the cursor (no cup in its terminfo entry)" +
                   screen_need;
        case TerminfoAnswer::other_sequences:
            return named + facts.other + screen_need;
        case TerminfoAnswer::unknown:
        case TerminfoAnswer::addresses_cursor:
            break;
    }
    return std::nullopt;
}

TerminalEntry terminal_entry(const char* term, const char* sty, const char* tmux) {
    TerminalEntry entry;
    TerminalTraits& traits = entry.traits;
    const std::string_view name = term ? term : "";
    if (!name.empty()) {
        TerminfoFacts facts = ask_terminfo(term);
        traits.shifts = facts.answer == TerminfoAnswer::addresses_cursor
                            ? facts.shifts
                            : character_shifts_by_name(name);
        entry.keypad = std::move(facts.keypad);
        entry.entry_keys = std::move(facts.entry_keys);
    }
    // tmux sets TMUX in the programs it runs; TERM names it also where that
    // is not passed on (over ssh).
    traits.shifts.insert_blanks_only_moved_cells = tmux != nullptr || name.starts_with("tmux");
    // GNU screen sets STY in the programs it runs; it erases in the default
    // colours unless its bce option is on, inside tmux too, and whatever
    // terminal its screenrc names in TERM.
    traits.erase_paints_background = sty == nullptr;
    return entry;
}

TerminalTraits terminal_traits(const char* term, const char* sty, const char* tmux) {
    return terminal_entry(term, sty, tmux).traits;
}

KeypadStrings terminfo_keypad_strings(const char* term) {
    return terminal_entry(term, nullptr, nullptr).keypad;
}

std::vector<EntryKey> terminfo_entry_keys(const char* term) {
    return terminal_entry(term, nullptr, nullptr).entry_keys;
}

}  // namespace kestrune
