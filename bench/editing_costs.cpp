/*
 * Measures what single editing keys cost in system calls, for kestrune and for bash's `read -e`,
 * by running each under strace on a pseudo-terminal. Both get the same edits through Steps, which
 * notes the wall-clock time each step begins, while Marks remembers which steps matter. Once the
 * child is finished, collect reads the log and charges calls to steps by time, so the log and the
 * steps must come from the same run.
 */
#include "bench/editing_costs.h"

#include <cstdint>

#include "bench/pty_child.h"
#include "bench/sessions.h"

namespace kestrune::bench {

namespace {

constexpr int end_key_count = 20;
constexpr int middle_key_count = 10;

// The -ttt stamps are seconds since the epoch, which lets calls be matched with wall-clock step
// starts. The large -s keeps long writes from being cut short, and "--" stops strace from taking
// the program's own options.
std::vector<std::string> under_strace(const std::string& log, std::vector<std::string> argv) {
    std::vector<std::string> full = {"strace", "-o", log, "-ttt", "-T", "-xx", "-s", "65536", "--"};
    full.insert(full.end(), argv.begin(), argv.end());
    return full;
}

// Sends keys one step at a time, remembering when each step began, and
// waits after each until the program has gone quiet.
struct Steps {
    PtyChild& child;
    std::vector<std::int64_t> starts;

    std::size_t send(const std::string& keys, int quiet_ms = 60) {
        starts.push_back(wall_clock_us());
        child.send(keys);
        child.read_until_quiet(quiet_ms);
        return starts.size() - 1;
    }
    // A step owns the time from its start to the next one's: with starts {100, 250}, step 0 ends
    // at 250 and step 1 is open-ended. Keys that are not measured must therefore still go through
    // send, or their calls would be charged to the step before.
    KeyCost cost(const std::vector<Syscall>& calls, std::size_t step) const {
        const std::int64_t end = step + 1 < starts.size() ? starts[step + 1] : INT64_MAX;
        return cost_between(calls, starts[step], end);
    }
};

struct Marks {
    std::vector<std::size_t> end_keys;
    std::size_t left = 0;
    std::size_t insert = 0;
    std::size_t backspace = 0;
    std::size_t del = 0;
    std::vector<std::size_t> typing;
    std::optional<std::size_t> enter;  // kestrune's Enter after the sentence
};

// The edits both programs are given, from an empty line.
void common_edits(Steps& steps, Marks& marks, bool toggle_insert) {
    for (int i = 0; i < end_key_count; ++i) {
        marks.end_keys.push_back(steps.send(std::string(1, static_cast<char>('A' + i))));
    }
    marks.left = steps.send(key_left);
    steps.send(key_erase_line);
    steps.send(two_hundred_characters(), 200);
    // A hundred Lefts in a line of 200 characters put the cursor in the middle, with 100
    // characters after it. They go out as one step, which is not measured.
    std::string lefts;
    for (int i = 0; i < 100; ++i) lefts += key_left;
    steps.send(lefts, 300);
    // Readline inserts by default, so only the kestrune run sends this key.
    if (toggle_insert) steps.send(key_insert);
    marks.insert = steps.send("y");
    marks.backspace = steps.send(key_backspace);
    marks.del = steps.send(key_delete);
    for (int i = 0; i < middle_key_count; ++i) {
        marks.typing.push_back(steps.send(std::string(1, static_cast<char>('a' + i))));
    }
    steps.send(key_erase_line);
}

void collect(EditingCosts& costs, const Steps& steps, const Marks& marks, const std::string& log) {
    const std::vector<Syscall> calls = read_strace_log(log);
    for (std::size_t step : marks.end_keys) costs.end_keys.push_back(steps.cost(calls, step));
    costs.left = steps.cost(calls, marks.left);
    costs.insert_middle = steps.cost(calls, marks.insert);
    costs.backspace_middle = steps.cost(calls, marks.backspace);
    costs.delete_middle = steps.cost(calls, marks.del);
    for (std::size_t step : marks.typing) costs.typing_middle.push_back(steps.cost(calls, step));
    // Only the kestrune run sets enter; the readline run has no streaming writes to gather.
    if (!marks.enter) return;
    const KeyCost enter = steps.cost(calls, *marks.enter);
    // Keeps the writes that come before the save question; the write holding the question and
    // those after it are left out.
    for (const std::string& write : enter.each_write) {
        if (write.find("Save to Disk") != std::string::npos) break;
        costs.streaming_writes.push_back(write);
    }
}

}  // namespace

EditingCosts measure_kestrune_editing(const std::string& kestrune, const std::string& log) {
    EditingCosts costs;
    PtyChild child(under_strace(log, {kestrune}));
    if (!reach_sentence_entry(child)) {
        costs.error = "kestrune did not reach the sentence's line entry";
        return costs;
    }
    Steps steps{child, {}};
    Marks marks;
    common_edits(steps, marks, true);
    steps.send(sentence_176(), 200);
    child.mark();
    marks.enter = steps.send("\r", 300);
    // A missing question sets the error but does not stop the run, so the costs are still filled
    // in. The wait adds no step, so output during it belongs to Enter until "N\r" is sent.
    if (!child.wait_for("Save to Disk", 6000)) costs.error = "no save question after the sentence";
    steps.send("N\r", 100);
    finish(child, " ");
    collect(costs, steps, marks, log);
    return costs;
}

EditingCosts measure_readline_editing(const std::string& log) {
    EditingCosts costs;
    PtyChild child(under_strace(log, {"bash", "--norc", "--noprofile", "-c", "read -e"}));
    readline_ready(child);
    Steps steps{child, {}};
    Marks marks;
    common_edits(steps, marks, false);
    steps.send("\r");
    finish(child, "\r");
    collect(costs, steps, marks, log);
    return costs;
}

}  // namespace kestrune::bench
