// Measures kestrune in an 80x25 pseudo-terminal beside its references in the
// same run: GNU readline (bash --norc -c 'read -e') for the line editor's
// figures, a minimal C++ program for start-up and memory, the PC timer's tick
// count for the pauses. Prints one table. Usage:
//   kestrune_bench KESTRUNE MINIMAL_PROGRAM WORK_DIRECTORY
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/editing_costs.h"
#include "bench/memory.h"
#include "bench/render_times.h"
#include "bench/report.h"
#include "bench/sessions.h"
#include "bench/terminal_refusal.h"
#include "bench/timings.h"
#include "bench/wake_lateness.h"
#include "cipher/transforms.h"
#include "console/text/glyphs.h"

namespace kestrune::bench {
namespace {

// The measurement rows share this form: 4 bytes sent by one call read "4 in 1 write: " and then
// the bytes themselves. A count of 0 takes the plural, as any count but 1 does.
std::string bytes_and_sequence(const KeyCost& cost) {
    return std::to_string(cost.bytes) + " in " + std::to_string(cost.writes) +
           (cost.writes == 1 ? " write" : " writes") + ": `" + table_bytes(cost.written) + "`";
}

// A run of keys' costs: the first key's bytes, and the range over all.
std::string key_run(const std::vector<KeyCost>& costs) {
    // An empty run has no first key, and both the seeds below and the closing text read costs[0].
    if (costs.empty()) return "not measured";
    // Starting from the first key's size, not from 0, lets the minimum come out right: sizes 3, 1
    // and 4 give 1–4.
    std::size_t low = costs[0].bytes, high = costs[0].bytes;
    int most_writes = 0;
    for (const KeyCost& cost : costs) {
        low = std::min(low, cost.bytes);
        high = std::max(high, cost.bytes);
        most_writes = std::max(most_writes, cost.writes);
    }
    // Only the first key's bytes are spelt out. The later keys show up just in the range and in
    // the highest write count.
    return bytes_and_sequence(costs[0]) + "; over " + std::to_string(costs.size()) + " keys " +
           std::to_string(low) + "–" + std::to_string(high) + " bytes, at most " +
           std::to_string(most_writes) + " write(s)";
}

// The calls per key, averaged over the keys: a call that ends right at a
// key's sending may be counted with the key before.
std::string calls(const std::vector<KeyCost>& costs) {
    // With no keys the averages below would divide by zero.
    if (costs.empty()) return "not measured";
    // The map keeps the names sorted, so the calls are listed in the same order for kestrune and
    // for the reference.
    std::map<std::string, int> total;
    for (const KeyCost& cost : costs) {
        // A call that some keys did not make still gets divided by the number of all keys: one
        // poll for each of 3 keys out of 4 reads "0.75 poll".
        for (const auto& [name, count] : cost.calls) total[name] += count;
    }
    std::string out;
    for (const auto& [name, count] : total) {
        if (!out.empty()) out += ", ";
        out += fixed(static_cast<double>(count) / costs.size(), 2) + " " + name;
    }
    return out + " (average over " + std::to_string(costs.size()) + " keys)";
}

// Gives the text as the terminal receives it, so that its length can be compared with the bytes
// written. The loop variable is unsigned because codes from 128 up would turn negative in a signed
// char.
std::string utf8_of(const std::string& codes) {
    std::string out;
    for (unsigned char code : codes) append_utf8(out, cp437_to_unicode(code));
    return out;
}

// Bytes of the scrambled sentence shown character by character.
Row streaming_row(const EditingCosts& costs) {
    KeyCursor keys;
    // The text is scrambled again here, from a fresh key cursor, to learn which glyphs the session
    // had to show. The callback's values are not needed and are dropped.
    const std::string scrambled = scramble_text(keys, sentence_176(), [](std::uint8_t) {});
    const std::size_t glyph_bytes = utf8_of(scrambled).size();
    std::size_t total = 0;
    for (const std::string& write : costs.streaming_writes) total += write.size();
    std::string shown = "not measured";
    if (!costs.streaming_writes.empty()) {
        const std::string& first = costs.streaming_writes.front();
        // The first write carries the screen clear together with the first glyph, so what is left
        // after taking off that glyph is the clear. A first write of 10 bytes with a 3-byte glyph
        // gives 7.
        const std::size_t clear = first.size() - utf8_of(scrambled.substr(0, 1)).size();
        // The clear is taken off before comparing with the goal of 1.5: 400 bytes in all, 7 of
        // them the clear, over 300 glyph bytes give 1.31. The per-character figure below still
        // includes the clear.
        const double ratio = static_cast<double>(total - clear) / glyph_bytes;
        shown = std::to_string(total) + " bytes in " +
                std::to_string(costs.streaming_writes.size()) + " writes, " +
                fixed(static_cast<double>(total) / scrambled.size(), 2) +
                " per character; the first write `" + table_bytes(first) + "` holds the clear (" +
                std::to_string(clear) + " bytes besides its glyph); the rest " + fixed(ratio, 2) +
                " times the " + std::to_string(glyph_bytes) + " glyph bytes";
    }
    return {"the scrambled text shown character by character (" + std::to_string(scrambled.size()) +
                " characters, screen cleared first)",
            "—", shown, "at most 1.5 times the glyphs' UTF-8 bytes, plus the clear"};
}

// The samples are in microseconds, and dividing by 1000 turns them into milliseconds: 1500 is
// shown as "1.500 ms".
std::string latency(const std::vector<std::int64_t>& samples) {
    return fixed(percentile(samples, 0.5) / 1000, 3) + " ms, " +
           fixed(percentile(samples, 0.99) / 1000, 3) + " ms (" + std::to_string(samples.size()) +
           " keys)";
}

// The wake-ups come from idle_cost, which adds up the context switch counters in /proc/PID/status,
// voluntary and involuntary alike.
std::string idle(const IdleCost& cost) {
    return fixed(cost.cpu_ms_per_s, 3) + " ms CPU per s, " + fixed(cost.wakeups_per_s, 1) +
           " wake-ups per s";
}

std::string milliseconds(const std::vector<std::int64_t>& samples) {
    return fixed(percentile(samples, 0.5) / 1000, 2) + " ms (median of " +
           std::to_string(samples.size()) + ")";
}

// One PC timer tick: 65 536 / 1 193 182 s.
constexpr double tick_us = 65536.0 * 1e6 / 1193182.0;

Row render_row(const RenderTimes& times) {
    // These samples are in nanoseconds, unlike the latency and start-up samples, so the same
    // division by 1000 gives microseconds here.
    auto median_us = [](const std::vector<std::int64_t>& ns) {
        return fixed(percentile(ns, 0.5) / 1000, 1) + " µs";
    };
    // The size of key_ns stands for all three figures, since each run adds one sample to each of
    // the three vectors.
    return {
        "the renderer's time for a frame: the unscramble screen cleared (as a reading pause "
        "ends), the menu drawn on it (as the menu's pause ends), a key typed",
        "—",
        median_us(times.clear_ns) + ", " + median_us(times.menu_ns) + ", " +
            median_us(times.key_ns) + " (median of " + std::to_string(times.key_ns.size()) +
            ", warm)",
        "no goal of its own: the program's part of the time from a pause's end to its frame"};
}

// Fractions 0 and 1 pick the least and the greatest sample. The "10 ms" in the text is fixed, so
// it has to change together with the argument main passes to measure_wake_lateness.
Row wake_row(const std::vector<std::int64_t>& lateness) {
    auto at = [&](double fraction) { return fixed(percentile(lateness, fraction) / 1000, 1); };
    return {"how late a timed wait wakes on this machine (ppoll with 1 ns timer slack, " +
                std::to_string(lateness.size()) + " waits of 10 ms, in the benchmark itself)",
            "least " + at(0) + " µs, median " + at(0.5) + " µs, 90th percentile " + at(0.9) +
                " µs, most " + at(1) + " µs",
            "—", "no goal of its own: the machine's floor under every pause's end"};
}

Row pause_row(const PauseRun& run) {
    // This is 18.2 ticks per second rounded to the nearest whole tick in integer arithmetic: 4 s
    // is 72.8 and gives 72 + 6 / 5 = 73, and 2 s is 36.4 and gives 36 + 4 / 5 = 36.
    const int ticks = 18 * run.seconds + (run.seconds + 2) / 5;
    // A wait counted in ticks begins somewhere inside a tick, so its first tick may come almost at
    // once. The length therefore falls between one tick less than the count and the full count:
    // for 73 ticks, 3954.6 to 4009.6 ms.
    const double low = (ticks - 1) * tick_us;
    const double high = ticks * tick_us;
    const double d = static_cast<double>(run.measured_us);
    // The distance to the nearer bound, and 0 within the window: a 4 s pause measured at 4012 ms
    // lies about 2.4 ms outside.
    const double outside = d <= low ? low - d : d > high ? d - high : 0;
    return {"pause: " + run.name + " (" + std::to_string(run.seconds) + " s)",
            std::to_string(ticks) + " ticks: more than " + fixed(low / 1000, 1) + " ms, at most " +
                fixed(high / 1000, 1) + " ms",
            fixed(d / 1000, 3) + " ms, outside the window by " + fixed(outside / 1000, 3) + " ms",
            "0 ms outside the window"};
}

// The first parameter is kestrune and the second readline, but a Row takes the reference before
// kestrune. Both arguments have one type and all cells are strings, so the compiler would not
// notice a swap.
std::vector<Row> editing_rows(const EditingCosts& k, const EditingCosts& r) {
    return {
        {"bytes for a key typed at the end of the line", key_run(r.end_keys), key_run(k.end_keys),
         "1 byte in one write"},
        {"bytes for Left", bytes_and_sequence(r.left), bytes_and_sequence(k.left),
         "the shortest move: 1 (BS)"},
        {"system calls per key typed at the end", calls(r.end_keys), calls(k.end_keys),
         "1 poll, 1 read and 1 write"},
        streaming_row(k),
        {"insert in the middle of a 200-character line (index 100, the first key after Insert)",
         bytes_and_sequence(r.insert_middle), bytes_and_sequence(k.insert_middle),
         "at most 12 bytes in one write"},
        {"Backspace in the middle of a 200-character line", bytes_and_sequence(r.backspace_middle),
         bytes_and_sequence(k.backspace_middle), "at most 12 bytes in one write"},
        {"Delete in the middle of a 200-character line", bytes_and_sequence(r.delete_middle),
         bytes_and_sequence(k.delete_middle), "at most 12 bytes in one write"},
        {"Insert-mode typing in the middle of a 200-character line (" +
             std::to_string(k.typing_middle.size()) + " keys on from index 100)",
         key_run(r.typing_middle), key_run(k.typing_middle), "at most 12 bytes in one write"},
    };
}

// A missing reading stays visible as "not measured" instead of passing for 0 MB. The value is in
// kilobytes: 2048 gives "2.0 MB".
std::string peak(const std::optional<long>& kb) {
    return kb ? fixed(*kb / 1024.0, 1) + " MB" : "not measured";
}

Row refusal_row(const RefusalFigures& refusal) {
    std::string shown = "not measured";
    if (refusal.status) {
        // The search runs on the raw bytes, because table_bytes spells them out for the table.
        const bool escapes = refusal.written.find('\x1b') != std::string::npos;
        shown = "status " + std::to_string(*refusal.status) + ", " +
                std::to_string(refusal.written.size()) + " bytes in all, " +
                (escapes ? "with" : "no") + " escape sequence: `" + table_bytes(refusal.written) +
                "`";
    }
    return {"TERM=dumb, a terminal that cannot address the cursor", "—", shown,
            "refused before the terminal is touched: one line on standard error, status 69"};
}

std::vector<Row> memory_rows(const MemoryFigures& memory, const StartUp& start) {
    std::string check = "not measured";
    // measure_memory returns at the first step that fails, so the size before the check may be
    // there without the peak after it. The difference needs both.
    if (memory.through_check_kb && memory.before_check_kb) {
        check = peak(memory.through_check_kb) + " peak, " +
                peak(*memory.through_check_kb - *memory.before_check_kb) +
                " above the resident size just before it";
    }
    return {
        {"peak resident memory outside the access word's check", peak(start.minimal_peak_kb),
         peak(memory.at_gate_kb) + " through the title and the gate; " +
             peak(memory.after_unscramble_kb) +
             " from after the check through a 32,767-character message read and unscrambled",
         "within 1.5 times the minimal program"},
        {"memory of the access word's check (yescrypt, as kestrune-passwd writes it)", "—", check,
         "the hash's working memory (16 MiB), its cost, and no more"},
    };
}

}  // namespace
}  // namespace kestrune::bench

