// The printer channels over a scripted device: each failure the operating
// system can report, the deadline of one byte on a virtual clock, and the
// opening and closing of connections.
#include "console/printer/printer_device.h"
#include "support/run_errors.h"

#include <linux/lp.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/errors/end_request.h"
#include "console/errors/run_error.h"
#include "console/printer/printer.h"

namespace kestrune {
namespace {

using testing::error_number_of;

// A printer whose every answer is scripted. Writes and waits take their
// results from queues (a write with none left succeeds; a wait with none
// left lets its whole time pass and times out, except on a print command's
// pipe, where it comes out as the command does with the byte in it); the
// clock only moves when a wait lets time pass.
struct ScriptedDevice {
    struct Wait {
        Readiness result;
        int passes_ms;
    };
    // What the print command does once it has read command_reads bytes.
    enum class Then { reads_on, ends, stops_reading };

    int next_fd = 7;
    int open_result = 0;  // 0: the next descriptor; negative: -errno
    int character_device = 1;
    int status = LP_PSELECD | LP_PERRORP;
    int start_result = 0;
    std::size_t command_reads = 0;
    Then then = Then::reads_on;
    std::size_t command_bytes = 0;        // handed to the command's pipe
    std::deque<CommandEnd> command_ends;  // none left: as finishes_ms says
    // How long the command goes on once its input is closed before it ends
    // well, on the clock; -1: at once. Whether it obeys SIGTERM (it ends
    // then, not well) or waits for SIGKILL.
    std::int64_t finishes_ms = -1;
    bool obeys_term = true;
    std::int64_t input_closed_at = -1;
    bool told_to_end = false;
    // What each take-back finds; none left: the byte not read, if any.
    std::deque<int> take_back_results;
    std::deque<int> write_results;
    std::deque<Wait> wait_results;

    std::int64_t clock_ms = 0;
    int command_fd = -1;
    std::string written;
    std::string taken_back;  // what was taken out of the pipe again
    std::vector<int> prepared;
    std::vector<int> closed;
    std::vector<int> wait_timeouts;
    std::vector<int> command_timeouts;
    std::vector<int> signals_sent;
    std::vector<int> signalled_pids;
    // The calls that take back, wait for and signal the command, in order.
    std::vector<std::string> events;
    std::vector<std::vector<int>> reaps;  // the commands each reap left alone
    // What each look for leftover processes finds; none left: nothing.
    std::deque<std::vector<int>> leftovers;

    Wait next_wait(int fd, int timeout_ms) {
        if (!wait_results.empty()) {
            Wait wait = wait_results.front();
            wait_results.pop_front();
            return wait;
        }
        // The byte in the pipe is read, or the reader is gone.
        if (fd == command_fd && then != Then::stops_reading) return {Readiness::ready, 0};
        if (fd == command_fd && command_bytes <= command_reads) return {Readiness::ready, 0};
        return {Readiness::timed_out, timeout_ms};
    }

