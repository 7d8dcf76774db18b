// The keys of every terminal family kestrune supports, as the family's own
// terminfo entry gives them, decoded as the keys they are. terminfo's key
// strings are what the terminal sends in keypad-transmit mode, the mode the
// console puts it in at start (smkx, where the entry has one; the Linux
// console has none and sends them as they are). The strings are read from
// the installed entries (Debian's ncurses-base and ncurses-term) when the
// test runs, not copied here.
//
// The console decodes with the keys of the entry (terminfo_entry_keys) ahead
// of its built-in tables, which serve terminals that terminfo does not know
// and keys that an entry does not name: those tables must read every entry's
// keys too, except where two entries give the same bytes for different keys
// (CSI D is Left on the Linux console and Ctrl-Left in PuTTY), which only the
// entry can settle.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/terminal/detail/terminal_type.h"
#include "support/decoded_keys.h"
#include "support/key_notation.h"

// term.h defines a macro for every capability name: it comes last.
#include <term.h>

namespace kestrune {
namespace {

struct Family {
    std::string_view name;
    // The entries that stand for it; each one installed is checked, and one
    // at least must be.
    std::vector<std::string_view> entries;
};

const std::vector<Family>& families() {
    static const std::vector<Family> all = {
        {"xterm", {"xterm-256color", "xterm"}},
        {"VTE", {"vte-256color", "vte"}},
        {"kitty", {"xterm-kitty", "kitty"}},
        {"alacritty", {"alacritty"}},
        {"foot", {"foot", "foot+base"}},
        {"rxvt-unicode", {"rxvt-unicode-256color", "rxvt-unicode"}},
        {"st", {"st-256color", "st"}},
        {"tmux", {"tmux-256color", "tmux"}},
        {"GNU screen", {"screen-256color", "screen"}},
        {"Linux console", {"linux"}},
        {"PuTTY", {"putty-256color", "putty"}},
    };
    return all;
}

// A key capability and the key line entry must see for it. Shift with an
// editing key is the plain key; any modified function key is one key.
struct KeyCapability {
    const char* name;
    std::string_view key;  // key notation
};

constexpr KeyCapability key_capabilities[] = {
    {"kich1", "<ins>"},    {"kdch1", "<del>"},     {"khome", "<home>"},   {"kend", "<end>"},
    {"kcub1", "<left>"},   {"kcuf1", "<right>"},   {"kcuu1", "<up>"},     {"kcud1", "<down>"},
    {"kpp", "<pgup>"},     {"knp", "<pgdn>"},      {"kbs", "<bs>"},       {"kcbt", "<s-tab>"},
    {"kent", "<enter>"},   {"kf1", "<f1>"},        {"kf2", "<f2>"},       {"kf3", "<f3>"},
    {"kf4", "<f4>"},       {"kf5", "<f5>"},        {"kf6", "<f6>"},       {"kf7", "<f7>"},
    {"kf8", "<f8>"},       {"kf9", "<f9>"},        {"kf10", "<f10>"},     {"kf11", "<f11>"},
    {"kf12", "<f12>"},     {"kf13", "<s-f1>"},     {"kf14", "<s-f1>"},    {"kf20", "<s-f1>"},
    {"kf24", "<s-f1>"},    {"kf25", "<s-f1>"},     {"kf36", "<s-f1>"},    {"kf48", "<s-f1>"},
    {"kIC", "<ins>"},      {"kDC", "<del>"},       {"kHOM", "<home>"},    {"kEND", "<end>"},
    {"kLFT", "<left>"},    {"kRIT", "<right>"},    {"kLFT5", "<c-left>"}, {"kRIT5", "<c-right>"},
    {"kHOM5", "<c-home>"}, {"kEND5", "<c-end>"},   {"kPRV5", "<c-pgup>"}, {"kNXT5", "<c-pgdn>"},
    {"kLFT6", "<c-left>"}, {"kRIT6", "<c-right>"}, {"kEND6", "<c-end>"},  {"kDC5", "<other>"},
    {"kIC5", "<other>"},   {"kUP5", "<other>"},    {"kDN5", "<other>"},   {"kLFT3", "<other>"},
    {"kRIT3", "<other>"},
};

std::string names(const std::vector<Keystroke>& keys) {
    std::string out;
    for (const Keystroke& key : keys) out += key_name(key);
    return out;
}

std::string spelt(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        if (c == '\x1b') {
            out += "\\E";
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            out += '^';
            out += static_cast<char>(c ^ 0x40);
        } else {
            out += c;
        }
    }
    return out;
}

// One entry's string capabilities, or nothing when it is not installed.
struct Entry {
    bool found = false;
    std::vector<std::pair<const char*, std::string>> keys;  // the key capabilities it has
};

Entry read_entry(std::string_view name) {
    Entry entry;
    int status = 0;
    if (setupterm(std::string(name).c_str(), -1, &status) != 0) return entry;
    entry.found = true;
    for (const KeyCapability& capability : key_capabilities) {
        const char* value = tigetstr(capability.name);
        // nullptr: not in the entry; (char*)-1: not a string capability
        // (an extended name the entry does not define).
        if (value == nullptr || value == reinterpret_cast<const char*>(-1)) continue;
        entry.keys.emplace_back(capability.name, value);
    }
    del_curterm(cur_term);
    return entry;
}

std::string_view expected_key(const char* capability) {
    for (const KeyCapability& c : key_capabilities) {
        if (std::string_view(c.name) == capability) return c.key;
    }
    return {};
}

TEST(TerminfoKeys, EveryFamilysEditingKeysDecodeAsThoseKeys) {
    for (const Family& family : families()) {
        SCOPED_TRACE(std::string(family.name));
        int found = 0;
        for (std::string_view name : family.entries) {
            Entry entry = read_entry(name);
            if (!entry.found) continue;
            ++found;
            // Every family's entry has the editing keys of line entry.
            for (const char* needed : {"kich1", "kdch1", "khome", "kend", "kcub1", "kcuf1"}) {
                bool has = false;
                for (const auto& [capability, bytes] : entry.keys) {
                    has = has || std::string_view(capability) == needed;
                }
                EXPECT_TRUE(has) << name << " has no " << needed;
            }
            // The keys as the console decodes them on this terminal.
            const std::vector<EntryKey> own_keys = terminfo_entry_keys(std::string(name).c_str());
            for (const auto& [capability, bytes] : entry.keys) {
                SCOPED_TRACE(std::string(name) + " " + capability + "=" + spelt(bytes));
                EXPECT_EQ(names(testing::decode(bytes, own_keys)),
                          names(parse_keys(expected_key(capability))));
            }
        }
        EXPECT_GT(found, 0) << "no terminfo entry of " << family.name
                            << " is installed (Debian's ncurses-term)";
    }
}

TEST(TerminfoKeys, BuiltInTablesReadTheKeysOfEveryEntryWhereTheEntriesAgree) {
    struct Given {
        std::string entry;
        const char* capability;
        std::string bytes;
    };
    std::vector<Given> given;
    for (const Family& family : families()) {
        for (std::string_view name : family.entries) {
            for (const auto& [capability, bytes] : read_entry(name).keys) {
                given.push_back({std::string(name), capability, bytes});
            }
        }
    }
    for (const Given& g : given) {
        const std::string expected = names(parse_keys(expected_key(g.capability)));
        bool disputed = false;
        for (const Given& other : given) {
            disputed = disputed || (other.bytes == g.bytes &&
                                    names(parse_keys(expected_key(other.capability))) != expected);
        }
        if (disputed) continue;
        SCOPED_TRACE(g.entry + " " + g.capability + "=" + spelt(g.bytes));
        EXPECT_EQ(names(testing::decode(g.bytes)), expected);
    }
}

}  // namespace
}  // namespace kestrune
