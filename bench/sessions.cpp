#include "bench/sessions.h"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace kestrune::bench {

namespace {

// Long enough for a pause of 4 s that a key reached too early.
constexpr int step_ms = 6000;

}  // namespace

std::string two_hundred_characters() {
    const std::string text =
        "A slow link makes every byte count: the line editor sends only what "
        "changed, in the fewest bytes, and leaves the rest of the screen alone. "
        "Over a serial line at 9600 baud a byte takes about one millisecond. ";
    return text.substr(0, 200);
}

std::string sentence_176() {
    std::string text;
    while (text.size() < 176) text += "MEET ME AT THE OLD MILL AT NOON AND BRING THE MAPS ";
    return text.substr(0, 176);
}

bool reach_menu(PtyChild& kestrune, const std::string& menu_keys) {
    kestrune.mark();
    if (!kestrune.wait_for("THE KESTRUNE", step_ms)) return false;
    kestrune.mark();
    kestrune.send("K");
    if (!kestrune.wait_for(smiling_face, step_ms)) return false;
    kestrune.send("ESTREL");
    kestrune.mark();
    if (!kestrune.wait_for("ENTER PASSWORD", step_ms)) return false;
    // The accepted word shows nothing: give the menu's pause time to begin.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kestrune.mark();
    kestrune.send(menu_keys);
    if (!kestrune.wait_for("SCRAMBLE (1)", step_ms)) return false;
    kestrune.read_until_quiet(100);
    return true;
}

bool reach_sentence_entry(PtyChild& kestrune) {
    // The menu's keys were typed ahead: the question follows the menu at once.
    if (!reach_menu(kestrune, "1\r")) return false;
    if (!kestrune.wait_for("WANT A PRINTOUT", step_ms)) return false;
    kestrune.read_until_quiet(50);
    kestrune.mark();
    kestrune.send("N\r");
    if (!kestrune.wait_for("ENTER SENTANCE", step_ms)) return false;
    kestrune.read_until_quiet(100);
    return true;
}

bool readline_ready(PtyChild& readline) {
    readline.read_until_quiet(300);
    return true;
}

std::optional<long> finish(PtyChild& child, const std::string& answer) {
    for (int i = 0; i < 40; ++i) {
        try {
            child.send(answer);
        } catch (const std::runtime_error&) {
            // The program has closed the terminal: it is ending.
        }
        if (auto peak = child.wait_for_exit(250)) return peak;
    }
    return std::nullopt;
}

}  // namespace kestrune::bench