    PrinterCalls calls() {
        PrinterCalls c;
        c.open_device = [this](const std::string&) {
            return open_result < 0 ? open_result : next_fd++;
        };
        c.is_character_device = [this](int) { return character_device; };
        c.prepare_device = [this](int fd) { prepared.push_back(fd); };
        c.line_status = [this](int) { return status; };
        c.write_byte = [this](int fd, std::uint8_t byte) {
            int result = 1;
            if (!write_results.empty()) {
                result = write_results.front();
                write_results.pop_front();
            }
            if (result == 1) written += static_cast<char>(byte);
            if (result == 1 && fd == command_fd) ++command_bytes;
            return result;
        };
        c.wait_writable = [this](int fd, int timeout_ms) {
            wait_timeouts.push_back(timeout_ms);
            Wait wait = next_wait(fd, timeout_ms);
            clock_ms += wait.passes_ms;
            return wait.result;
        };
        c.close_fd = [this](int fd) {
            closed.push_back(fd);
            if (fd == command_fd) input_closed_at = clock_ms;
        };
        c.start_command = [this](const std::string&, int& fd, int& pid) {
            if (start_result != 0) return start_result;
            fd = command_fd = next_fd++;
            command_bytes = 0;
            pid = 4242;
            return 0;
        };
        c.unread_bytes = [this](int) {
            return then == Then::reads_on || command_bytes <= command_reads ? 0 : 1;
        };
        c.take_back_unread = [this](int) {
            events.push_back("take back");
            int result = command_bytes > command_reads && then != Then::reads_on ? 1 : 0;
            if (!take_back_results.empty()) {
                result = take_back_results.front();
                take_back_results.pop_front();
            }
            if (result > 0) taken_back += written.back();
            return result;
        };
        c.wait_command = [this](int, int timeout_ms) {
            events.push_back("wait " + std::to_string(timeout_ms));
            command_timeouts.push_back(timeout_ms);
            if (!command_ends.empty()) {
                CommandEnd end = command_ends.front();
                command_ends.pop_front();
                if (end == CommandEnd::running) clock_ms += timeout_ms;
                return end;
            }
            if (finishes_ms < 0) return CommandEnd::ended_well;
            if (told_to_end) return CommandEnd::failed;
            const std::int64_t ends_at = input_closed_at + finishes_ms;
            if (clock_ms + timeout_ms < ends_at) {
                clock_ms += timeout_ms;
                return CommandEnd::running;
            }
            clock_ms = std::max(clock_ms, ends_at);
            return CommandEnd::ended_well;
        };
        c.signal_command = [this](int pid, int signal) {
            events.push_back(signal == SIGTERM ? "SIGTERM" : "SIGKILL");
            signalled_pids.push_back(pid);
            signals_sent.push_back(signal);
            if (signal == SIGKILL || obeys_term) told_to_end = true;
        };
        c.reap_ended_children = [this](const std::vector<int>& commands) {
            reaps.push_back(commands);
        };
        c.leftover_processes = [this] {
            std::vector<int> pids;
            if (!leftovers.empty()) {
                pids = leftovers.front();
                leftovers.pop_front();
            }
            return pids;
        };
        c.now_ms = [this] { return clock_ms; };
        return c;
    }
};

class ScriptedPrinter : public ::testing::Test {
  protected:
    void SetUp() override {
        printers.calls = device.calls();
        printers.targets = {"/dev/lp0", "/dev/lp1", "|lpr"};
        printers.timeout_ms = 1000;
    }

