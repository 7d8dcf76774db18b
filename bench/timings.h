// The figures that take a clock: echo latency, the cost of waiting, pause
// lengths, start-up time and peak memory. No strace here: it would slow the
// programs down.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrune::bench {

// Microseconds from a key sent to the first byte of its echo.
struct Latencies {
    std::vector<std::int64_t> kestrune;
    std::vector<std::int64_t> readline;
};
Latencies measure_latencies(const std::string& kestrune, std::string& error);

// CPU time and wake-ups of a waiting program, per second.
struct IdleCost {
    double cpu_ms_per_s = 0;
    double wakeups_per_s = 0;
};
IdleCost idle_cost(int pid, int milliseconds);

struct PauseRun {
    std::string name;
    int seconds = 0;
    std::int64_t measured_us = 0;
};
struct PauseFigures {
    std::vector<PauseRun> pauses;
    IdleCost in_pause;       // during the longest reading pause
    IdleCost in_line_entry;  // at the menu's line entry
    IdleCost readline_waiting;
    std::string error;
};
PauseFigures measure_pauses(const std::string& kestrune);

struct StartUp {
    std::vector<std::int64_t> kestrune_us;  // from fork to the title's frame
    std::vector<std::int64_t> minimal_us;   // from fork to its line
    std::optional<long> kestrune_peak_kb;   // a run from the start to the exit
    std::optional<long> minimal_peak_kb;
    std::string error;
};
StartUp measure_start_up(const std::string& kestrune, const std::string& minimal, int runs);

}  // namespace kestrune::bench
