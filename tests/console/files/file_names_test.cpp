#include "console/files/file_names.h"

#include <gtest/gtest.h>

#include <string>

#include "console/errors/run_error.h"

namespace kestrune {
namespace {

// The number of the RunError that resolving the name raises, 0 for none.
int error_resolving(const std::string& name) {
    try {
        resolve_file_name(name);
    } catch (const RunError& error) {
        return error.number;
    }
    return 0;
}

TEST(FileNames, FileNamesBecomeCapitalisedPathsFromTheDriveRoot) {
    struct Case {
        std::string name;
        std::string path;
    };
    const Case cases[] = {
        {"msg.txt", "C:\\MSG.TXT"},
        {"MSG.TXT", "C:\\MSG.TXT"},
        {"ABCDEFGHIJK", "C:\\ABCDEFGH.IJK"},
        {"abcdefghijklmnop", "C:\\ABCDEFGH.IJK"},  // extension cut after three
        {"NAME.TEXT", "C:\\NAME.TEX"},
        {"ABCDEFGH.TXT", "C:\\ABCDEFGH.TXT"},
        {"name.", "C:\\NAME"},  // an empty extension leaves the base alone
        {"d:dir\\file.txt", "D:\\DIR\\FILE.TXT"},
        {"d:\\dir\\file.txt", "D:\\DIR\\FILE.TXT"},
        {"/dir/sub\\x", "C:\\DIR\\SUB\\X"},
        {"dir/./x", "C:\\DIR\\X"},
        {"dir\\..\\x", "C:\\X"},
        {"a\\b\\..\\..\\x", "C:\\X"},
        {"longdirectoryname\\f", "C:\\LONGDIRE.CTO\\F"},  // directories are fitted too
        {"dir\\", "C:\\DIR"},  // a trailing separator names the directory itself
        {"c:", "C:\\"},
        {"\\", "C:\\"},
        {"*\\x", "C:\\*\\X"},  // wildcards in a directory part go to the file system
        {"my file", "C:\\MY FILE"},
        {"\x81\xe9z~", "C:\\\x81\xe9Z~"},  // only a to z change
        {"1:x", "1:\\X"},                  // no drive answers to it; that is for later
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FileTarget target = resolve_file_name(c.name);
        EXPECT_EQ(target.kind, FileTarget::Kind::file);
        EXPECT_EQ(full_file_path(target), c.path);
    }
}

TEST(FileNames, PartsAreKeptSeparately) {
    const FileTarget target = resolve_file_name("e:/Alpha/BETA.text");
    EXPECT_EQ(target.drive, 'E');
    EXPECT_EQ(target.parts, (std::vector<std::string>{"ALPHA", "BETA.TEX"}));
    EXPECT_TRUE(resolve_file_name("c:\\").parts.empty());
}

TEST(FileNames, DeviceWordsWithAColonInFifthPlace) {
    struct Case {
        std::string name;
        Device device;
        std::string options;
    };
    const Case cases[] = {
        {"lpt1:", Device::printer_1, ""},
        {"LPT1:BIN", Device::printer_1, "BIN"},
        {"lpt2:", Device::printer_2, ""},
        {"Lpt3: bin ", Device::printer_3, " bin "},
        {"kybd:xyz", Device::keyboard, "xyz"},
        {"SCRN:", Device::screen, ""},
        {"cons:", Device::standard_output, ""},
        {"com1:", Device::serial_1, ""},
        {"COM2:9600,N,8,1", Device::serial_2, "9600,N,8,1"},  // no file-name rule applies
        {"pipe:a:b", Device::pipe, "a:b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FileTarget target = resolve_file_name(c.name);
        EXPECT_EQ(target.kind, FileTarget::Kind::device);
        EXPECT_EQ(target.device, c.device);
        EXPECT_EQ(target.options, c.options);
    }
    // Without the colon, or with another word, it is a file name.
    EXPECT_EQ(resolve_file_name("KYBD").kind, FileTarget::Kind::file);
    EXPECT_EQ(resolve_file_name("LPT1.TXT").kind, FileTarget::Kind::file);
    EXPECT_EQ(error_resolving("LPT4:"), err_bad_file_name);
    EXPECT_EQ(error_resolving("C:KYBD:"), err_bad_file_name);
}

TEST(FileNames, BrokenRulesAreBadFileNames) {
    const std::string bad[] = {
        "A+B",
        "A,B",
        "A;B",
        "AB:C",  // a colon not in second place
        "A\"B",
        "A<B",
        "A=B",
        "A>B",
        "A[B",
        "A]B",
        "A|B",
        std::string("A\x01"
                    "B"),
        std::string("A\x1f"
                    "B"),
        std::string("A\0B", 3),
        "+:X",  // the drive character is no exception
        "*.TXT",
        "DIR\\A?C",
        ".HIDDEN",
        "DIR\\.X\\Y",  // a directory part beginning with "."
        "...",
        "..",
        "\\..\\X",
        "A\\..\\..\\B",
        "D:..",
        "A..B",
        "A.B.C",
        "ABCDEFGHIJ.TXT",  // the ninth character began the extension
        "DIR\\\\X",        // an empty part names nothing
    };
    for (const std::string& name : bad) {
        EXPECT_EQ(error_resolving(name), err_bad_file_name) << name;
    }
    EXPECT_EQ(error_resolving(""), err_bad_file_name_or_number);
}

TEST(FileNames, TheCompletePathHoldsAtMost129Characters) {
    // "C:\" and thirteen directories of eight characters with their
    // separators take 119 characters.
    std::string directories;
    for (int i = 0; i < 13; ++i) directories += "ABCDEFGH\\";
    EXPECT_EQ(full_file_path(resolve_file_name(directories + "ABCDE.GHI")).size(), 129u);
    EXPECT_EQ(error_resolving(directories + "ABCDEF.GHI"), err_bad_file_name);
    // The limit applies to the path after fitting, not to what was typed.
    std::string long_parts;
    for (int i = 0; i < 9; ++i) long_parts += "ABCDEFGHIJKLMNOPQRST\\";
    EXPECT_EQ(error_resolving(long_parts + "X"), 0);
}

TEST(FileNames, RelativeNamesNeedTheirDrivesCurrentDirectory) {
    struct Case {
        std::string name;
        std::optional<char> drive;
    };
    const Case cases[] = {
        {"MSG", 'C'},  {"d:msg", 'D'}, {"d:", 'D'},   {"q:A+B", 'Q'}, {"d:\\msg", {}},
        {"\\msg", {}}, {"/msg", {}},   {"KYBD:", {}}, {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(relative_name_drive(c.name), c.drive) << c.name;
    }
}

}  // namespace
}  // namespace kestrune
