/*
 * Settings text is parsed here and either taken into a Settings or refused with a SettingsError
 * that carries file, line and message, and access words are then tried against the stored hash.
 * The text goes to parse_settings as a string beside a made-up file name, which has to come back
 * in the result or the error. A text without an access word hash is refused, so the cases about
 * other settings start from hash_line(), whose SHA-512 hash is made once and shared. The access
 * word tests mostly make hashes with hash_access_word and give them to access_word_matches, in a
 * Settings that needs no other field filled in.
 */
#include "console/settings/settings.h"

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "known_hashes.h"

namespace kestrune {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Turns the throw into a value: nullopt means that the content was accepted. An exception of
// another type is not caught here, so it reaches the test framework and fails the test.
std::optional<SettingsError> parse_error(const std::string& content) {
    try {
        parse_settings(content, "test.conf");
    } catch (const SettingsError& error) {
        return error;
    }
    return std::nullopt;
}

// sha512_kestrel() gives an empty string when crypt returns null, and the other tests would then
// fail in ways that hide the cause. This test names the cause directly.
TEST(Settings, FixtureHashIsSha512) {
    ASSERT_THAT(sha512_kestrel(), StartsWith("$6$saltsalt$"));
    // The setting "$6$saltsalt$" has 12 characters, so the hash must be longer than 92. A SHA-512
    // crypt digest adds 86, which makes 98; a bare setting without its digest fails here.
    EXPECT_GT(sha512_kestrel().size(), std::string("$6$saltsalt$").size() + 80);
}

// ---------------------------------------------------------------------------
// Parsing good files
// ---------------------------------------------------------------------------

struct Expected {
    // A case names only the fields it sets. The others keep these defaults, where an empty string
    // stands for a printer or port that is not set.
    std::array<std::string, 3> printers{};
    std::array<std::string, 2> serial_ports{};
    // The letter must be a capital, since the test subtracts 'A' from it to get an index.
    std::array<std::pair<char, std::string>, 2> drives{};  // letter '\0': none
    // The value the parser must supply when the text has no printer_timeout line.
    int timeout = 30;
};

TEST(Settings, ParsesGoodFiles) {
    struct Case {
        const char* what;
        std::string content;
        Expected expected;
    };
    // The expected values pin how a value is cut out. Blanks around it go but blanks inside stay,
    // so "|  lpr  " becomes "|  lpr". A # starts a comment even in the middle of a word, so "|lp
    // -d x#y" becomes "|lp -d x". The timeout is read as decimal despite leading zeros: 0045 is
    // 45, not octal 37.
    const Case cases[] = {
        {"only the hash: everything else unset, timeout 30", hash_line(), {}},
        {"comments, blank lines, blanks around name and value",
         "# kestrune settings\n\n  \t\n" + hash_line() +
             "  printer1\t=\t/dev/usb/lp0   # the office printer\n"
             "printer2=|lp -o raw\n"
             "printer3 = |  lpr  \n"
             "printer_timeout = 3600\n"
             "com1 = /dev/ttyS0\ncom2 = /dev/ttyUSB1\n",
         {.printers = {"/dev/usb/lp0", "|lp -o raw", "|  lpr"},
          .serial_ports = {"/dev/ttyS0", "/dev/ttyUSB1"},
          .timeout = 3600}},
        {"drive letters in either case",
         hash_line() + "drive_c = /home/user/messages\ndrive_Z = /mnt/z drive\n",
         {.drives = {{{'C', "/home/user/messages"}, {'Z', "/mnt/z drive"}}}}},
        {"CR LF line ends and no final line end",
         "access_word_hash = " + sha512_kestrel() + "\r\nprinter_timeout = 1\r\ndrive_a = /a",
         {.drives = {{{'A', "/a"}}}, .timeout = 1}},
        {"a value ends where its comment begins",
         hash_line() + "printer2 = |lp -d x#y\n",
         {.printers = {"", "|lp -d x"}}},
        {"leading zeros in the timeout", hash_line() + "printer_timeout = 0045\n", {.timeout = 45}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings settings;
        try {
            settings = parse_settings(c.content, "here.conf");
        } catch (const SettingsError& error) {
            // A refused case is recorded and skipped, because settings would still hold its
            // defaults and the checks below would only add noise. The remaining cases still run.
            ADD_FAILURE() << "refused: " << describe(error);
            continue;
        }
        EXPECT_EQ(settings.file, "here.conf");
        EXPECT_EQ(settings.access_word_hash, sha512_kestrel());
        EXPECT_EQ(settings.printers, c.expected.printers);
        EXPECT_EQ(settings.serial_ports, c.expected.serial_ports);
        EXPECT_EQ(settings.printer_timeout_seconds, c.expected.timeout);
        // Spreads the short list over all 26 places, 'A' at index 0 and 'Z' at 25. Comparing the
        // whole array also catches a path stored under a letter the case did not name.
        std::array<std::string, 26> drives;
        for (const auto& [letter, path] : c.expected.drives) {
            if (letter != '\0') drives[letter - 'A'] = path;
        }
        EXPECT_EQ(settings.drives, drives);
    }
}

TEST(Settings, AcceptsTheHashThatKestrunePasswdMakes) {
    // The salt is fresh on each call, so the hash can only be compared with the string made here,
    // not with a fixed one.
    std::string yescrypt = hash_access_word("KESTREL");
    Settings settings = parse_settings("access_word_hash = " + yescrypt + "\n", "x.conf");
    EXPECT_EQ(settings.access_word_hash, yescrypt);
}

// ---------------------------------------------------------------------------
// Parsing bad files: the line reported and a distinctive part of the message
// ---------------------------------------------------------------------------

TEST(Settings, RefusesBadFiles) {
    const std::string h = hash_line();  // line 1 of every case that has it
    const std::string sha = sha512_kestrel();
    struct Case {
        std::string content;
        int line;
        const char* message_part;
    };
    using namespace std::string_literals;
    const Case cases[] = {
        // A NUL byte anywhere, which would cut a value short where it is used.
        {h + "printer1 = /dev/lp0\0/x\n"s, 2, "holds a NUL byte"},
        {h + "drive_C = /srv\0/other\n"s, 2, "holds a NUL byte"},
        {h + "printer2 = |lp\0 -d office\n"s, 2, "holds a NUL byte"},
        {"# settings \0\n"s + h, 1, "holds a NUL byte"},
        {h + "\0\n"s, 2, "holds a NUL byte"},
        {"access_word_hash = " + sha + "\0\n"s, 1, "holds a NUL byte"},
        // Lines that are not settings.
        {h + "printer1 /dev/lp0\n", 2, "name = value"},
        {h + "\n# only a comment\n= /dev/lp0\n", 4, "no setting name"},
        {h + "printer4 = /dev/lp3\n", 2, "unknown setting \"printer4\""},
        {h + "Printer1 = /dev/lp0\n", 2, "unknown setting"},
        {h + "drive_ = /x\n", 2, "unknown setting"},
        {h + "drive_AB = /x\n", 2, "unknown setting"},
        {h + "drive_1 = /x\n", 2, "unknown setting"},
        {h + "colour = green\n", 2, "unknown setting \"colour\""},
        // Duplicates, also through the two spellings of a drive letter.
        {h + "com1 = /dev/ttyS0\ncom1 = /dev/ttyS1\n", 3, "com1 is already set on line 2"},
        {h + "drive_c = /c\n\ndrive_C = /d\n", 4, "drive_C is already set on line 2"},
        {h + h, 2, "access_word_hash is already set on line 1"},
        // The required setting.
        {"", 0, "access_word_hash is not set"},
        {"# nothing here\nprinter1 = /dev/lp0\n", 0, "access_word_hash is not set"},
        // Hashes crypt cannot verify against.
        {"access_word_hash = KESTREL\n", 1, "access_word_hash is not a crypt hash"},
        {"access_word_hash = $1$abc$JGDt1PTe56jB67pkIczW51\n", 1, "not a crypt hash"},
        {"access_word_hash = $6$saltsalt$\n", 1, "not a complete crypt hash"},
        {"access_word_hash = " + sha.substr(0, sha.size() - 1) + "\n", 1, "not a complete"},
        {"access_word_hash =\n", 1, "access_word_hash has no value"},
        // Hashes too costly to check, refused before crypt is asked to
        // spend seconds or gigabytes on them.
        {"access_word_hash = $2b$16$coZM85sEU5U/Jf4Ta3keje\n", 1,
         "access_word_hash is too costly to check: bcrypt cost 16 is above the limit of 13 (make "
         "a new hash with kestrune-passwd)"},
        {"access_word_hash = $y$jET$n4.zpUs2Pp1TlmxSZl8M81\n", 1,
         "access_word_hash is too costly to check: yescrypt N=2^17 r=32 needs 512 MiB of memory, "
         "above the limit of 256 MiB (make a new hash with kestrune-passwd)"},
        // Hashes too cheap to stand up to guessing.
        {"access_word_hash = $6$rounds=1000$saltsalt$" + sha.substr(sha.rfind('$') + 1) + "\n", 1,
         "access_word_hash is too cheap to stand up to guessing: sha512crypt rounds=1000 is below "
         "the floor of 5000 (make a new hash with kestrune-passwd)"},
        {"access_word_hash = $2b$04$coZM85sEU5U/Jf4Ta3kejeL9kXvDLvjVDOOkh0ONH1dBcsVtNlu6u\n", 1,
         "access_word_hash is too cheap to stand up to guessing: bcrypt cost 04 is below the "
         "floor of 5"},
        // Printers.
        {h + "printer1 = lp0\n", 2, "printer1 must be the absolute path"},
        {h + "printer2 = |\n", 2, "printer2 has \"|\" but no command"},
        {h + "printer3 = |   # no command\n", 2, "no command"},
        {h + "printer1 =\n", 2, "printer1 has no value"},
        // The timeout.
        {h + "printer_timeout = 0\n", 2, "printer_timeout must be a whole number"},
        {h + "printer_timeout = 3601\n", 2, "from 1 to 3600"},
        {h + "printer_timeout = -5\n", 2, "whole number"},
        {h + "printer_timeout = +5\n", 2, "whole number"},
        {h + "printer_timeout = 1.5\n", 2, "whole number"},
        {h + "printer_timeout = 30s\n", 2, "whole number"},
        {h + "printer_timeout = 3 0\n", 2, "whole number"},
        {h + "printer_timeout = 99999999999999999999\n", 2, "whole number"},
        // Serial ports and drives.
        {h + "com2 = ttyS1\n", 2, "com2 must be an absolute path"},
        {h + "drive_d = messages\n", 2, "drive_D must be an absolute path"},
        {h + "drive_e = ~/messages\n", 2, "absolute path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        std::optional<SettingsError> error = parse_error(c.content);
        if (!error) {
            ADD_FAILURE() << "accepted";
            // There is no error to look into when the content was accepted, and reading an empty
            // optional is undefined.
            continue;
        }
        EXPECT_EQ(error->file, "test.conf");
        EXPECT_EQ(error->line, c.line);
        EXPECT_THAT(error->message, HasSubstr(c.message_part));
    }
}

// Every setting the file may hold, in its one spelling.
std::vector<std::string> every_name() {
    // Both tests that walk this list depend on it being complete: 7 names here and 26 drives below
    // make 33. A setting added to the parser needs its name here too, or neither test covers it.
    std::vector<std::string> names = {
        "access_word_hash", "printer_timeout", "printer1", "printer2", "printer3", "com1", "com2"};
    // Capitals are the spelling that error messages use for a drive, whichever case the file has.
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        names.push_back(std::string("drive_") + letter);
    return names;
}

// Each path contains the setting's own name, so a value stored in the wrong place shows up. The
// leading slash satisfies printers, serial ports and drives alike, and 7 differs from the default
// timeout of 30, so a timeout that was ignored is noticed.
std::string good_value(const std::string& name) {
    if (name == "access_word_hash") return sha512_kestrel();
    if (name == "printer_timeout") return "7";
    return "/v/" + name;
}

TEST(Settings, EverySettingOnceIsTakenIntoItsOwnPlace) {
    std::string content;
    for (const std::string& name : every_name()) content += name + " = " + good_value(name) + "\n";
    Settings settings;
    try {
        settings = parse_settings(content, "all.conf");
    } catch (const SettingsError& error) {
        // FAIL returns from the test, so the checks below never run on default settings.
        FAIL() << "refused: " << describe(error);
    }
    EXPECT_EQ(settings.access_word_hash, sha512_kestrel());
    EXPECT_EQ(settings.printer_timeout_seconds, 7);
    const char* const printers[] = {"/v/printer1", "/v/printer2", "/v/printer3"};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(settings.printers[i], printers[i]);
    const char* const serial_ports[] = {"/v/com1", "/v/com2"};
    for (int i = 0; i < 2; ++i) EXPECT_EQ(settings.serial_ports[i], serial_ports[i]);
    for (int i = 0; i < 26; ++i) {
        // Index 2, for example, must hold "/v/drive_C".
        EXPECT_EQ(settings.drives[i], std::string("/v/drive_") + static_cast<char>('A' + i));
    }
}

TEST(Settings, EverySettingTwiceIsADuplicateUnderItsOwnSpelling) {
    for (const std::string& name : every_name()) {
        SCOPED_TRACE(name);
        // A drive letter's second line in small letters is still the same setting.
        std::string again = name;
        // Only drive names have a second spelling: 'C' - 'A' + 'a' gives 'c'. Other names are
        // case-sensitive, so "Printer1" would be an unknown setting instead of a duplicate.
        if (name.starts_with("drive_")) again.back() = static_cast<char>(again.back() - 'A' + 'a');
        std::string lines =
            name + " = " + good_value(name) + "\n" + again + " = " + good_value(name) + "\n";
        std::string content = name == "access_word_hash" ? lines : hash_line() + lines;
        int first = name == "access_word_hash" ? 1 : 2;
        std::optional<SettingsError> error = parse_error(content);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->line, first + 1);
        // The message must give name, not again: a second line spelled drive_c is still reported
        // as drive_C.
        EXPECT_EQ(error->message, name + " is already set on line " + std::to_string(first));
    }
}

TEST(Settings, DescribeNamesFileLineAndFault) {
    EXPECT_EQ(describe({"/etc/kestrune.conf", 12, "unknown setting \"x\""}),
              "/etc/kestrune.conf:12: unknown setting \"x\"");
    EXPECT_EQ(describe({"/etc/kestrune.conf", 0, "access_word_hash is not set"}),
              "/etc/kestrune.conf: access_word_hash is not set");
}

// ---------------------------------------------------------------------------
// The access word
// ---------------------------------------------------------------------------

TEST(AccessWord, MatchesOnlyAllCapitalsOrAllSmallLetters) {
    Settings yescrypt;
    yescrypt.access_word_hash = hash_access_word("KESTREL");
    Settings sha512 = parse_settings(hash_line(), "x.conf");
    struct Case {
        const char* entry;
        bool matches;
    };
    // An entry in small letters matches a hash made from capitals, but mixed case is refused even
    // when the letters are right. Blanks are not trimmed from an entry, so "KESTREL " fails.
    const Case cases[] = {
        {"KESTREL", true},   {"kestrel", true},   {"Kestrel", false}, {"kESTREL", false},
        {"KESTRE", false},   {"KESTRELS", false}, {"KESTR3L", false}, {"kestre1", false},
        {"KESTREL ", false}, {"", false},         {"FALCONS", false},
    };
    // Both hash methods must give the same answers, whether the hash was set by hand or came
    // through the parser.
    for (const Settings* settings : {&yescrypt, &sha512}) {
        SCOPED_TRACE(settings->access_word_hash);
        for (const Case& c : cases) {
            EXPECT_EQ(access_word_matches(*settings, c.entry), c.matches) << c.entry;
        }
    }
}

TEST(AccessWord, HashOfAnotherWordRefusesIt) {
    Settings other;
    other.access_word_hash = hash_access_word("FALCONS");
    EXPECT_FALSE(access_word_matches(other, "KESTREL"));
    EXPECT_FALSE(access_word_matches(other, "kestrel"));
    // Shows that the stored hash works, so the two refusals above come from the word and not from
    // a hash that matches nothing.
    EXPECT_TRUE(access_word_matches(other, "falcons"));
}

TEST(AccessWord, NoStoredHashMatchesNothing) {
    // parse_settings refuses a text without a hash, but a Settings built directly can lack one,
    // and it must then refuse every word instead of letting one in.
    EXPECT_FALSE(access_word_matches(Settings{}, "KESTREL"));
}

TEST(AccessWord, EachHashIsFreshYescryptOfTheCapitalForm) {
    std::string first = hash_access_word("KESTREL");
    std::string second = hash_access_word("kestrel");
    EXPECT_THAT(first, StartsWith("$y$"));
    EXPECT_THAT(second, StartsWith("$y$"));
    // Different strings alone would only show different salts. That both calls hash the capital
    // form follows from the loop, where each hash matches both spellings.
    EXPECT_NE(first, second);
    for (const std::string& hash : {first, second}) {
        Settings settings;
        settings.access_word_hash = hash;
        EXPECT_TRUE(access_word_matches(settings, "KESTREL")) << hash;
        EXPECT_TRUE(access_word_matches(settings, "kestrel")) << hash;
    }
}

TEST(AccessWord, ValidWordsAreSevenLettersOfEitherCase) {
    struct Case {
        const char* word;
        bool valid;
    };
    // Mixed case is valid here although access_word_matches refuses it as an entry: this function
    // judges only whether a word may be chosen. Several refused words are seven bytes long, such
    // as "KESTRE\n" and the one with byte 0xC9, so length alone is not enough and only the letters
    // A to Z count.
    const Case cases[] = {
        {"KESTREL", true}, {"kestrel", true},     {"Kestrel", true},  {"ZzAaYyB", true},
        {"KESTRE", false}, {"KESTRELS", false},   {"KESTR3L", false}, {"KEST EL", false},
        {"", false},       {"KESTR\xc9L", false}, {"KES-REL", false}, {"KESTRE\n", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_valid_access_word(c.word), c.valid) << c.word;
    }
}

// kestrune-passwd's two entries are one word when the gate would take the
// same word for them: their case does not count, their letters do.
TEST(AccessWord, TwoEntriesAreTheSameWordWhateverTheirCase) {
    struct Case {
        const char* first;
        const char* second;
        bool same;
    };
    // "Falcons" and "fALCONS" agree although neither would match as an entry, because both stand
    // for the same capital form. A shorter word that begins the same way, FALCON, is not the same
    // word.
    const Case cases[] = {
        {"FALCONS", "FALCONS", true},  {"falcons", "FALCONS", true},  {"FALCONS", "falcons", true},
        {"Falcons", "fALCONS", true},  {"FALCONS", "GOSHAWK", false}, {"falcons", "GOSHAWK", false},
        {"FALCONS", "FALCONZ", false}, {"FALCONS", "FALCON", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(same_access_word(c.first, c.second), c.same) << c.first << " " << c.second;
    }
}

}  // namespace
}  // namespace kestrune
