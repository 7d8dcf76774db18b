#include "console/files/message_files.h"
#include "support/run_errors.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/mount.h>
#include <sys/resource.h>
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
#include <string>
#include <vector>

#include "console/errors/run_error.h"
#include "console/files/file_calls.h"
#include "console/line_entry/console.h"
#include "console/printer/printer.h"
#include "console/settings/settings.h"
#include "support/simulated_console.h"

namespace kestrune {
namespace {

using testing::error_number_of;

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Files on disk

std::string make_temporary_directory() {
    std::string pattern = (fs::temp_directory_path() / "kestrune-files-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

void put_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> entries_of(const std::string& directory) {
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
struct PseudoTerminal {
    int master = -1;
    int slave = -1;
    std::string path;

    PseudoTerminal() {
        char name[256];
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
            throw std::runtime_error("openpty failed");
        }
        path = name;
        struct termios mode {};
        ::tcgetattr(slave, &mode);
        ::cfmakeraw(&mode);
        ::tcsetattr(slave, TCSANOW, &mode);
    }
    ~PseudoTerminal() {
        ::close(master);
        ::close(slave);
    }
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
    create_exclusive,
    read,
    write,
    fsync,
    close,
    rename,
    stat,
    lstat,
    fstat,
    fchown,
    fchmod,
    realpath,
    clear_nonblocking,
    tcgetattr,
    tcsetattr,
    getcwd,
};

const char* name_of(Call call) {
    // clang-format off
    static const char* const names[] = {
        "open", "create_exclusive", "read", "write", "fsync", "close", "rename",
        "stat", "lstat", "fstat", "fchown", "fchmod", "realpath", "clear_nonblocking",
        "tcgetattr", "tcsetattr", "getcwd",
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

::testing::Message describe(const Fault& fault) {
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
        c.create_exclusive = failing(Call::create_exclusive, host.create_exclusive);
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
        c.rename = failing(Call::rename, host.rename);
        c.unlink = host.unlink;
        c.stat = failing(Call::stat, host.stat);
        c.lstat = failing(Call::lstat, host.lstat);
        c.fstat = failing(Call::fstat, host.fstat);
        c.fchown = failing(Call::fchown, host.fchown);
        c.fchmod = failing(Call::fchmod, host.fchmod);
        c.realpath = failing(Call::realpath, host.realpath);
        c.clear_nonblocking = failing(Call::clear_nonblocking, host.clear_nonblocking);
        c.tcgetattr = failing(Call::tcgetattr, host.tcgetattr);
        c.tcsetattr = failing(Call::tcsetattr, host.tcsetattr);
        c.getcwd = failing(Call::getcwd, host.getcwd);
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

// ---------------------------------------------------------------------------
// Names and content

TEST_F(MessageFilesTest, TextsAreWrittenAsOneLineAndReadBackUnchanged) {
    std::string high_codes;
    for (int code = 128; code <= 255; ++code) high_codes += static_cast<char>(code);
    const std::string texts[] = {
        "HELLO",
        "  A, \"B\" , C  ",  // never split into items, no quotes removed
        "",
        high_codes,
        std::string(510, 'X'),  // the line end fills the buffer exactly
        std::string(1000, 'Y'),
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.size());
        write_message_file(files, "msg.txt", text);
        EXPECT_EQ(file_bytes(at("MSG.TXT")), text + "\r\n");
        EXPECT_EQ(read_message_file(files, "msg.txt"), text);
    }
}

TEST_F(MessageFilesTest, NamesAreStoredInCapitalsAfterFitting) {
    struct Case {
        std::string typed;
        std::string stored;
    };
    fs::create_directory(at("DIR"));
    const Case cases[] = {
        {"msg.txt", "MSG.TXT"},      {"ABCDEFGHIJK", "ABCDEFGH.IJK"},
        {"name.text", "NAME.TEX"},   {"dir/inner.txt", "DIR/INNER.TXT"},
        {"c:\\dir\\..\\top", "TOP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        write_message_file(files, c.typed, "TEXT");
        EXPECT_EQ(file_bytes(at(c.stored)), "TEXT\r\n");
        EXPECT_EQ(read_message_file(files, c.stored), "TEXT");
    }
    EXPECT_EQ(entries_of(root),
              (std::vector<std::string>{"ABCDEFGH.IJK", "DIR", "MSG.TXT", "NAME.TEX", "TOP"}));
}

TEST_F(MessageFilesTest, OtherDrivesAreTheirSettingsDirectories) {
    const std::string other = make_temporary_directory();
    settings.drives[3] = other;
    write_message_file(files, "d:msg", "ON D");
    EXPECT_EQ(file_bytes(other + "/MSG"), "ON D\r\n");
    EXPECT_EQ(read_message_file(files, "D:\\MSG"), "ON D");
    EXPECT_EQ(entries_of(root), std::vector<std::string>{});
    // No name reaches above the drive's directory.
    EXPECT_EQ(error_writing("d:..\\x", "T"), err_bad_file_name);

    fs::remove_all(other);
    EXPECT_EQ(error_writing("d:msg", "T"), err_device_unavailable);  // its directory is gone
    EXPECT_EQ(error_reading("q:msg"), err_device_unavailable);       // not set
    EXPECT_EQ(error_writing("1:msg", "T"), err_device_unavailable);  // no drive at all
    // A relative name needs its drive before any name rule; a name from the
    // root is checked first.
    EXPECT_EQ(error_writing("q:A+B", "T"), err_device_unavailable);
    EXPECT_EQ(error_writing("q:\\A+B", "T"), err_bad_file_name);
}

TEST_F(MessageFilesTest, SavingReplacesTheWholeOldContent) {
    put_file(at("MSG.TXT"), "A MUCH LONGER OLD MESSAGE THAN THE NEW ONE\r\n");
    ::chmod(at("MSG.TXT").c_str(), 0604);
    write_message_file(files, "msg.txt", "NEW");
    EXPECT_EQ(file_bytes(at("MSG.TXT")), "NEW\r\n");
    EXPECT_EQ(fs::status(at("MSG.TXT")).permissions(), fs::perms(0604));
    EXPECT_EQ(entries_of(root), std::vector<std::string>{"MSG.TXT"});
}

TEST_F(MessageFilesTest, NewFilesGetTheUsualPermissions) {
    const mode_t saved = ::umask(027);
    write_message_file(files, "new", "X");
    ::umask(saved);
    EXPECT_EQ(fs::status(at("NEW")).permissions(), fs::perms(0640));
}

TEST_F(MessageFilesTest, ALinkStandsForTheFileItPointsTo) {
    const std::string other = make_temporary_directory();
    put_file(other + "/REAL", "OLD\r\n");
    fs::create_symlink(other + "/REAL", at("LINK"));
    write_message_file(files, "link", "NEW");
    EXPECT_TRUE(fs::is_symlink(at("LINK")));
    EXPECT_EQ(file_bytes(other + "/REAL"), "NEW\r\n");
    EXPECT_EQ(entries_of(other), std::vector<std::string>{"REAL"});
    fs::remove_all(other);
}

// ---------------------------------------------------------------------------
// The first line

TEST_F(MessageFilesTest, TheFirstLineRules) {
    struct Case {
        std::string bytes;
        std::string line;
    };
    const Case cases[] = {
        {"AB\nCD\r\n", "AB\nCD"},
        {"AB\n\rCD\r\n", "AB\n\rCD"},  // a CR right after an LF stays in the text
        {"AB\n\n\rCD", "AB\n\n\rCD"},
        {"AB\n\r\rCD", "AB\n\r"},  // the second CR ends the line
        {"AB\rCD", "AB"},
        {"AB\r\rCD", "AB"},
        {"ABC", "ABC"},  // no line end at all
        {"AB\x1a"
         "CD\r\n",
         "AB"},
        {std::string("A\0B\0\r\n", 6), "AB"},
        {std::string("\0", 1), ""},  // a first byte 0 is not the end of the file
        {"\r\n", ""},
        {"\rXYZ", ""},
        {std::string(511, 'A') + "\r\nB", std::string(511, 'A')},  // the LF in the next block
        {std::string(1000, 'L') + "\r\n", std::string(1000, 'L')},
        {std::string(32767, 'M'), std::string(32767, 'M')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes.substr(0, 20)));
        put_file(at("IN"), c.bytes);
        EXPECT_EQ(read_message_file(files, "in"), c.line);
    }
}

TEST_F(MessageFilesTest, LineEndsInsideATextAreWrittenButEndTheLineWhenRead) {
    struct Case {
        std::string text;
        std::string read_back;
    };
    const Case cases[] = {
        {"AB\rCD", "AB"},
        {"AB\x1a"
         "CD",
         "AB"},
        {std::string("AB\0CD", 5), "ABCD"},
    };
    for (const Case& c : cases) {
        write_message_file(files, "msg", c.text);
        EXPECT_EQ(file_bytes(at("MSG")), c.text + "\r\n");
        EXPECT_EQ(read_message_file(files, "msg"), c.read_back);
    }
}

TEST_F(MessageFilesTest, InputPastTheEndAndLinesTooLong) {
    put_file(at("EMPTY"), "");
    put_file(at("MARK"),
             "\x1a"
             "ABC\r\n");
    put_file(at("LONG"), std::string(32768, 'M') + "\r\n");
    EXPECT_EQ(error_reading("empty"), err_input_past_end);
    EXPECT_EQ(error_reading("mark"), err_input_past_end);
    EXPECT_EQ(error_reading("long"), err_illegal_function_call);
}

// ---------------------------------------------------------------------------
// Failures that can be made for real

TEST_F(MessageFilesTest, MissingFilesDirectoriesAndDirectoryNames) {
    fs::create_directory(at("DIR"));
    put_file(at("PLAIN"), "X\r\n");
    EXPECT_EQ(error_reading("absent"), err_file_not_found);
    EXPECT_EQ(entries_of(root), (std::vector<std::string>{"DIR", "PLAIN"}));  // not created
    struct Case {
        std::string name;
        int error;
    };
    const Case cases[] = {
        {"nodir\\x", err_path_not_found},     {"dir\\nodir\\x", err_path_not_found},
        {"plain\\x", err_path_not_found},  // a file where a directory should be
        {"dir", err_path_file_access_error},  {"dir\\", err_path_file_access_error},
        {"c:\\", err_path_file_access_error},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_writing(c.name, "T"), c.error) << c.name;
        EXPECT_EQ(error_reading(c.name), c.error) << c.name;
    }
    EXPECT_EQ(entries_of(root), (std::vector<std::string>{"DIR", "PLAIN"}));
    EXPECT_EQ(entries_of(at("DIR")), std::vector<std::string>{});
}

TEST_F(MessageFilesTest, NoDescriptorLeftIsTooManyFilesWhenSavingAndNotFoundWhenReading) {
    put_file(at("OLD"), "OLD\r\n");
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // Every descriptor below the lowest free one is in use.
    const int lowest_free = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(lowest_free, 0);
    ::close(lowest_free);
    struct rlimit lowered = saved;
    lowered.rlim_cur = static_cast<rlim_t>(lowest_free);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    const int writing = error_writing("new", "T");
    const int replacing = error_writing("old", "T");
    const int reading = error_reading("old");
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

    EXPECT_EQ(writing, err_too_many_files);
    EXPECT_EQ(replacing, err_too_many_files);
    EXPECT_EQ(reading, err_file_not_found);
    EXPECT_EQ(file_bytes(at("OLD")), "OLD\r\n");
    EXPECT_EQ(entries_of(root), std::vector<std::string>{"OLD"});
}

TEST_F(MessageFilesTest, AFullDiskLeavesTheOldMessageWhole) {
    const std::string disk = at("DISK");
    fs::create_directory(disk);
    if (::geteuid() != 0 || ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
    }
    settings.drives[3] = disk;
    const std::string old_message = "THE OLD MESSAGE, 13 10 AND ALL\r\n";
    put_file(disk + "/MSG", old_message);
    // Fill the disk to the last byte.
    {
        std::ofstream filler(disk + "/FILLER", std::ios::binary);
        const std::string block(4096, 'F');
        for (int i = 0; i < 1000 && filler.write(block.data(), block.size()); ++i) {
        }
    }
    const std::string text(2000, 'N');
    const int replacing = error_writing("d:msg", text);
    const int creating = error_writing("d:new", text);
    const std::string kept = file_bytes(disk + "/MSG");
    const std::vector<std::string> left = entries_of(disk);
    ::umount(disk.c_str());

    EXPECT_EQ(replacing, err_disk_full);
    EXPECT_EQ(creating, err_disk_full);
    EXPECT_EQ(kept, old_message);
    EXPECT_EQ(left, (std::vector<std::string>{"FILLER", "MSG"}));
}

// A name that the host resolves to a character device is written and read
// one byte at a time. /dev/full takes nothing: its report of no space left
// is a full disk to the user.
TEST_F(MessageFilesTest, NamesThatAreCharacterDevices) {
    fs::create_symlink("/dev/full", at("FULL"));
    fs::create_symlink("/dev/null", at("NULL"));
    EXPECT_EQ(error_writing("full", "TEXT"), err_disk_full);
    EXPECT_EQ(error_writing("null", "TEXT"), 0);
    EXPECT_EQ(error_reading("null"), err_input_past_end);
    EXPECT_TRUE(fs::is_symlink(at("NULL")));  // not replaced by a file

    PseudoTerminal terminal;
    fs::create_symlink(terminal.path, at("TTY"));
    write_message_file(files, "tty",
                       "A\x1a"
                       "B");
    EXPECT_EQ(terminal.output(), "AB\r\n");  // byte 26 is not sent to a device
    // One byte at a time: nothing behind the line is taken from the device.
    // (A third line follows, so that a reader that took too much gets that
    // one instead of waiting for ever.)
    terminal.give("FIRST\rSECOND\r");
    EXPECT_EQ(read_message_file(files, "tty"), "FIRST");
    terminal.give("THIRD\r");
    EXPECT_EQ(read_message_file(files, "tty"), "SECOND");
}

// ---------------------------------------------------------------------------
// Failures through the seam

TEST_F(MessageFilesTest, FailedSavesLeaveTheOldFileAndNoTemporaryFile) {
    struct Case {
        Fault fault;
        int error;
    };
    const Case cases[] = {
        // The old file cannot be opened for writing.
        {{Call::open, 0, EACCES}, err_path_file_access_error},
        {{Call::open, 0, ETXTBSY}, err_permission_denied},
        {{Call::open, 0, EWOULDBLOCK}, err_permission_denied},
        {{Call::open, 0, EROFS}, err_permission_denied},
        {{Call::open, 0, EMFILE}, err_too_many_files},
        // The new file cannot be made.
        {{Call::create_exclusive, 0, EACCES}, err_path_file_access_error},
        {{Call::create_exclusive, 0, EPERM}, err_path_file_access_error},
        {{Call::create_exclusive, 0, EROFS}, err_permission_denied},
        {{Call::create_exclusive, 0, ENOSPC}, err_too_many_files},
        {{Call::create_exclusive, 0, EDQUOT}, err_too_many_files},
        {{Call::create_exclusive, 0, ENFILE}, err_too_many_files},
        {{Call::create_exclusive, 0, ENXIO}, err_device_unavailable},
        {{Call::create_exclusive, 0, ENODEV}, err_device_unavailable},
        {{Call::create_exclusive, 0, ENOMEDIUM}, err_disk_not_ready},
        {{Call::create_exclusive, 0, EMEDIUMTYPE}, err_disk_media_error},
        {{Call::create_exclusive, 0, EIO}, err_device_io_error},
        {{Call::create_exclusive, 0, ELOOP}, err_too_many_files},
        // The data does not reach the medium.
        {{Call::write, 0, ENOSPC}, err_disk_full},
        {{Call::write, 0, EDQUOT}, err_disk_full},
        {{Call::write, 0, EFBIG}, err_disk_full},
        {{Call::write, 0, 0}, err_disk_full},       // takes nothing
        {{Call::write, 1, ENOSPC}, err_disk_full},  // the second block
        {{Call::write, 0, EIO}, err_device_fault},
        {{Call::write, 0, EBADF}, err_path_file_access_error},
        {{Call::write, 0, EAGAIN}, err_permission_denied},
        {{Call::write, 0, ENXIO}, err_device_unavailable},
        {{Call::write, 0, EINVAL}, err_device_io_error},
        {{Call::fsync, 0, ENOSPC}, err_disk_full},
        {{Call::fsync, 0, EDQUOT}, err_disk_full},
        {{Call::fsync, 0, EIO}, err_device_fault},
        // The first close is that of the old file, opened only to see that
        // it may be written; the second is the new file's.
        {{Call::close, 1, EIO}, err_device_fault},
        {{Call::close, 1, ENOSPC}, err_disk_full},
        // The new file cannot take the old one's place.
        {{Call::rename, 0, EBUSY}, err_permission_denied},
        {{Call::rename, 0, EACCES}, err_path_file_access_error},
        {{Call::rename, 0, EISDIR}, err_path_file_access_error},
        {{Call::rename, 0, EROFS}, err_permission_denied},
        {{Call::rename, 0, ENOSPC}, err_too_many_files},
        {{Call::rename, 0, EIO}, err_device_io_error},
    };
    const std::string old_message = "OLD MESSAGE\r\nWITH A SECOND LINE";
    const std::string text(600, 'N');
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.fault));
        put_file(at("MSG"), old_message);
        use_seam(c.fault);
        EXPECT_EQ(error_writing("msg", text), c.error);
        EXPECT_EQ(file_bytes(at("MSG")), old_message);
        EXPECT_EQ(entries_of(root), std::vector<std::string>{"MSG"});
    }
}

TEST_F(MessageFilesTest, InterruptedCallsAreRepeated) {
    put_file(at("MSG"), "OLD\r\n");
    use_seam(Fault{Call::write, 0, EINTR});
    write_message_file(files, "msg", "NEW");
    EXPECT_EQ(file_bytes(at("MSG")), "NEW\r\n");
    use_seam(Fault{Call::read, 0, EINTR});
    EXPECT_EQ(read_message_file(files, "msg"), "NEW");
}

TEST_F(MessageFilesTest, FailedReads) {
    struct Case {
        Fault fault;
        int error;
    };
    const Case cases[] = {
        {{Call::open, 0, EACCES}, err_path_file_access_error},
        {{Call::open, 0, EPERM}, err_path_file_access_error},
        {{Call::open, 0, EBUSY}, err_permission_denied},
        {{Call::open, 0, ETXTBSY}, err_permission_denied},
        {{Call::open, 0, EWOULDBLOCK}, err_permission_denied},
        {{Call::open, 0, EMFILE}, err_file_not_found},
        {{Call::open, 0, ENXIO}, err_device_unavailable},
        {{Call::open, 0, ENOMEDIUM}, err_disk_not_ready},
        {{Call::open, 0, EMEDIUMTYPE}, err_disk_media_error},
        {{Call::open, 0, EIO}, err_device_io_error},
        {{Call::open, 0, ELOOP}, err_file_not_found},  // any other reason
        {{Call::open, 0, ENAMETOOLONG}, err_file_not_found},
        {{Call::read, 0, EIO}, err_device_io_error},
        {{Call::read, 1, EIO}, err_device_io_error},  // the second block
        {{Call::read, 0, EBADF}, err_path_file_access_error},
        {{Call::read, 0, EISDIR}, err_path_file_access_error},
        {{Call::read, 0, EAGAIN}, err_permission_denied},
        {{Call::read, 0, ENODEV}, err_device_unavailable},
    };
    const std::string message = std::string(600, 'R') + "\r\n";
    put_file(at("MSG"), message);
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.fault));
        use_seam(c.fault);
        EXPECT_EQ(error_reading("msg"), c.error);
        EXPECT_EQ(file_bytes(at("MSG")), message);
    }
}

