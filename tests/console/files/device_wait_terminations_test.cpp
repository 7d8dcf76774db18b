// Message files and devices at an ending: every read and write waits for its
// descriptor together with the noted signals, so a termination ends the
// program (EndRequest) however long the device has nothing to say.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "console/errors/end_request.h"
#include "console/signals/signal_pipe.h"
#include "console/terminal/detail/crash_hand_back.h"
#include "message_files_fixture.h"
#include "tests/console/terminal/terminal_test_support.h"

namespace kestrune::file_tests {
namespace {

// How an operation run in a child process came out: its exit status.
enum Outcome { ended = 10, returned, raised, other };

// Runs `operation` in a child with the noted signals installed, sends it
// `signal` once it is about to start (a signal that comes before the wait
// begins stays noted on the self-pipe), and gives how it came out; -1 when
// the child had to be killed.
int outcome_after_signal(const std::function<void()>& operation, int signal) {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return -1;
    pid_t child = fork();
    if (child == 0) {
        install_noted_signal_handlers();
        if (::write(ready[1], "r", 1) != 1) std::_Exit(other);
        try {
            operation();
        } catch (const EndRequest&) {
            std::_Exit(ended);
        } catch (const RunError&) {
            std::_Exit(raised);
        } catch (...) {
            std::_Exit(other);
        }
        std::_Exit(returned);
    }
    ::close(ready[1]);
    pollfd started{ready[0], POLLIN, 0};
    const bool child_started = ::poll(&started, 1, 5000) == 1;
    ::close(ready[0]);
    if (child_started) ::kill(child, signal);
    std::optional<int> status = testing_terminal::wait_for_child(child);
    if (!status || !WIFEXITED(*status)) return -1;
    return WEXITSTATUS(*status);
}

// A FIFO that the test holds open for reading and writing, so that the
// program's end never sees its other side go away.
struct HeldFifo {
    int fd = -1;
    explicit HeldFifo(const std::string& path) {
        if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
        fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) throw std::runtime_error("cannot open the FIFO");
    }
    ~HeldFifo() { ::close(fd); }
    // Fills the FIFO until it takes no more.
    void fill() {
        const std::string block(4096, 'F');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
    }
};

TEST_F(MessageFilesTest, ATerminationEndsAReadOfADeviceWithNothingToSay) {
    HeldFifo fifo(at("SILENT"));
    PseudoTerminal port;
    settings.serial_ports[0] = port.slave_path;
    for (int termination : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(termination));
        EXPECT_EQ(outcome_after_signal([&] { read_message_file(files, "silent"); }, termination),
                  ended);
        EXPECT_EQ(outcome_after_signal([&] { read_message_file(files, "COM1:"); }, termination),
                  ended);
    }
}

TEST_F(MessageFilesTest, ATerminationEndsAWriteToADeviceThatTakesNothing) {
    HeldFifo fifo(at("FULL"));
    fifo.fill();
    EXPECT_EQ(outcome_after_signal([&] { write_message_file(files, "full", "TEXT"); }, SIGTERM),
              ended);
}

// A device that always has bytes never makes its read wait: a termination
// is seen all the same, before the next byte is read.
TEST_F(MessageFilesTest, ATerminationEndsAReadOfADeviceThatAlwaysHasBytes) {
    HeldFifo fifo(at("TALKING"));
    ASSERT_EQ(::write(fifo.fd, "LINE\r", 5), 5);
    auto noted_then_read = [&] {
        raise(SIGTERM);
        read_message_file(files, "talking");
    };
    // Sent once more from outside, which changes nothing.
    EXPECT_EQ(outcome_after_signal(noted_then_read, SIGTERM), ended);
}

// A termination that ends a read is taken by it: the ending's own waits
// that follow (a print command's grace) do not end on it again, so the grace
// is not cut short. A device that always has bytes is looked at without a
// wait; a file's read waits first.
TEST_F(MessageFilesTest, ATerminationThatEndsAReadIsTakenOnce) {
    HeldFifo fifo(at("TALKING"));
    ASSERT_EQ(::write(fifo.fd, "LINE\r", 5), 5);
    put_file(at("OLD"), "OLD TEXT\r\n");
    for (const char* name : {"talking", "old"}) {
        SCOPED_TRACE(name);
        pid_t child = fork();
        if (child == 0) {
            install_noted_signal_handlers();
            raise(SIGTERM);
            try {
                read_message_file(files, name);
            } catch (const EndRequest&) {
                const bool grace_kept =
                    wait_for_descriptor(-1, POLLIN, 100) == Readiness::timed_out;
                std::_Exit(grace_kept ? ended : other);
            } catch (...) {
                std::_Exit(other);
            }
            std::_Exit(returned);
        }
        std::optional<int> status = testing_terminal::wait_for_child(child);
        ASSERT_TRUE(status && WIFEXITED(*status));
        EXPECT_EQ(WEXITSTATUS(*status), ended);
    }
}

