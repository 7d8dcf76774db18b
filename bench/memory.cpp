#include "bench/memory.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "bench/pty_child.h"
#include "bench/sessions.h"

namespace kestrune::bench {

namespace {

constexpr int step_ms = 6000;

// A field of /proc/PID/status in kilobytes ("VmHWM", "VmRSS").
std::optional<long> status_kb(int pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) != 0) continue;
        std::istringstream value(line.substr(field.size() + 1));
        long kb = 0;
        if (value >> kb) return kb;
    }
    return std::nullopt;
}

// Sets the peak back to the resident size now (Linux 4.0 and later).
bool reset_peak(int pid) {
    std::ofstream clear_refs("/proc/" + std::to_string(pid) + "/clear_refs");
    clear_refs << "5";
    clear_refs.flush();
    return static_cast<bool>(clear_refs);
}

// The longest line a message file may hold; its unscramble runs out of
// code table values after 296 characters and ends with an error report,
// whose key wait is where the peak is read.
void write_long_message(const std::string& path) {
    std::ofstream(path, std::ios::binary) << std::string(32767, 'z') << "\r\n";
}

// Keys sent, then the text waited for.
struct Step {
    std::string keys;
    std::string shows;
};

// Takes the steps in turn; false, with the missing text in `error`, when one
// did not come.
bool take_steps(PtyChild& child, const std::vector<Step>& steps, std::string& error) {
    for (const Step& step : steps) {
        child.mark();
        child.send(step.keys);
        if (!child.wait_for(step.shows, step_ms)) {
            error = "kestrune did not show \"" + step.shows + "\"";
            return false;
        }
        child.read_until_quiet(50);
    }
    return true;
}

}  // namespace

MemoryFigures measure_memory(const std::string& kestrune, const std::string& work) {
    MemoryFigures figures;
    write_long_message(work + "/LONG.MSG");
    PtyChild child({kestrune}, work);
    // The first two keys of the access word end the title's and the gate's
    // pauses; the check runs on the seventh.
    if (!take_steps(child, {{"", "THE KESTRUNE"}, {"K", smiling_face}, {"E", "ENTER PASSWORD"}},
                    figures.error)) {
        return figures;
    }
    figures.at_gate_kb = status_kb(child.pid(), "VmHWM");
    figures.before_check_kb = status_kb(child.pid(), "VmRSS");
    if (!take_steps(child, {{"STREL", "SCRAMBLE (1)"}}, figures.error)) return figures;
    figures.through_check_kb = status_kb(child.pid(), "VmHWM");
    if (!reset_peak(child.pid())) {
        figures.error = "the peak could not be reset (clear_refs)";
        return figures;
    }
    if (!take_steps(child,
                    {{"2\r", "REVIEW AND UNSCRAMBLE"},
                     {"Y\r", "ENTER NAME OF FILE"},
                     {"LONG.MSG\r", "Hit any key"}},
                    figures.error)) {
        return figures;
    }
    figures.after_unscramble_kb = status_kb(child.pid(), "VmHWM");
    finish(child, " ");
    return figures;
}

}  // namespace kestrune::bench
