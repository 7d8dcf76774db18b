// The device words typed in place of a file name, and host names that are
// character devices.
#include "tests/console/files/message_files_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <vector>

#include "console/errors/run_error.h"
#include "console/keyboard/keys.h"
#include "console/screen/screen.h"

namespace kestrune::file_tests {
namespace {

// ---------------------------------------------------------------------------
// Host names that are devices

// A name that the host resolves to a character device is written and read
// one byte at a time. A drive whose directory holds terminals reaches one
// by its number.
TEST_F(MessageFilesTest, NamesThatAreCharacterDevices) {
    PseudoTerminal terminal;
    const fs::path device = terminal.slave_path;
    settings.drives[3] = device.parent_path().string();
    const std::string name = "d:" + device.filename().string();
    write_message_file(files, name,
                       "A\x1a"
                       "B");
    EXPECT_EQ(terminal.output(), "AB\r\n");  // byte 26 is not sent to a device
    // One byte at a time: nothing behind the line is taken from the device.
    // (A third line follows, so that a reader that took too much gets that
    // one instead of waiting for ever.)
    terminal.give("FIRST\rSECOND\r");
    EXPECT_EQ(read_message_file(files, name), "FIRST");
    terminal.give("THIRD\r");
    EXPECT_EQ(read_message_file(files, name), "SECOND");
}

// Device nodes in a drive's directory. /dev/full takes nothing: its report
// of no space left is a full disk to the user.
TEST_F(MessageFilesTest, DeviceNodesInADrive) {
    if (::mknod(at("FULL").c_str(), S_IFCHR | 0666, ::makedev(1, 7)) != 0 ||
        ::mknod(at("NULL").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) {
        GTEST_SKIP() << "cannot make device nodes here (needs root)";
    }
    EXPECT_EQ(error_writing("full", "TEXT"), err_disk_full);
    EXPECT_EQ(error_writing("null", "TEXT"), 0);
    EXPECT_EQ(error_reading("null"), err_input_past_end);
    EXPECT_TRUE(fs::is_character_file(at("NULL")));  // not replaced by a file
}

// A pipe is written and read as a device is: with nobody to read it, it is
// not available; with nobody writing, it is empty.
TEST_F(MessageFilesTest, PipesInADrive) {
    ASSERT_EQ(::mkfifo(at("PIPE").c_str(), 0600), 0);
    EXPECT_EQ(error_writing("pipe", "TEXT"), err_device_unavailable);
    EXPECT_EQ(error_reading("pipe"), err_input_past_end);
    EXPECT_TRUE(fs::is_fifo(at("PIPE")));
}

// A device that gives nothing but 0 bytes (a FIFO fed by a writer that
// never stops here) is read no further than the memory set aside for one
// line.
TEST_F(MessageFilesTest, ADeviceOfEndlessZeroBytesRunsOutOfStringSpace) {
    ASSERT_EQ(::mkfifo(at("ZEROS").c_str(), 0600), 0);
    // Held open at both ends, so that the writer is there before the read.
    const int held = ::open(at("ZEROS").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    const pid_t writer = fork();
    if (writer == 0) {
        const std::string zeros(4096, '\0');
        while (::write(held, zeros.data(), zeros.size()) > 0) {
        }
        std::_Exit(0);
    }
    EXPECT_EQ(error_reading("zeros"), err_out_of_string_space);
    ::kill(writer, SIGKILL);
    EXPECT_EQ(::waitpid(writer, nullptr, 0), writer);
    ::close(held);
}

// ---------------------------------------------------------------------------
// Device words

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
        // Glyphs typed or pasted are characters whatever their code: the
        // note (13) does not end the line, and the inverse circle (10) is no
        // LF that would keep the Enter after it in the text.
        {{character_key('F'), glyph_key(13), character_key('G'), enter}, "F\rG"},
        {{character_key('I'), glyph_key(10), enter}, "I\n"},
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
    settings.serial_ports[1] = port.slave_path;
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
    settings.serial_ports[0] = port.slave_path;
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
    printers.targets[1] = printer.slave_path;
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
    printers.targets[0] = printer.slave_path;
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
}  // namespace kestrune::file_tests
