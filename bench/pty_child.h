// A program run in a pseudo-terminal of 80x25 for the benchmark: keys go in,
// output comes back with the time it arrived, and the program's peak memory
// is read when it ends. Every wait has a timeout.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::bench {

// Microseconds on the monotonic clock, and on the wall clock (which strace
// uses for its time stamps); nanoseconds on the monotonic clock, for what
// lasts a few microseconds.
std::int64_t monotonic_us();
std::int64_t monotonic_ns();
std::int64_t wall_clock_us();

class PtyChild {
  public:
    // Starts argv[0] (no PATH search unless it has no slash) with TERM set
    // (xterm-256color unless another is given) and readline's settings file
    // emptied, in the working directory given (empty: the benchmark's own).
    explicit PtyChild(const std::vector<std::string>& argv,
                      const std::string& working_directory = "",
                      const std::string& term = "xterm-256color");
    ~PtyChild();  // kills and reaps a program still running
    PtyChild(const PtyChild&) = delete;
    PtyChild& operator=(const PtyChild&) = delete;

    pid_t pid() const { return pid_; }
    void send(std::string_view bytes);
    // Waits up to timeout_ms for output and reads what has arrived; the
    // monotonic time of the read, or nullopt when nothing came.
    std::optional<std::int64_t> read_once(int timeout_ms);
    // Reads until nothing has come for quiet_ms, at most max_ms in all.
    // Returns what was read.
    std::string read_until_quiet(int quiet_ms, int max_ms = 10'000);
    // Reads until the output since the last mark holds the text; the
    // monotonic time of the read that completed it.
    std::optional<std::int64_t> wait_for(std::string_view text, int timeout_ms);
    void mark() { mark_ = output_.size(); }
    const std::string& output() const { return output_; }
    // Waits for the end of the program, reading its output meanwhile; gives
    // its peak resident memory in kilobytes.
    std::optional<long> wait_for_exit(int timeout_ms);
    // The exit status once the program has ended by exit(); nullopt before,
    // or when a signal ended it.
    std::optional<int> exit_status() const { return exit_status_; }

  private:
    int master_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    std::optional<int> exit_status_;
    std::string output_;
    std::size_t mark_ = 0;
};

}  // namespace kestrune::bench