// Every errno value that the host may report, at each step of an operation:
// opening a file to read it, making the new file of a save, writing its
// data, reading a file's data.
TEST_F(MessageFilesTest, EachHostReportMeansItsErrorAtEachStep) {
    struct Row {
        int code;
        int opening_to_read;
        int opening_to_write;
        int writing;
        int reading;
    };
    const int access = err_path_file_access_error;
    const int denied = err_permission_denied;
    const int unavailable = err_device_unavailable;
    const int too_many = err_too_many_files;
    const int not_found = err_file_not_found;
    const int io_error = err_device_io_error;
    const Row rows[] = {
        {EACCES, access, access, access, access},
        {EPERM, access, access, access, access},
        {EISDIR, access, access, access, access},
        {ETXTBSY, denied, denied, denied, denied},
        {EBUSY, denied, denied, denied, denied},
        {EAGAIN, denied, denied, denied, denied},
        {EROFS, denied, denied, denied, denied},
        {ENOMEDIUM, err_disk_not_ready, err_disk_not_ready, err_disk_not_ready, err_disk_not_ready},
        {EMEDIUMTYPE, err_disk_media_error, err_disk_media_error, err_disk_media_error,
         err_disk_media_error},
        {ENXIO, unavailable, unavailable, unavailable, unavailable},
        {ENODEV, unavailable, unavailable, unavailable, unavailable},
        {EMFILE, not_found, too_many, too_many, too_many},
        {ENFILE, not_found, too_many, too_many, too_many},
        {ENOSPC, io_error, too_many, err_disk_full, io_error},
        {EDQUOT, io_error, too_many, err_disk_full, io_error},
        {EFBIG, io_error, too_many, err_disk_full, io_error},
        {EIO, io_error, io_error, err_device_fault, io_error},
        {EBADF, not_found, too_many, access, access},
        // Any other report.
        {ELOOP, not_found, too_many, io_error, io_error},
        {EINVAL, not_found, too_many, io_error, io_error},
    };
    const std::string old_message = std::string(600, 'O') + "\r\n";
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "errno " << row.code);
        put_file(at("MSG"), old_message);
        use_seam(Fault{Call::open, 0, row.code});
        EXPECT_EQ(error_reading("msg"), row.opening_to_read);
        use_seam(Fault{Call::create_exclusive, 0, row.code});
        EXPECT_EQ(error_writing("msg", "NEW"), row.opening_to_write);
        use_seam(Fault{Call::write, 0, row.code});
        EXPECT_EQ(error_writing("msg", "NEW"), row.writing);
        use_seam(Fault{Call::read, 0, row.code});
        EXPECT_EQ(error_reading("msg"), row.reading);
        EXPECT_EQ(file_bytes(at("MSG")), old_message);
        EXPECT_EQ(entries_of(root), std::vector<std::string>{"MSG"});
    }
}

