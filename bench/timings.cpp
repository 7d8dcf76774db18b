#include "bench/timings.h"

#include <sys/syscall.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "bench/pty_child.h"
#include "bench/sessions.h"

namespace kestrune::bench {

namespace {

// Keys typed one by one at the end of the line, waiting for each echo.
bool type_and_time(PtyChild& child, int count, std::vector<std::int64_t>& samples) {
    for (int i = 0; i < count; ++i) {
        const std::int64_t sent = monotonic_us();
        child.send(std::string(1, static_cast<char>('a' + i % 26)));
        auto echoed = child.read_once(1000);
        if (!echoed) return false;
        samples.push_back(*echoed - sent);
        child.read_until_quiet(3);
    }
    child.send(key_erase_line);
    child.read_until_quiet(50);
    return true;
}

struct ProcessCounters {
    double cpu_ns = 0;
    long switches = 0;
};

ProcessCounters read_counters(int pid) {
    ProcessCounters counters;
    std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
    schedstat >> counters.cpu_ns;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.find("ctxt_switches:") == std::string::npos) continue;
        std::istringstream fields(line.substr(line.find(':') + 1));
        long value = 0;
        fields >> value;
        counters.switches += value;
    }
    return counters;
}

// The system call the process is blocked in, from /proc/PID/syscall: its
// number, or nullopt while it runs.
std::optional<long> blocked_in(int pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    if (file >> number) return number;
    return std::nullopt;
}

// The moment a process that has just been given work is back in ppoll after
// it: the start of a pause that follows the work with nothing to show (the
// access word's check, then the menu's pause). The moment is taken by
// watching /proc, which costs the benchmark one core meanwhile.
std::optional<std::int64_t> back_in_poll(int pid, int timeout_ms) {
    const std::int64_t end = monotonic_us() + std::int64_t{timeout_ms} * 1000;
    bool ran = false;
    while (monotonic_us() < end) {
        const std::optional<long> call = blocked_in(pid);
        if (call != SYS_ppoll) {
            ran = true;
        } else if (ran) {
            return monotonic_us();
        }
    }
    return std::nullopt;
}

// The message typed for a reading pause: capitals, whose codes stay above 0
// when the keys are taken off.
std::string message_of(int length) {
    std::string message;
    for (int i = 0; i < length; ++i) message += static_cast<char>('E' + i % 20);
    return message;
}

// From the menu: unscramble a typed message of `length` characters; the
// reading pause runs from the frame that shows the plain text to the next
// frame, which clears the screen before the menu's pause.
bool time_reading_pause(PtyChild& child, int length, PauseFigures& figures) {
    child.mark();
    child.send("2\r");
    if (!child.wait_for("REVIEW AND UNSCRAMBLE", 6000)) return false;
    child.read_until_quiet(50);
    child.mark();
    child.send("N\r");
    if (!child.wait_for("ENTER SCRAMBLED MESSAGE", 6000)) return false;
    child.read_until_quiet(50);
    child.send(message_of(length));
    child.read_until_quiet(200);
    child.send("\r");
    auto shown = child.read_once(3000);
    if (!shown) return false;
    while (child.read_once(20)) {
    }
    if (length == 255) figures.in_pause = idle_cost(child.pid(), 2000);
    auto cleared = child.read_once(40'000);
    if (!cleared) return false;
    const int seconds = length / 10 + 1;
    figures.pauses.push_back(
        {"reading pause, " + std::to_string(length) + " characters", seconds, *cleared - *shown});
    child.mark();
    auto menu = child.wait_for("SCRAMBLE (1)", 6000);
    if (!menu) return false;
    figures.pauses.push_back({"menu", 2, *menu - *cleared});
    child.read_until_quiet(100);
    return true;
}

}  // namespace

Latencies measure_latencies(const std::string& kestrune, std::string& error) {
    Latencies latencies;
    PtyChild program({kestrune});
    PtyChild readline({"bash", "--norc", "--noprofile", "-c", "read -e"});
    if (!reach_sentence_entry(program)) {
        error = "kestrune did not reach the sentence's line entry";
        return latencies;
    }
    readline_ready(readline);
    // Blocks of keys in turn, so that both see the same load.
    for (int block = 0; block < 10; ++block) {
        if (!type_and_time(program, 100, latencies.kestrune) ||
            !type_and_time(readline, 100, latencies.readline)) {
            error = "a key was not echoed within a second";
            return latencies;
        }
    }
    return latencies;
}

IdleCost idle_cost(int pid, int milliseconds) {
    const ProcessCounters before = read_counters(pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    const ProcessCounters after = read_counters(pid);
    const double seconds = milliseconds / 1000.0;
    return IdleCost{(after.cpu_ns - before.cpu_ns) / 1e6 / seconds,
                    static_cast<double>(after.switches - before.switches) / seconds};
}

PauseFigures measure_pauses(const std::string& kestrune) {
    PauseFigures figures;
    PtyChild child({kestrune});
    auto title = child.wait_for("THE KESTRUNE", 6000);
    child.mark();
    auto face = child.wait_for(smiling_face, 6000);
    child.mark();
    auto gate = child.wait_for("ENTER PASSWORD", 6000);
    if (!title || !face || !gate) {
        figures.error = "the title, face or password question did not come";
        return figures;
    }
    figures.pauses.push_back({"title", 4, *face - *title});
    figures.pauses.push_back({"gate", 3, *gate - *face});
    child.mark();
    child.send("KESTREL");
    // The accepted word shows nothing: the menu's pause starts where the
    // check of the word ends.
    auto checked = back_in_poll(child.pid(), 6000);
    auto menu = child.wait_for("SCRAMBLE (1)", 6000);
    if (!checked || !menu) {
        figures.error = "the menu did not come";
        return figures;
    }
    figures.pauses.push_back(
        {"menu (from the end of the access word's check)", 2, *menu - *checked});
    child.read_until_quiet(100);
    figures.in_line_entry = idle_cost(child.pid(), 2000);
    for (int length : {9, 10, 255}) {
        if (!time_reading_pause(child, length, figures)) {
            figures.error = "the reading pause for " + std::to_string(length) + " did not end";
            return figures;
        }
    }
    PtyChild readline({"bash", "--norc", "--noprofile", "-c", "read -e"});
    readline_ready(readline);
    figures.readline_waiting = idle_cost(readline.pid(), 2000);
    finish(child, "3\r");
    return figures;
}

StartUp measure_start_up(const std::string& kestrune, const std::string& minimal, int runs) {
    StartUp start;
    for (int run = 0; run < runs; ++run) {
        std::int64_t forked = monotonic_us();
        {
            PtyChild child({kestrune});
            auto title = child.wait_for("THE KESTRUNE", 6000);
            if (!title) {
                start.error = "kestrune showed no title";
                return start;
            }
            start.kestrune_us.push_back(*title - forked);
        }
        forked = monotonic_us();
        PtyChild child({minimal});
        auto line = child.wait_for("MINIMAL", 6000);
        if (!line) {
            start.error = "the minimal program wrote nothing";
            return start;
        }
        start.minimal_us.push_back(*line - forked);
        if (auto peak = child.wait_for_exit(6000)) {
            start.minimal_peak_kb = std::max(start.minimal_peak_kb.value_or(0), *peak);
        }
    }
    PtyChild child({kestrune});
    if (!reach_menu(child, " ")) {
        start.error = "kestrune did not reach the menu";
        return start;
    }
    start.kestrune_peak_kb = finish(child, "3\r");
    return start;
}

}  // namespace kestrune::bench