    ScriptedDevice device;
    Printers printers;
};

TEST_F(ScriptedPrinter, WriteFailuresMapToPrinterErrors) {
    struct Case {
        const char* name;
        int write_result;
        int status;
        int error;
    };
    const int on_line = LP_PSELECD | LP_PERRORP;
    const Case cases[] = {
        {"ENOSPC", -ENOSPC, on_line, err_out_of_paper},
        {"EIO, selected", -EIO, on_line, err_device_fault},
        {"EIO, off line", -EIO, LP_PERRORP, err_device_timeout},
        {"EIO, no status lines", -EIO, -ENOTTY, err_device_fault},
        {"EBUSY", -EBUSY, on_line, err_permission_denied},
        {"EACCES", -EACCES, on_line, err_permission_denied},
        {"EPERM", -EPERM, on_line, err_permission_denied},
        {"EROFS", -EROFS, on_line, err_permission_denied},
        {"ENXIO", -ENXIO, on_line, err_device_unavailable},
        {"ENODEV", -ENODEV, on_line, err_device_unavailable},
        {"ENOENT", -ENOENT, on_line, err_device_unavailable},
        {"EPIPE", -EPIPE, on_line, err_device_unavailable},
        {"ETIMEDOUT", -ETIMEDOUT, on_line, err_device_timeout},
        {"EINVAL", -EINVAL, on_line, err_device_io_error},
        {"ENOMEM", -ENOMEM, on_line, err_device_io_error},
        {"EAGAIN until the time is up", -EAGAIN, on_line, err_device_timeout},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        printers.channels[0] = PrinterChannel{};
        device.written.clear();
        device.closed.clear();
        device.status = c.status;
        device.write_results.assign(1000, 1);
        device.write_results.front() = c.write_result;
        if (c.write_result == -EAGAIN) device.write_results.assign(1000, -EAGAIN);

        EXPECT_EQ(error_number_of([&] { printer_text(printers, "A"); }), c.error);
        EXPECT_EQ(device.written, "");
        // The device stays open until the ending closes it.
        EXPECT_TRUE(printers.channels[0].is_open);
        int fd = printers.channels[0].link.fd;
        EXPECT_TRUE(device.closed.empty());
        close_printer(printers, 1);
        EXPECT_EQ(device.closed, std::vector<int>{fd});
    }
}

TEST_F(ScriptedPrinter, ByteIsTakenAfterAnInterruptionOrAWait) {
    device.write_results = {-EINTR, 1, -EAGAIN, -EAGAIN, 1};
    device.wait_results = {{Readiness::ready, 300}, {Readiness::ready, 100}};
    printer_text(printers, "AB");
    EXPECT_EQ(device.written, "AB");
    // The second byte's deadline started when it was sent.
    EXPECT_EQ(device.wait_timeouts, (std::vector<int>{1000, 700}));
}

TEST_F(ScriptedPrinter, DeadlineHoldsOverSeveralWaits) {
    struct Case {
        const char* name;
        std::deque<ScriptedDevice::Wait> waits;
        std::vector<int> timeouts;
        int error;
    };
    const Case cases[] = {
        {"a wait that wakes early shares the deadline",
         {{Readiness::ready, 600}},
         {1000, 400},
         err_device_timeout},
        {"a device that says ready but never takes the byte",
         {{Readiness::ready, 300},
          {Readiness::ready, 300},
          {Readiness::ready, 300},
          {Readiness::ready, 300}},
         {1000, 700, 400, 100},
         err_device_timeout},
        {"a wait that fails", {{Readiness::failed, 0}}, {1000}, err_device_io_error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        printers.channels[0] = PrinterChannel{};
        device.clock_ms = 0;
        device.wait_timeouts.clear();
        device.write_results.assign(100, -EAGAIN);
        device.wait_results = c.waits;
        EXPECT_EQ(error_number_of([&] { printer_text(printers, "A"); }), c.error);
        EXPECT_EQ(device.wait_timeouts, c.timeouts);
        close_printers(printers);
    }
}

TEST_F(ScriptedPrinter, OpeningFailuresAreDeviceUnavailable) {
    struct Case {
        const char* name;
        int open_result;
        int character_device;
        int start_result;
        int printer;
        bool closes_a_descriptor;
    };
    const Case cases[] = {
        {"a path that does not open", -ENOENT, 1, 0, 1, false},
        {"a path not to be opened", -EACCES, 1, 0, 1, false},
        {"not a character device", 0, 0, 0, 1, true},
        {"fstat fails", 0, -EBADF, 0, 1, true},
        {"a command that cannot start", 0, 1, -EAGAIN, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        printers.channels = {};
        device.closed.clear();
        device.prepared.clear();
        device.open_result = c.open_result;
        device.character_device = c.character_device;
        device.start_result = c.start_result;
        EXPECT_EQ(error_number_of([&] { send_printer_byte(printers, c.printer, 'A'); }),
                  err_device_unavailable);
        EXPECT_FALSE(printers.channels[c.printer - 1].is_open);
        EXPECT_EQ(printers.channels[c.printer - 1].column, 0);
        EXPECT_EQ(device.closed.size(), c.closes_a_descriptor ? 1u : 0u);
        EXPECT_TRUE(device.prepared.empty());
        EXPECT_EQ(error_number_of([&] { write_printer_file(printers, c.printer, "A", false); }),
                  err_device_unavailable);
    }
    EXPECT_EQ(device.written, "");
}

TEST_F(ScriptedPrinter, DeviceIsPreparedOnceWhenOpened) {
    printer_text(printers, "AB");
    EXPECT_EQ(device.prepared, std::vector<int>{printers.channels[0].link.fd});
}

TEST_F(ScriptedPrinter, PrintCommandStatusIsAskedAtTheClose) {
    send_printer_byte(printers, 3, 'A');
    EXPECT_EQ(printers.channels[2].link.child_pid, 4242);
    device.command_ends = {CommandEnd::failed};
    EXPECT_EQ(error_number_of([&] { close_printer(printers, 3); }), err_device_unavailable);
    EXPECT_FALSE(printers.channels[2].is_open);
    EXPECT_EQ(printers.channels[2].link.child_pid, -1);
    EXPECT_EQ(device.command_timeouts, std::vector<int>{1000});
    // Closed means closed: a second close asks nothing and raises nothing.
    EXPECT_EQ(error_number_of([&] { close_printer(printers, 3); }), 0);
    EXPECT_EQ(device.command_timeouts.size(), 1u);

    send_printer_byte(printers, 3, 'A');
    EXPECT_EQ(error_number_of([&] { close_printers_quietly(printers); }), 0);
    EXPECT_FALSE(printers.channels[2].is_open);
}

// A failed write to LPT1: to LPT3: leaves its connection open, as a failed
// printout leaves the channel's: the report comes first, and the ending
// closes it afterwards, giving its command the ending's grace. The
// command's exit status is not raised over the write's own error.
TEST_F(ScriptedPrinter, PrinterFileLeavesItsConnectionForTheEnding) {
    printers.timeout_ms = 2000;
    printer_text(printers, "A");
    device.write_results = {-ENOSPC};
    EXPECT_EQ(error_number_of([&] { write_printer_file(printers, 1, "B", false); }),
              err_out_of_paper);
    device.then = ScriptedDevice::Then::stops_reading;
    EXPECT_EQ(error_number_of([&] { write_printer_file(printers, 3, "C", false); }),
              err_device_timeout);
    EXPECT_EQ(device.clock_ms, 2000);
    EXPECT_TRUE(device.closed.empty());
    EXPECT_TRUE(device.command_timeouts.empty());
    EXPECT_TRUE(device.signals_sent.empty());
    EXPECT_TRUE(printers.channels[0].is_open);

    device.command_ends = {CommandEnd::failed};
    EXPECT_EQ(error_number_of([&] { close_printers_quietly(printers); }), 0);
    EXPECT_EQ(device.closed.size(), 3u);
    EXPECT_EQ(device.command_timeouts, std::vector<int>{ending_grace_ms});
    EXPECT_TRUE(device.signals_sent.empty());
    EXPECT_FALSE(printers.channels[0].is_open);
    // Closed once: a second ending closes nothing more.
    close_printers_quietly(printers);
    EXPECT_EQ(device.closed.size(), 3u);
}

// A byte to a print command counts as taken only once the command has read
// it, every byte: the first tells whether it could run at all, the later
// ones that it still reads. What the command does decides, not how soon.
TEST_F(ScriptedPrinter, EveryByteToAPrintCommandWaitsUntilItIsRead) {
    using Then = ScriptedDevice::Then;
    struct Case {
        const char* name;
        std::size_t reads;
        Then then;
        std::string taken;  // what was handed over by the time it raised
        int error;
    };
    const Case cases[] = {
        {"reads every byte", 0, Then::reads_on, "ABCDE", 0},
        {"ends without reading", 0, Then::ends, "A", err_device_unavailable},
        {"never reads", 0, Then::stops_reading, "A", err_device_timeout},
        {"ends after three bytes", 3, Then::ends, "ABCD", err_device_unavailable},
        {"stops reading after three bytes", 3, Then::stops_reading, "ABCD", err_device_timeout},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        printers.channels = {};
        device.written.clear();
        device.wait_timeouts.clear();
        device.clock_ms = 0;
        device.command_reads = c.reads;
        device.then = c.then;
        // One character at a time, as the dialogue sends them.
        int error = 0;
        for (char ch : std::string("ABCDE")) {
            error = error_number_of([&] { send_printer_byte(printers, 3, ch); });
            if (error != 0) break;
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(device.written, c.taken);
        // One wait per byte handed over, each within that byte's deadline.
        EXPECT_EQ(device.wait_timeouts, std::vector<int>(c.taken.size(), 1000));
        close_printers_quietly(printers);

        // A message file's own connection counts its bytes the same way.
        device.written.clear();
        const int file_error =
            error_number_of([&] { write_printer_file(printers, 3, "ABCD", true); });
        EXPECT_EQ(file_error, c.error);
        EXPECT_EQ(device.written, c.error == 0 ? "ABCD\r\n" : c.taken);
    }
    // A device has no read to wait for.
    printers.channels = {};
    device.wait_timeouts.clear();
    printer_text(printers, "CD");
    EXPECT_TRUE(device.wait_timeouts.empty());
}

// A byte the command has not read when the printer fails must not reach
// the paper in the grace the ending gives the command afterwards: it is
// taken back out of the pipe first. When the command has read it by then
// after all, it counts as taken.
TEST_F(ScriptedPrinter, ByteNotReadIsTakenBackBeforeTheGrace) {
    struct Case {
        const char* name;
        std::deque<ScriptedDevice::Wait> waits;
        std::deque<int> take_backs;
        int error;  // -1: the program ends (EndRequest)
        std::string taken_back;
    };
    const Case cases[] = {
        {"the time runs out", {}, {}, err_device_timeout, "A"},
        {"a termination", {{Readiness::ending, 0}}, {}, -1, "A"},
        {"the wait fails", {{Readiness::failed, 0}}, {}, err_device_io_error, "A"},
        {"read as the time ran out", {}, {0}, 0, ""},
        {"no way to take it back", {}, {-ENOENT}, err_device_timeout, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device.then = ScriptedDevice::Then::stops_reading;
        device.wait_results = c.waits;
        device.take_back_results = c.take_backs;
        device.taken_back.clear();
        device.events.clear();
        int error = -1;
        try {
            error = error_number_of([&] { send_printer_byte(printers, 3, 'A'); });
        } catch (const EndRequest&) {
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(device.taken_back, c.taken_back);
        close_printers_quietly(printers);
        EXPECT_EQ(device.events, (std::vector<std::string>{
                                     "take back", "wait " + std::to_string(ending_grace_ms)}));
    }
    // A byte that was read is not taken back.
    device.then = ScriptedDevice::Then::reads_on;
    device.events.clear();
    send_printer_byte(printers, 3, 'A');
    EXPECT_TRUE(device.events.empty());
}

// A termination noted while a byte waits ends the program; the connection
// stays open for the ending to close.
TEST_F(ScriptedPrinter, TerminationDuringAWaitEndsTheProgram) {
    device.write_results = {-EAGAIN};
    device.wait_results = {{Readiness::ending, 0}};
    EXPECT_THROW(printer_text(printers, "A"), EndRequest);
    EXPECT_TRUE(printers.channels[0].is_open);

    device.then = ScriptedDevice::Then::stops_reading;
    device.wait_results = {{Readiness::ending, 0}};
    EXPECT_THROW(send_printer_byte(printers, 3, 'A'), EndRequest);
    EXPECT_TRUE(printers.channels[2].is_open);
    EXPECT_EQ(device.written, "A");
}

// At the close of a pass the command has the printer timeout to end; at an
// ending, only the short grace. Either way it is then told to end, and
// killed only when it does not obey: never killed without being told.
TEST_F(ScriptedPrinter, PrintCommandThatDoesNotEnd) {
    printers.timeout_ms = 3'600'000;
    struct Case {
        const char* name;
        bool at_ending;
        std::deque<CommandEnd> ends;
        std::vector<int> timeouts;
        std::vector<int> signals;
        int error;  // raised by the close of a pass
    };
    const Case cases[] = {
        {"a pass: it ends in time", false, {CommandEnd::ended_well}, {3'600'000}, {}, 0},
        {"a pass: it fails", false, {CommandEnd::failed}, {3'600'000}, {}, err_device_unavailable},
        {"a pass: told to end when the time is up",
         false,
         {CommandEnd::running, CommandEnd::failed},
         {3'600'000, kill_grace_ms},
         {SIGTERM},
         err_device_timeout},
        {"a pass: killed when it does not obey",
         false,
         {CommandEnd::running, CommandEnd::running},
         {3'600'000, kill_grace_ms},
         {SIGTERM, SIGKILL},
         err_device_timeout},
        {"an ending: it ends in the grace",
         true,
         {CommandEnd::ended_well},
         {ending_grace_ms},
         {},
         0},
        {"an ending: told to end after the grace",
         true,
         {CommandEnd::running, CommandEnd::ended_well},
         {ending_grace_ms, kill_grace_ms},
         {SIGTERM},
         0},
        {"an ending: killed when it does not obey",
         true,
         {CommandEnd::running, CommandEnd::running},
         {ending_grace_ms, kill_grace_ms},
         {SIGTERM, SIGKILL},
         0},
        {"an ending: a second termination cuts the graces short",
         true,
         {CommandEnd::ending, CommandEnd::ending},
         {ending_grace_ms, kill_grace_ms},
         {SIGTERM, SIGKILL},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device.command_ends = c.ends;
        device.command_timeouts.clear();
        device.signals_sent.clear();
        send_printer_byte(printers, 3, 'A');
        auto close = [&] {
            c.at_ending ? close_printers_quietly(printers) : close_printers(printers);
        };
        EXPECT_EQ(error_number_of(close), c.error);
        EXPECT_FALSE(printers.channels[2].is_open);
        EXPECT_EQ(device.command_timeouts, c.timeouts);
        EXPECT_EQ(device.signals_sent, c.signals);
    }
}

// How long a command that is still busy once its input is closed may go
// on, on the clock: the printer timeout at the close of a pass (a reset,
// the exit notice), one second at an ending; past it, SIGTERM, and SIGKILL
// 200 ms later for one that does not obey.
TEST_F(ScriptedPrinter, PrintCommandHasItsTimeToFinish) {
    printers.timeout_ms = 30'000;
    struct Case {
        const char* name;
        bool at_ending;
        std::int64_t finishes_ms;  // after its input is closed
        bool obeys_term;
        std::vector<int> signals;
        int error;               // raised by the close of a pass
        std::int64_t closed_ms;  // when the close was over
    };
    const Case cases[] = {
        {"a pass: a job of 20 s", false, 20'000, true, {}, 0, 20'000},
        {"a pass: told to end at 30 s", false, 40'000, true, {SIGTERM}, err_device_timeout, 30'000},
        {"a pass: killed at 30.2 s",
         false,
         40'000,
         false,
         {SIGTERM, SIGKILL},
         err_device_timeout,
         30'200},
        {"an ending: half a second to finish", true, 500, true, {}, 0, 500},
        {"an ending: told to end at 1 s", true, 5'000, true, {SIGTERM}, 0, 1'000},
        {"an ending: killed at 1.2 s", true, 5'000, false, {SIGTERM, SIGKILL}, 0, 1'200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device.clock_ms = 0;
        device.finishes_ms = c.finishes_ms;
        device.obeys_term = c.obeys_term;
        device.told_to_end = false;
        device.signals_sent.clear();
        send_printer_byte(printers, 3, 'A');
        auto close = [&] {
            c.at_ending ? close_printers_quietly(printers) : close_printers(printers);
        };
        EXPECT_EQ(error_number_of(close), c.error);
        EXPECT_EQ(device.signals_sent, c.signals);
        EXPECT_EQ(device.input_closed_at, 0);
        EXPECT_EQ(device.clock_ms, c.closed_ms);
    }
}

// A termination while a command is told to end at the close of a pass:
// it is killed at once, and the program ends.
TEST_F(ScriptedPrinter, TerminationWhileACommandIsToldToEnd) {
    send_printer_byte(printers, 3, 'A');
    device.command_ends = {CommandEnd::running, CommandEnd::ending};
    EXPECT_THROW(close_printers(printers), EndRequest);
    EXPECT_EQ(device.signals_sent, (std::vector<int>{SIGTERM, SIGKILL}));
}

// A termination while the close of a pass waits for the command: the
// command is given the grace and told to end, then the program ends.
TEST_F(ScriptedPrinter, TerminationWhileTheCloseWaitsForTheCommand) {
    printers.timeout_ms = 3'600'000;
    send_printer_byte(printers, 3, 'A');
    device.command_ends = {CommandEnd::ending, CommandEnd::running};
    EXPECT_THROW(close_printers(printers), EndRequest);
    EXPECT_FALSE(printers.channels[2].is_open);
    EXPECT_EQ(device.command_timeouts,
              (std::vector<int>{3'600'000, ending_grace_ms, kill_grace_ms}));
    EXPECT_EQ(device.signals_sent, std::vector<int>{SIGTERM});
    // Nothing is left for the ending to close.
    device.command_timeouts.clear();
    close_printers_quietly(printers);
    EXPECT_TRUE(device.command_timeouts.empty());
}

// What print commands left behind (background jobs, processes that
// detached) is ended at an ending once the commands are: a grace to end on
// their own, then SIGTERM, then SIGKILL, round after round while killed
// processes hand their own children back.
TEST_F(ScriptedPrinter, LeftoverProcessesAreEndedAtAnEnding) {
    struct Case {
        const char* name;
        std::deque<std::vector<int>> found;  // each look's finding
        std::deque<CommandEnd> ends;
        std::vector<int> timeouts;
        std::vector<int> pids;
        std::vector<int> signals;
    };
    const Case cases[] = {
        {"none left", {}, {}, {}, {}, {}},
        {"they end in the grace",
         {{51, 52}, {52}, {}},
         {CommandEnd::ended_well, CommandEnd::failed},
         {ending_grace_ms, ending_grace_ms},
         {},
         {}},
        {"they obey SIGTERM",
         {{51}, {51}, {51}, {51}, {}},
         {CommandEnd::running, CommandEnd::ended_well},
         {ending_grace_ms, kill_grace_ms},
         {51},
         {SIGTERM}},
        {"killed, and then what came back from them",
         {{51}, {51}, {51, 52}, {51, 52}, {51, 52}, {51, 52}, {61}, {}},
         {CommandEnd::running, CommandEnd::running},
         {ending_grace_ms, kill_grace_ms},
         {51, 52, 51, 52, 61},
         {SIGTERM, SIGTERM, SIGKILL, SIGKILL, SIGKILL}},
        {"a termination cuts the graces short",
         {{51}, {51}, {51}, {51}, {}},
         {CommandEnd::ending, CommandEnd::ending},
         {ending_grace_ms, kill_grace_ms},
         {51, 51},
         {SIGTERM, SIGKILL}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device.leftovers = c.found;
        device.command_ends = c.ends;
        device.command_timeouts.clear();
        device.signals_sent.clear();
        device.signalled_pids.clear();
        close_printers_quietly(printers);
        EXPECT_EQ(device.command_timeouts, c.timeouts);
        EXPECT_EQ(device.signalled_pids, c.pids);
        EXPECT_EQ(device.signals_sent, c.signals);
        EXPECT_TRUE(device.leftovers.empty()) << "not looked for to the end";
    }
    // A process that forks without end does not hold the ending for ever.
    device.leftovers.assign(10'000, {71});
    device.command_ends = {CommandEnd::running, CommandEnd::running};
    device.signals_sent.clear();
    close_printers_quietly(printers);
    EXPECT_FALSE(device.leftovers.empty());
    EXPECT_EQ(device.signals_sent.back(), SIGKILL);
}

}  // namespace
}  // namespace kestrune