// The calls of a save besides opening, writing and renaming, and what their
// failures do. Calls are counted per kind: a save of "msg" on drive C looks
// at the drive's directory twice, at the file's directory, then at the file;
// it opens the old file to see that it may be written, then the directory
// to sync it; it syncs the new file, then the directory.
TEST_F(MessageFilesTest, WhatTheOtherCallsOfASaveReport) {
    struct Case {
        Fault fault;
        int error;
        std::string left;  // what MSG holds afterwards
    };
    const std::string old_message = "OLD\r\n";
    const Case cases[] = {
        {{Call::stat, 0, EIO}, err_device_unavailable, old_message},  // the drive
        {{Call::stat, 1, EIO}, err_device_unavailable, old_message},
        {{Call::stat, 2, EACCES}, err_path_file_access_error, old_message},  // the directory
        {{Call::stat, 2, EIO}, err_path_not_found, old_message},
        {{Call::stat, 3, EACCES}, err_path_file_access_error, old_message},  // the file
        {{Call::stat, 3, EIO}, err_device_io_error, old_message},
        // The old file's permissions cannot be given to the new one.
        {{Call::fchmod, 0, EPERM}, err_path_file_access_error, old_message},
        {{Call::fchmod, 0, EIO}, err_device_fault, old_message},
        // Its owner may not be: the new file is then ours.
        {{Call::fchown, 0, EPERM}, 0, "NEW\r\n"},
        // Nothing went through the old file's descriptor.
        {{Call::close, 0, EIO}, 0, "NEW\r\n"},
        {{Call::close, 1, EINTR}, 0, "NEW\r\n"},  // an interrupted close has closed
        // The new file is in place once renamed: a directory that cannot be
        // opened leaves nothing to sync, and one that cannot be synced is
        // reported, though the file has been replaced.
        {{Call::open, 1, EACCES}, 0, "NEW\r\n"},
        {{Call::fsync, 1, EINVAL}, 0, "NEW\r\n"},  // a directory that takes no sync
        {{Call::fsync, 1, EIO}, err_device_fault, "NEW\r\n"},
        // A taken temporary name is tried again, sixteen times in all.
        {{Call::create_exclusive, 0, EEXIST, 15}, 0, "NEW\r\n"},
        {{Call::create_exclusive, 0, EEXIST, 16}, err_too_many_files, old_message},
        // A descriptor left blocking is no failure of the save.
        {{Call::clear_nonblocking, 0, EBADF}, 0, "NEW\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.fault));
        put_file(at("MSG"), old_message);
        ::chmod(at("MSG").c_str(), 0604);
        use_seam(c.fault);
        EXPECT_EQ(error_writing("msg", "NEW"), c.error);
        EXPECT_EQ(file_bytes(at("MSG")), c.left);
        EXPECT_EQ(fs::status(at("MSG")).permissions(), fs::perms(0604));
        EXPECT_EQ(entries_of(root), std::vector<std::string>{"MSG"});
    }
}

TEST_F(MessageFilesTest, WhatTheOtherCallsOfAReadReport) {
    struct Case {
        Fault fault;
        int error;
    };
    const Case cases[] = {
        {{Call::stat, 0, EIO}, err_device_unavailable},  // the drive
        {{Call::fstat, 0, EIO}, err_device_io_error},
        {{Call::fstat, 0, EBADF}, err_path_file_access_error},
        {{Call::close, 0, EIO}, err_device_io_error},
        {{Call::close, 0, EBADF}, err_path_file_access_error},
        {{Call::close, 0, EINTR}, 0},
        {{Call::clear_nonblocking, 0, EBADF}, 0},
    };
    put_file(at("MSG"), "TEXT\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.fault));
        use_seam(c.fault);
        std::string line;
        EXPECT_EQ(error_number_of([&] { line = read_message_file(files, "msg"); }), c.error);
        if (c.error == 0) {
            EXPECT_EQ(line, "TEXT");
        }
    }
}

// A link that cannot be looked at or resolved is taken for the file itself:
// the save replaces the link, and the file it pointed to keeps its content.
TEST_F(MessageFilesTest, ALinkThatDoesNotResolveIsReplacedItself) {
    const std::string other = make_temporary_directory();
    for (const Fault& fault : {Fault{Call::lstat, 0, EIO}, Fault{Call::realpath, 0, ENOENT}}) {
        SCOPED_TRACE(describe(fault));
        fs::remove(at("LINK"));
        put_file(other + "/REAL", "OLD\r\n");
        fs::create_symlink(other + "/REAL", at("LINK"));
        use_seam(fault);
        write_message_file(files, "link", "NEW");
        EXPECT_FALSE(fs::is_symlink(at("LINK")));
        EXPECT_EQ(file_bytes(at("LINK")), "NEW\r\n");
        EXPECT_EQ(file_bytes(other + "/REAL"), "OLD\r\n");
    }
    fs::remove_all(other);
}

TEST_F(MessageFilesTest, DriveCIsTheWorkingDirectoryWhenItsSettingIsEmpty) {
    settings.drives[2].clear();
    FileCalls calls = system_file_calls();
    calls.getcwd = [this](std::string& directory) {
        directory = root;
        return 0;
    };
    files = make_message_files(settings, printers, console, calls);
    write_message_file(files, "msg", "HERE");
    EXPECT_EQ(file_bytes(at("MSG")), "HERE\r\n");

    // With no working directory either, drive C: is not available.
    calls.getcwd = [](std::string&) { return -ENOENT; };
    files = make_message_files(settings, printers, console, calls);
    EXPECT_EQ(error_reading("msg"), err_device_unavailable);
    EXPECT_EQ(error_writing("c:\\msg", "T"), err_device_unavailable);
}

TEST_F(MessageFilesTest, OutputAndInputGoInBlocksOf512Bytes) {
    struct Case {
        std::size_t length;
        std::vector<std::size_t> writes;
    };
    const Case cases[] = {
        {0, {2}},
        {510, {512}},
        {511, {512, 1}},
        {1100, {512, 512, 78}},
    };
    for (const Case& c : cases) {
        use_seam();
        write_message_file(files, "msg", std::string(c.length, 'B'));
        EXPECT_EQ(seam.write_sizes, c.writes) << c.length;
    }
    use_seam();
    EXPECT_EQ(read_message_file(files, "msg"), std::string(1100, 'B'));
    EXPECT_EQ(seam.read_sizes, (std::vector<std::size_t>{512, 512, 512}));

    // A device, unbuffered both ways.
    fs::create_symlink("/dev/null", at("NULL"));
    use_seam();
    write_message_file(files, "null", "ABC");
    EXPECT_EQ(seam.write_sizes, (std::vector<std::size_t>{1, 1, 1, 1, 1}));
}

// ---------------------------------------------------------------------------
// Devices

TEST_F(MessageFilesTest, DevicesInTheDirectionsTheyDoNotServe) {
    struct Case {
        std::string name;
        int writing;
        int reading;
    };
    const Case cases[] = {
        {"KYBD:", err_bad_file_mode, -1},
        {"SCRN:", -1, err_bad_file_mode},
        {"cons:", -1, err_bad_file_mode},
        {"LPT2:", -1, err_bad_file_mode},
        {"PIPE:", err_device_unavailable, err_device_unavailable},
        {"pipe:x", err_device_unavailable, err_device_unavailable},
        {"COM1:", err_device_unavailable, err_device_unavailable},  // not set
    };
    for (const Case& c : cases) {
        if (c.writing >= 0) {
            EXPECT_EQ(error_writing(c.name, "T"), c.writing) << c.name;
        }
        if (c.reading >= 0) {
            EXPECT_EQ(error_reading(c.name), c.reading) << c.name;
        }
    }
    EXPECT_EQ(entries_of(root), std::vector<std::string>{});
}

TEST_F(MessageFilesTest, TheKeyboardGivesKeysUpToEnterWithoutEchoing) {
    struct Case {
        std::vector<Keystroke> keys;
        std::string line;
    };
    const Keystroke enter = character_key(13);
    const Case cases[] = {
        {{character_key('A'), character_key(','), character_key(' '), enter}, "A, "},
        {{enter}, ""},
        // Special keys give nothing; 26 is no end of input here.
        {{special_key(SpecialKey::left), character_key('B'), special_key(SpecialKey::ctrl_2),
          character_key(26), enter},
         "B\x1a"},
        // LF belongs to the text, and an Enter right after it too.
        {{character_key('C'), character_key(10), enter, character_key('D'), enter}, "C\n\rD"},
        {{character_key('E'), character_key(0), enter}, "E"},
    };
    for (const Case& c : cases) {
        console.queue.assign(c.keys.begin(), c.keys.end());
        EXPECT_EQ(read_message_file(files, "kybd:"), c.line);
        EXPECT_TRUE(console.queue.empty());
    }
    // Nothing was shown: the screen is as blank as it began.
    EXPECT_EQ(row_text(console.screen, 1), std::string(80, ' '));
    EXPECT_EQ(console.screen.row, 1);
    EXPECT_EQ(console.screen.column, 1);
}

TEST_F(MessageFilesTest, TheKeyboardAfterTheEndOfRedirectedInput) {
    console.queue.push_back(character_key('A'));
    console.input_ended = true;
    EXPECT_EQ(error_reading("KYBD:"), err_input_past_end);
}

TEST_F(MessageFilesTest, TheScreenShowsTheTextAndALineEnd) {
    const std::string text = std::string(79, 'S') + "TT";
    write_message_file(files, "scrn:", text);
    EXPECT_EQ(row_text(console.screen, 1), text.substr(0, 80));
    EXPECT_EQ(row_text(console.screen, 2), "T" + std::string(79, ' '));
    EXPECT_EQ(console.screen.row, 3);
    EXPECT_EQ(console.screen.column, 1);
    EXPECT_EQ(backend.stdout_bytes, "");
}

TEST_F(MessageFilesTest, TheConsoleIsStandardOutputWithoutByte255) {
    write_message_file(files, "CONS:",
                       "A\xff"
                       "B\r\n");
    EXPECT_EQ(backend.stdout_bytes, "AB\r\n\r\n");
    EXPECT_EQ(row_text(console.screen, 1), std::string(80, ' '));

    backend.stdout_console = true;
    write_message_file(files, "cons:", "ON SCREEN\xff");
    EXPECT_EQ(row_text(console.screen, 1).substr(0, 10), "ON SCREEN ");
    EXPECT_EQ(console.screen.row, 2);
    EXPECT_EQ(console.screen.column, 1);
}

TEST_F(MessageFilesTest, SerialPortsPassALineBothWays) {
    PseudoTerminal port;
    settings.serial_ports[1] = port.path;
    write_message_file(files, "com2:9600", "HI\x1a, THERE");
    EXPECT_EQ(port.output(), "HI, THERE\r\n");
    port.give("REPLY\n\rSTILL\r\nNEXT\r");
    EXPECT_EQ(read_message_file(files, "COM2:"), "REPLY\n\rSTILL");
    port.give("AFTER\r");
    EXPECT_EQ(read_message_file(files, "COM2:"), "\nNEXT");  // no LF waited for after the CR

    put_file(at("PLAIN"), "X");
    settings.serial_ports[0] = at("PLAIN");  // not a character device
    EXPECT_EQ(error_writing("COM1:", "T"), err_device_unavailable);
    settings.serial_ports[0] = at("ABSENT");
    EXPECT_EQ(error_reading("COM1:"), err_device_unavailable);
}

// A serial port is set to pass bytes unchanged; one that has no terminal
// settings is used as it is.
TEST_F(MessageFilesTest, SerialPortFailures) {
    PseudoTerminal port;
    settings.serial_ports[0] = port.path;
    struct Case {
        Fault fault;
        int writing;
    };
    const Case cases[] = {
        {{Call::open, 0, ENOENT}, err_device_unavailable},
        {{Call::open, 0, EACCES}, err_path_file_access_error},
        {{Call::open, 0, EMFILE}, err_too_many_files},
        {{Call::fstat, 0, EIO}, err_device_unavailable},
        {{Call::tcgetattr, 0, ENOTTY}, 0},
        {{Call::tcgetattr, 0, EINVAL}, 0},
        {{Call::tcgetattr, 0, EIO}, err_device_fault},
        {{Call::tcsetattr, 0, EIO}, err_device_fault},
        {{Call::write, 0, EIO}, err_device_fault},
        {{Call::close, 0, EIO}, err_device_fault},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.fault));
        use_seam(c.fault);
        EXPECT_EQ(error_writing("COM1:", "T"), c.writing);
        if (c.writing == 0) {
            EXPECT_EQ(port.output(), "T\r\n");
        }
    }
    // Opening to read: a descriptor too many is a port not found.
    use_seam(Fault{Call::open, 0, EMFILE});
    EXPECT_EQ(error_reading("COM1:"), err_file_not_found);
    port.give("X\r");
    use_seam(Fault{Call::read, 0, EIO});
    EXPECT_EQ(error_reading("COM1:"), err_device_io_error);
}