// A signal that ends the program, sent while a save is under way (here
// within its first write, which takes one byte of the block): a termination
// ends the save at its next wait and unwinds, a crash signal's handler ends
// it at once; either way the old file stays whole and no temporary file is
// left beside it.
TEST_F(MessageFilesTest, ASignalThatEndsTheProgramMidSaveLeavesNoTemporaryFile) {
    struct Case {
        int signal_number;
        bool crash;
    };
    std::vector<Case> cases;
    for (int s : named_terminations) cases.push_back({s, false});
    for (int s : {SIGRTMIN, SIGRTMAX}) cases.push_back({s, false});
    for (int s : {SIGQUIT, SIGSEGV, SIGABRT}) cases.push_back({s, true});
    put_file(at("OLD"), "OLD TEXT\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.signal_number) + " " + strsignal(c.signal_number));
        pid_t child = fork();
        if (child == 0) {
            install_noted_and_crash_handlers();
            const FileCalls system = system_file_calls();
            files.calls.write = [&](int fd, const void* bytes, std::size_t) -> ssize_t {
                raise(c.signal_number);
                return system.write(fd, bytes, 1);
            };
            try {
                write_message_file(files, "old", "NEW TEXT");
            } catch (const EndRequest&) {
                std::_Exit(ended);
            } catch (...) {
                std::_Exit(other);
            }
            std::_Exit(returned);
        }
        std::optional<int> status = testing_terminal::wait_for_child(child);
        ASSERT_TRUE(status.has_value());
        if (c.crash) {
            EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.signal_number);
        } else {
            EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == ended)
                << (WIFSIGNALED(*status) ? "killed by the signal" : "not ended");
        }
        EXPECT_EQ(entries_of(root), std::vector<std::string>{"OLD"});
        EXPECT_EQ(file_bytes(at("OLD")), "OLD TEXT\r\n");
    }
}

// Every wait of a file's or a device's channel goes through the seam: an
// ending there leaves the old file whole and no temporary file behind.
TEST_F(MessageFilesTest, AnEndingAtEachWait) {
    put_file(at("OLD"), "OLD TEXT\r\n");
    PseudoTerminal port;  // with nothing to say
    settings.serial_ports[1] = port.slave_path;
    struct Case {
        std::string name;
        bool writing;
        std::vector<std::size_t> reads;  // a device is asked first, a file waited for
    };
    const Case cases[] = {
        {"old", true, {}},
        {"old", false, {}},
        {"COM2:", true, {}},
        {"COM2:", false, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + (c.writing ? " written" : " read"));
        use_seam();
        std::vector<short> waits;
        files.calls.wait = [&waits](int, short events) {
            waits.push_back(events);
            return Readiness::ending;
        };
        if (c.writing) {
            EXPECT_THROW(write_message_file(files, c.name, "NEW"), EndRequest);
            EXPECT_EQ(waits, std::vector<short>{POLLOUT});
        } else {
            EXPECT_THROW(read_message_file(files, c.name), EndRequest);
            EXPECT_EQ(waits, std::vector<short>{POLLIN});
        }
        EXPECT_TRUE(seam.write_sizes.empty());
        EXPECT_EQ(seam.read_sizes, c.reads);
    }
    EXPECT_EQ(entries_of(root), std::vector<std::string>{"OLD"});
    EXPECT_EQ(file_bytes(at("OLD")), "OLD TEXT\r\n");

    files.calls.wait = [](int, short) { return Readiness::failed; };
    EXPECT_EQ(error_reading("old"), err_device_io_error);
    EXPECT_EQ(error_writing("old", "NEW"), err_device_io_error);
}

}  // namespace
}  // namespace kestrune::file_tests
