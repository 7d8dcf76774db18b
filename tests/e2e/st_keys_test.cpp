// The editing keys as st (Debian's stterm 0.9) sends them, replayed into the
// real program: st sends Insert, Delete, Home and Ctrl-End one way in its
// normal keypad mode and another in keypad-transmit mode, and the cursor
// keys one way or the other as cursor-key mode says. The replay follows the
// modes the program's own output sets, as st does. The sequences are those
// st was measured to send (od -c under Xvfb, keys pressed with xdotool).
#include <signal.h>

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "e2e/kestrune_fixture.h"

namespace kestrune::e2e {
namespace {

enum class StKey { insert, del, home, end, left, right, ctrl_end };

struct StSequences {
    StKey key;
    std::string_view normal;
    std::string_view transmit;  // after ESC = (keypad), or ESC [ ? 1 h (cursor keys)
};

constexpr StSequences st_sequences[] = {
    {StKey::insert, "\x1b[4h", "\x1b[2~"},    {StKey::del, "\x1b[P", "\x1b[3~"},
    {StKey::home, "\x1b[H", "\x1b[1~"},       {StKey::end, "\x1b[4~", "\x1b[4~"},
    {StKey::ctrl_end, "\x1b[J", "\x1b[1;5F"}, {StKey::left, "\x1b[D", "\x1bOD"},
    {StKey::right, "\x1b[C", "\x1bOC"},
};

// Whether the last of the two sequences in the output is `on`.
bool last_is(const std::string& output, std::string_view on, std::string_view off) {
    const std::size_t set = output.rfind(on);
    const std::size_t reset = output.rfind(off);
    if (set == std::string::npos) return false;
    return reset == std::string::npos || set > reset;
}

// What st sends for the key in the modes the program has set.
std::string st_sends(const PtySession& s, StKey key) {
    const std::string& output = s.raw_output();
    const bool cursor_keys = key == StKey::left || key == StKey::right;
    const bool transmit =
        cursor_keys ? last_is(output, "\x1b[?1h", "\x1b[?1l") : last_is(output, "\x1b=", "\x1b>");
    for (const StSequences& entry : st_sequences) {
        if (entry.key == key) return std::string(transmit ? entry.transmit : entry.normal);
    }
    return {};
}

TEST(KestruneInSt, InsertDeleteAndCtrlEndEditTheLine) {
    struct Case {
        const char* name;
        std::string term;
        bool keypad_transmit;  // whether the program puts st's keypad in transmit mode
    };
    const Case cases[] = {
        {"st's terminfo entry installed: keypad transmit", "st-256color", true},
        // A host without st's entry (ncurses-term not installed): no smkx,
        // st stays in its normal keypad mode.
        {"st's entry unknown: normal keypad", "st-256color-not-installed", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionOptions options = kestrune_options();
        options.term = c.term;
        PtySession s(options);
        ASSERT_NO_FATAL_FAILURE(reach_menu(s, "1\r"));
        ASSERT_TRUE(wait_for_prompt(s, 3, "WANT A PRINTOUT Y/N ? ")) << s.screen_dump();
        s.send("N\r");
        ASSERT_TRUE(wait_for_prompt(s, 9, "? ")) << s.screen_dump();
        EXPECT_EQ(last_is(s.raw_output(), "\x1b=", "\x1b>"), c.keypad_transmit);

        auto press = [&](StKey key, int times = 1) {
            for (int i = 0; i < times; ++i) s.send(st_sends(s, key));
        };
        s.send("ABCDEFGH12345");
        ASSERT_TRUE(s.wait_for_text(9, "? ABCDEFGH12345")) << s.screen_dump();
        press(StKey::home);
        press(StKey::del);  // BCDEFGH12345
        press(StKey::insert);
        s.send("W");  // WBCDEFGH12345, inserted
        ASSERT_TRUE(s.wait_for_text(9, "? WBCDEFGH12345")) << s.screen_dump();
        press(StKey::right, 3);  // insert mode off
        s.send("x");             // WBCDxFGH12345, overwritten
        press(StKey::insert);
        s.send("E");  // WBCDxEFGH12345, inserted
        ASSERT_TRUE(s.wait_for_text(9, "? WBCDxEFGH12345")) << s.screen_dump();
        press(StKey::end);
        press(StKey::left, 3);
        press(StKey::ctrl_end);  // WBCDxEFGH12
        s.send("*");
        ASSERT_TRUE(s.wait_for_text(9, "? WBCDxEFGH12*")) << s.screen_dump();
        EXPECT_EQ(s.bells(), 0);
        s.send("\r");
        ASSERT_TRUE(s.wait_for_text(5, "Save to Disk Y/N?")) << s.screen_dump();
        ASSERT_TRUE(s.send_signal(SIGTERM));
        EXPECT_TRUE(s.wait_for_exit());
        // st's keypad is handed back in its normal mode.
        EXPECT_FALSE(last_is(s.raw_output(), "\x1b=", "\x1b>"));
    }
}

}  // namespace
}  // namespace kestrune::e2e