TEST_F(MessageFilesTest, PrinterNamesSendTheLineToTheirPrinter) {
    PseudoTerminal printer;
    printers.targets[1] = printer.path;
    const std::string text = std::string(82, 'P');
    write_message_file(files, "lpt2:", text);
    EXPECT_EQ(printer.output(), std::string(80, 'P') + "\r\nPP\r\n");
    write_message_file(files, "LPT2: bin ", text);
    EXPECT_EQ(printer.output(), text + "\r\n");
    write_message_file(files, "LPT2:Bin", "A\rB");
    EXPECT_EQ(printer.output(), "A\rB\r\n");
    EXPECT_FALSE(printers.channels[1].is_open);  // a connection only for the one write

    EXPECT_EQ(error_writing("LPT2:XYZ", "T"), err_bad_file_name);
    EXPECT_EQ(error_writing("LPT2:BIN X", "T"), err_bad_file_name);
    EXPECT_EQ(printer.output(), "");
    EXPECT_EQ(error_writing("LPT3:", "T"), err_device_unavailable);  // not set
}

TEST_F(MessageFilesTest, ClosingAllFilesClosesThePrinter) {
    PseudoTerminal printer;
    printers.targets[0] = printer.path;
    printer_text(printers, "X");
    ASSERT_TRUE(printers.channels[0].is_open);
    close_all_files(files);
    EXPECT_FALSE(printers.channels[0].is_open);
    EXPECT_EQ(printer.output(), "X");
    printer_text(printers, "Y");
    close_files_quietly(files);
    EXPECT_FALSE(printers.channels[0].is_open);
}

}  // namespace
}  // namespace kestrune