int main(int argc, char** argv) {
    using namespace kestrune::bench;
    // Status 2 marks a wrong call, apart from the 1 returned when a measurement failed.
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s KESTRUNE MINIMAL_PROGRAM WORK_DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::string kestrune = argv[1];
    const std::string minimal = argv[2];
    const std::string work = argv[3];
    std::vector<std::string> errors;
    // An empty string means success. Errors are only collected, so one failed measurement does not
    // stop the ones after it.
    auto note = [&](const std::string& error) {
        if (!error.empty()) errors.push_back(error);
    };

    std::fprintf(stderr, "editing costs under strace...\n");
    const EditingCosts k = measure_kestrune_editing(kestrune, work + "/kestrune.strace");
    const EditingCosts r = measure_readline_editing(work + "/readline.strace");
    note(k.error);
    note(r.error);
    std::fprintf(stderr, "echo latency...\n");
    std::string latency_error;
    const Latencies latencies = measure_latencies(kestrune, latency_error);
    note(latency_error);
    std::fprintf(stderr, "pauses (about a minute)...\n");
    const PauseFigures pauses = measure_pauses(kestrune);
    note(pauses.error);
    std::fprintf(stderr, "start-up and memory...\n");
    // Besides the times, this gives the minimal program's peak, which memory_rows needs as its
    // reference.
    const StartUp start = measure_start_up(kestrune, minimal, 20);
    note(start.error);

    std::fprintf(stderr, "memory outside and inside the access word's check...\n");
    const MemoryFigures memory = measure_memory(kestrune, work);
    note(memory.error);

    std::fprintf(stderr, "a terminal it cannot drive...\n");
    const RefusalFigures refusal = measure_refusal(kestrune);
    note(refusal.error);

    std::vector<Row> rows = editing_rows(k, r);
    rows.push_back({"echo latency, median and 99th percentile", latency(latencies.readline),
                    latency(latencies.kestrune), "at or below readline; p99 under 1 ms"});
    rows.push_back({"CPU and wake-ups while waiting in line entry", idle(pauses.readline_waiting),
                    idle(pauses.in_line_entry), "0 ms per s, 0 per s"});
    // This cost is sampled for 2 s during the reading pause after 255 characters, nominally 26 s
    // long, so the sample fits well inside it.
    rows.push_back({"CPU and wake-ups while waiting in a pause", "—", idle(pauses.in_pause),
                    "0 ms per s, 0 per s"});
    rows.push_back({"start-up to the title's first frame", milliseconds(start.minimal_us),
                    milliseconds(start.kestrune_us), "within 3 ms of the minimal program"});
    // This run enters the access word, so its peak includes the check. The rows of memory_rows
    // that follow take the two apart.
    rows.push_back({"peak resident memory", peak(start.minimal_peak_kb),
                    peak(start.kestrune_peak_kb), "within 1.5 times the minimal program"});
    for (const Row& row : memory_rows(memory, start)) rows.push_back(row);
    // This and the wake-up measurement run inside the benchmark's own process, while the rows are
    // being built.
    rows.push_back(render_row(measure_render_times(2000)));
    rows.push_back(wake_row(measure_wake_lateness(200, 10)));
    for (const PauseRun& run : pauses.pauses) rows.push_back(pause_row(run));
    rows.push_back(refusal_row(refusal));
    print_table(rows);
    for (const std::string& error : errors) std::printf("\nNot measured: %s\n", error.c_str());
    // Only failed measurements change the status. A missed goal does not, since goals are just
    // text in the table.
    return errors.empty() ? 0 : 1;
}
