// kestrune's command line: --help and --version answer on standard output,
// anything else is refused on standard error with status 64, and in every
// case the program ends before it touches the terminal or reads its settings.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/run_captured.h"
#include "e2e/kestrune_fixture.h"

namespace kestrune::app_test {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

const std::string usage = "usage: kestrune\n       kestrune --help | --version\n";

TEST(KestruneCommandLine, HelpOnStandardOutputNamesTheSettingsFileItWouldRead) {
    e2e::Installation installation;
    Captured run = run_captured(installation.program(), {"--help"});
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.out, StartsWith(usage));
    EXPECT_THAT(run.out, HasSubstr("--version"));
    EXPECT_THAT(run.out,
                HasSubstr("Settings: " + (installation.root() / "etc/kestrune.conf").string()));
    EXPECT_THAT(run.err, IsEmpty());
}

// Both programs answer --version as GNU's programs do: name and version,
// copyright, licence, no warranty.
TEST(KestruneCommandLine, VersionOfBothProgramsShowsTheCopyrightAndTheLicence) {
    struct Program {
        std::string binary;
        std::string name;
    };
    const Program programs[] = {{KESTRUNE_BINARY, "kestrune"},
                                {KESTRUNE_PASSWD_BINARY, "kestrune-passwd"}};
    for (const Program& p : programs) {
        SCOPED_TRACE(p.name);
        Captured run = run_captured(p.binary, {"--version"});
        ASSERT_TRUE(run.exited);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, p.name +
                               " 7.4\n"
                               "Copyright (c) 2026 the kestrune authors\n"
                               "License MIT: <https://spdx.org/licenses/MIT.html>\n"
                               "This is free software: you are free to change and redistribute "
                               "it.\n"
                               "There is NO WARRANTY, to the extent permitted by law.\n");
        EXPECT_THAT(run.err, IsEmpty());
    }
}

TEST(KestruneCommandLine, AnyOtherArgumentIsRefusedOnStandardErrorWithStatus64) {
    struct Refused {
        std::vector<std::string> arguments;
        std::string named;  // the argument the message names
    };
    const Refused cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"-h"}, "-h"},
        {{"help"}, "help"},
        {{""}, ""},
        {{"--help", "now"}, "now"},
        {{"--version", "--help"}, "--help"},
        {{"--"}, "--"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        Captured run = run_captured(KESTRUNE_BINARY, c.arguments);
        ASSERT_TRUE(run.exited);
        EXPECT_EQ(run.status, 64);
        EXPECT_THAT(run.out, IsEmpty());
        EXPECT_EQ(run.err, "kestrune: unexpected argument \"" + c.named + "\"\n" + usage);
    }
}

// On a terminal: the answer is all that is written, no control sequence, and
// the terminal's settings are never changed.
TEST(KestruneCommandLine, AnswersWithoutTouchingTheTerminal) {
    for (const char* argument : {"--help", "--bogus"}) {
        SCOPED_TRACE(argument);
        e2e::SessionOptions options = e2e::kestrune_options(KESTRUNE_BINARY);
        options.arguments = {argument};
        e2e::PtySession s(options);
        std::optional<e2e::ExitStatus> status = s.wait_for_exit();
        ASSERT_TRUE(status) << s.screen_dump();
        EXPECT_TRUE(status->exited);
        EXPECT_EQ(status->code, argument == std::string("--help") ? 0 : 64);
        EXPECT_THAT(s.raw_output(), StartsWith(argument == std::string("--help")
                                                   ? "usage: kestrune\r\n"
                                                   : "kestrune: unexpected argument"));
        EXPECT_EQ(s.raw_output().find('\x1b'), std::string::npos) << s.raw_output_escaped();
        EXPECT_THAT(e2e::settings_differences(s.settings_at_start(), s.current_settings()),
                    IsEmpty());
    }
}

// An answer that cannot be written is no answer: with standard output on
// /dev/full, where every write fails with ENOSPC, both programs end with 74
// (EX_IOERR) instead of 0.
TEST(KestruneCommandLine, AnAnswerThatCannotBeWrittenEndsWithStatus74) {
    struct Case {
        std::string binary;
        const char* argument;
    };
    const Case cases[] = {
        {KESTRUNE_BINARY, "--help"},
        {KESTRUNE_BINARY, "--version"},
        {KESTRUNE_PASSWD_BINARY, "--help"},
        {KESTRUNE_PASSWD_BINARY, "--version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.binary + " " + c.argument);
        Captured run =
            run_captured("/bin/sh", {"-c", "exec \"$0\" \"$1\" >/dev/full", c.binary, c.argument});
        ASSERT_TRUE(run.exited);
        EXPECT_EQ(run.status, 74) << run.err;
    }
}

// The command line is answered before the settings are read: a copy with
// no settings file beside it still answers.
TEST(KestruneCommandLine, AnsweredWithoutASettingsFile) {
    e2e::TempDir dir;
    std::filesystem::create_directories(dir.path() / "bin");
    const std::string program = dir.path() / "bin/kestrune";
    std::filesystem::copy_file(KESTRUNE_BINARY, program);
    Captured help = run_captured(program, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(run_captured(program, {"--version"}).status, 0);
    EXPECT_EQ(run_captured(program, {"--bogus"}).status, 64);
    // The file it would read is the installation's, which a machine with
    // kestrune installed has: only without it does a plain run fail.
    const std::size_t named = help.out.find("Settings: ");
    ASSERT_NE(named, std::string::npos) << help.out;
    const std::string settings =
        help.out.substr(named + 10, help.out.find('\n', named) - named - 10);
    if (!std::filesystem::exists(settings)) {
        EXPECT_EQ(run_captured(program, {}).status, 78)
            << "without arguments it reads " << settings;
    }
}

}  // namespace
}  // namespace kestrune::app_test
