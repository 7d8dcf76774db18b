// What the message-file tests share: files on disk, a pseudo-terminal as a
// character device, and a file-system seam that can make any host call fail.
#pragma once

#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/files/file_calls.h"
#include "console/files/message_files.h"
#include "console/printer/printer.h"
#include "console/runtime/console_record.h"
#include "console/settings/settings.h"
#include "support/run_errors.h"
#include "support/simulated_console.h"
#include "tests/support/pty_pair.h"

namespace kestrune::file_tests {

using testing::error_number_of;

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Files on disk

inline std::string make_temporary_directory() {
    std::string pattern = (fs::temp_directory_path() / "kestrune-files-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

inline void put_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path);
}

inline std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<std::string> entries_of(const std::string& directory) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// ---------------------------------------------------------------------------
// A pseudo-terminal as a character device: what is written to its device
// side can be read from the other, and bytes put in on the other side come
// out of the device. Both sides pass bytes unchanged.
struct PseudoTerminal : testing::PtyPair {
    PseudoTerminal() : testing::PtyPair(testing::open_pty({.raw = true})) {}

    // Everything that came out of the device side so far: a marker byte is
    // put in behind it from the test's own end of the device, and the bytes
    // are taken up to that marker (waiting at most a second for each).
    std::string output() {
        const char marker = '~';
        if (::write(slave, &marker, 1) != 1) return "(marker not written)";
        std::string bytes;
        while (true) {
            struct pollfd ready {
                master, POLLIN, 0
            };
            if (::poll(&ready, 1, 1000) != 1) return bytes + "(no marker)";
            char byte = 0;
            if (::read(master, &byte, 1) != 1) return bytes + "(read failed)";
            if (byte == marker) return bytes;
            bytes += byte;
        }
    }
    void give(const std::string& bytes) {
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
};

// ---------------------------------------------------------------------------
// The file-system seam: the host's calls, one of which can be told to fail
// with an errno value (or, for write, to take nothing) after letting a
// number of calls of its kind pass. Reads and writes are recorded.

enum class Call {
    open,
    create_exclusive_at,
    read,
    write,
    fsync,
    close,
    renameat,
    stat,
    lstatat,
    fstat,
    fchown,
    fchmod,
    clear_nonblocking,
    tcgetattr,
    tcsetattr,
    getcwd,
    openat,
    open_beneath,
    readlinkat,
    lock,
    duplicate,
};

inline const char* name_of(Call call) {
    // clang-format off
    static const char* const names[] = {
        "open", "create_exclusive_at", "read", "write", "fsync", "close", "renameat",
        "stat", "lstatat", "fstat", "fchown", "fchmod", "clear_nonblocking",
        "tcgetattr", "tcsetattr", "getcwd", "openat", "open_beneath", "readlinkat",
        "lock", "duplicate",
    };
    // clang-format on
    return names[static_cast<int>(call)];
}

struct Fault {
    Call call;
    int passed = 0;  // calls of this kind that succeed first
    int error = 0;   // 0 for write: the call takes no bytes
    int times = 1;   // calls that fail after those
};

inline ::testing::Message describe(const Fault& fault) {
    return ::testing::Message() << name_of(fault.call) << " after " << fault.passed << ", errno "
                                << fault.error;
}

struct FaultySeam {
    std::optional<Fault> fault;
    int seen = 0;
    std::vector<std::size_t> write_sizes;
    std::vector<std::size_t> read_sizes;

    void reset(std::optional<Fault> new_fault) {
        fault = new_fault;
        seen = 0;
        write_sizes.clear();
        read_sizes.clear();
    }

    // Whether this call of its kind is the one to fail.
    bool faulted(Call call) {
        if (!fault || fault->call != call) return false;
        const int index = seen++;
        return index >= fault->passed && index < fault->passed + fault->times;
    }

    // The host's call, failing with -errno when its turn comes.
    template <typename Result, typename... Args>
    std::function<Result(Args...)> failing(Call call, std::function<Result(Args...)> host) {
        return [this, call, host](Args... args) -> Result {
            if (faulted(call)) return static_cast<Result>(-fault->error);
            return host(args...);
        };
    }

    FileCalls calls() {
        const FileCalls& host = system_file_calls();
        FileCalls c;
        c.open = failing(Call::open, host.open);
        c.read = [this, host](int fd, void* buffer, std::size_t count) -> ssize_t {
            read_sizes.push_back(count);
            return faulted(Call::read) ? -fault->error : host.read(fd, buffer, count);
        };
        c.write = [this, host](int fd, const void* buffer, std::size_t count) -> ssize_t {
            write_sizes.push_back(count);
            return faulted(Call::write) ? -fault->error : host.write(fd, buffer, count);
        };
        c.fsync = failing(Call::fsync, host.fsync);
        // A failing close still closes the descriptor, as the host's does.
        c.close = [this, host](int fd) {
            const int result = host.close(fd);
            return faulted(Call::close) ? -fault->error : result;
        };
        c.stat = failing(Call::stat, host.stat);
        c.fstat = failing(Call::fstat, host.fstat);
        c.fchown = failing(Call::fchown, host.fchown);
        c.fchmod = failing(Call::fchmod, host.fchmod);
        c.clear_nonblocking = failing(Call::clear_nonblocking, host.clear_nonblocking);
        c.tcgetattr = failing(Call::tcgetattr, host.tcgetattr);
        c.tcsetattr = failing(Call::tcsetattr, host.tcsetattr);
        c.getcwd = failing(Call::getcwd, host.getcwd);
        c.openat = failing(Call::openat, host.openat);
        c.open_beneath = failing(Call::open_beneath, host.open_beneath);
        c.lstatat = failing(Call::lstatat, host.lstatat);
        c.readlinkat = failing(Call::readlinkat, host.readlinkat);
        c.create_exclusive_at = failing(Call::create_exclusive_at, host.create_exclusive_at);
        c.renameat = failing(Call::renameat, host.renameat);
        c.lock = failing(Call::lock, host.lock);
        c.duplicate = failing(Call::duplicate, host.duplicate);
        c.unlinkat = host.unlinkat;
        c.list_directory = host.list_directory;
        c.process_exists = host.process_exists;
        c.getpid = host.getpid;
        c.geteuid = host.geteuid;
        c.wait = host.wait;
        c.set_nonblocking = host.set_nonblocking;
        return c;
    }
};

// ---------------------------------------------------------------------------

class MessageFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = make_temporary_directory();
        settings.drives[2] = root;
        console.backend = &backend;
        backend.stdout_console = false;
        files = make_message_files(settings, printers, console);
    }
    void TearDown() override { fs::remove_all(root); }

    std::string at(const std::string& name) const { return root + "/" + name; }
    void use_seam(std::optional<Fault> fault = std::nullopt) {
        seam.reset(fault);
        files.calls = seam.calls();
    }
    int error_writing(const std::string& name, const std::string& text) {
        return error_number_of([&] { write_message_file(files, name, text); });
    }
    int error_reading(const std::string& name) {
        return error_number_of([&] { read_message_file(files, name); });
    }

    FaultySeam seam;
    Settings settings;
    Printers printers;
    testing::SimulatedConsole backend;
    Console console;
    MessageFiles files;
    std::string root;
};

}  // namespace kestrune::file_tests
