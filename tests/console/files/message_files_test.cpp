// Message files on disk: names, content, the first line and the blocks.
#include "message_files_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "console/errors/run_error.h"
#include "console/files/detail/file_channel.h"
#include "console/files/first_line.h"

namespace kestrune::file_tests {
namespace {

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

TEST_F(MessageFilesTest, SavingReplacesTheWholeOldContent) {
    put_file(at("MSG.TXT"), "A MUCH LONGER OLD MESSAGE THAN THE NEW ONE\r\n");
    ::chmod(at("MSG.TXT").c_str(), 0604);
    write_message_file(files, "msg.txt", "NEW");
    EXPECT_EQ(file_bytes(at("MSG.TXT")), "NEW\r\n");
    EXPECT_EQ(fs::status(at("MSG.TXT")).permissions(), fs::perms(0604));
    EXPECT_EQ(entries_of(root), std::vector<std::string>{"MSG.TXT"});
}

// The whole mode stays, the set-id and sticky bits with the permissions.
TEST_F(MessageFilesTest, SavingKeepsTheSetIdAndStickyBits) {
    for (const mode_t mode : {02644, 04640, 01604}) {
        SCOPED_TRACE(::testing::Message() << std::oct << mode);
        put_file(at("MSG.TXT"), "OLD\r\n");
        ASSERT_EQ(::chmod(at("MSG.TXT").c_str(), mode), 0);
        write_message_file(files, "msg.txt", "NEW");
        EXPECT_EQ(file_bytes(at("MSG.TXT")), "NEW\r\n");
        struct stat now {};
        ASSERT_EQ(::stat(at("MSG.TXT").c_str(), &now), 0);
        EXPECT_EQ(now.st_mode & 07777, mode);
    }
}

TEST_F(MessageFilesTest, NewFilesGetTheUsualPermissions) {
    const mode_t saved = ::umask(027);
    write_message_file(files, "new", "X");
    ::umask(saved);
    EXPECT_EQ(fs::status(at("NEW")).permissions(), fs::perms(0640));
}

// A link inside the drive stands for the file it points to: the save
// replaces that file, and the link stays. (Links that lead out of the drive
// are in beneath_test.cpp.)
TEST_F(MessageFilesTest, ALinkStandsForTheFileItPointsTo) {
    fs::create_directory(at("SUB"));
    put_file(at("SUB/REAL"), "OLD\r\n");
    fs::create_symlink("SUB/REAL", at("LINK"));
    write_message_file(files, "link", "NEW");
    EXPECT_TRUE(fs::is_symlink(at("LINK")));
    EXPECT_EQ(file_bytes(at("SUB/REAL")), "NEW\r\n");
    EXPECT_EQ(entries_of(at("SUB")), std::vector<std::string>{"REAL"});
}

// A link whose text cannot be read, or whose target cannot be opened or
// looked at, is taken for the name itself: the save replaces the link, and
// the file it pointed to keeps its content.
TEST_F(MessageFilesTest, ALinkThatDoesNotResolveIsReplacedItself) {
    fs::create_directory(at("SUB"));
    const Fault faults[] = {
        {Call::readlinkat, 0, EIO},
        {Call::open_beneath, 0, EACCES},  // the target's directory
        {Call::lstatat, 1, EIO},          // the target
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(describe(fault));
        fs::remove(at("LINK"));
        put_file(at("SUB/REAL"), "OLD\r\n");
        fs::create_symlink("SUB/REAL", at("LINK"));
        use_seam(fault);
        write_message_file(files, "link", "NEW");
        EXPECT_FALSE(fs::is_symlink(at("LINK")));
        EXPECT_EQ(file_bytes(at("LINK")), "NEW\r\n");
        EXPECT_EQ(file_bytes(at("SUB/REAL")), "OLD\r\n");
    }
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

// Every byte taken for a line counts toward the memory set aside for it,
// the dropped 0 bytes and the ending CR too.
TEST_F(MessageFilesTest, LinesPastTheReadBudget) {
    auto zeros = [](std::size_t count) { return std::string(count, '\0'); };
    struct Case {
        const char* name;
        std::string bytes;
        int error;
        std::string line;
    };
    const Case cases[] = {
        {"zeros and a line that fill the budget", zeros(line_read_budget - 3) + "AB\r", 0, "AB"},
        {"one byte more", zeros(line_read_budget - 2) + "AB\r", err_out_of_string_space, ""},
        {"nothing but zeros, up to the budget", zeros(line_read_budget), 0, ""},
        {"nothing but zeros, past it", zeros(line_read_budget + 1), err_out_of_string_space, ""},
        {"behind a full text", std::string(32767, 'M') + zeros(line_read_budget),
         err_out_of_string_space, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put_file(at("IN"), c.bytes);
        EXPECT_EQ(error_reading("in"), c.error);
        if (c.error == 0) {
            EXPECT_EQ(read_message_file(files, "in"), c.line);
        }
    }

    // A large sparse file is read only as far as the budget.
    const std::string sparse = at("SPARSE");
    put_file(sparse, "");
    ASSERT_EQ(::truncate(sparse.c_str(), 1L << 30), 0);
    use_seam();
    EXPECT_EQ(error_reading("sparse"), err_out_of_string_space);
    EXPECT_EQ(seam.read_sizes.size(), line_read_budget / block_size + 1);
}

// ---------------------------------------------------------------------------
// Blocks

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

    // A pipe, like a device, unbuffered both ways.
    ASSERT_EQ(::mkfifo(at("PIPE").c_str(), 0600), 0);
    const int reader = ::open(at("PIPE").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    use_seam();
    write_message_file(files, "pipe", "ABC");
    EXPECT_EQ(seam.write_sizes, (std::vector<std::size_t>{1, 1, 1, 1, 1}));
    char taken[8] = {};
    EXPECT_EQ(::read(reader, taken, sizeof taken), 5);
    ::close(reader);
    EXPECT_EQ(std::string(taken, 5), "ABC\r\n");
}

}  // namespace
}  // namespace kestrune::file_tests
