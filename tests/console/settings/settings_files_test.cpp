// Settings files on disk: reading them, and the faults of the files themselves.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "console/settings/settings.h"
#include "known_hashes.h"

namespace kestrune {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Checks how the settings file is found, read and refused, with real files for the fixture's tests
// and a made-up list of files for the path table at the end. Each fixture test gets a fresh
// temporary directory, fills it through write() or direct filesystem calls, and then calls
// load_settings or settings_path on paths inside it. Tests that expect a refusal go through
// load_error, which turns the thrown SettingsError into a value whose file, line and message can
// be compared. The directory is removed after each test, so no test sees another's files.
class SettingsFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so the pattern has to be a writable string;
        // afterwards it holds the name of the directory made.
        std::string pattern = (fs::path(::testing::TempDir()) / "settings-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // The error_code overloads report failure instead of throwing, so a test that never wrote
        // locked.conf still gets through to remove_all.
        std::error_code ignored;
        fs::permissions(dir_ / "locked.conf", fs::perms::owner_all, ignored);
        fs::remove_all(dir_, ignored);
    }
    // Modes that the settings check trusts, whatever the umask.
    fs::path write(const fs::path& relative, const std::string& content) {
        fs::path path = dir_ / relative;
        // True only when a directory was made, so a file put straight into dir_ leaves that
        // directory's mode alone. Only the innermost new directory is given 0755.
        if (fs::create_directories(path.parent_path())) {
            fs::permissions(path.parent_path(), fs::perms(0755));
        }
        // The temporary stream closes at the end of this statement, so the content is on file
        // before the mode changes or a test reads it.
        std::ofstream(path, std::ios::binary) << content;
        fs::permissions(path, fs::perms(0644));
        return path;
    }
    // Catches only SettingsError; any other exception reaches GoogleTest and fails the test. When
    // nothing is thrown, the failure is recorded and a default SettingsError returned, so the
    // caller's own checks still run.
    static SettingsError load_error(const fs::path& path) {
        try {
            load_settings(path.string());
        } catch (const SettingsError& error) {
            return error;
        }
        ADD_FAILURE() << path << " was read without error";
        return {};
    }
    fs::path dir_;
};

TEST_F(SettingsFiles, LoadsAFile) {
    fs::path path = write("kestrune.conf", hash_line() + "printer1 = |lp\ndrive_c = /srv/c\n");
    Settings settings = load_settings(path.string());
    EXPECT_EQ(settings.file, path.string());
    EXPECT_EQ(settings.access_word_hash, sha512_kestrel());
    // Printers count from 0 here, so printer1 is element 0; drives go by letter, so drive_c is
    // element 2.
    EXPECT_EQ(settings.printers[0], "|lp");
    EXPECT_EQ(settings.drives['C' - 'A'], "/srv/c");
}

TEST_F(SettingsFiles, AFaultInTheFileNamesItsPathAndLine) {
    fs::path path = write("kestrune.conf", hash_line() + "\nprinter9 = /dev/lp0\n");
    SettingsError error = load_error(path);
    EXPECT_EQ(error.file, path.string());
    EXPECT_EQ(error.line, 3);
    EXPECT_THAT(error.message, HasSubstr("printer9"));
}

TEST_F(SettingsFiles, AMissingFileIsAnError) {
    fs::path path = dir_ / "absent.conf";
    SettingsError error = load_error(path);
    EXPECT_EQ(error.file, path.string());
    EXPECT_EQ(error.line, 0);
    EXPECT_THAT(error.message, HasSubstr("No such file"));
}

TEST_F(SettingsFiles, ADirectoryInPlaceOfTheFileIsAnError) {
    fs::create_directory(dir_ / "kestrune.conf");
    fs::permissions(dir_ / "kestrune.conf", fs::perms(0755));
    SettingsError error = load_error(dir_ / "kestrune.conf");
    EXPECT_EQ(error.line, 0);
    EXPECT_EQ(error.message, "it is not a regular file, so it cannot be the settings file");
}

TEST_F(SettingsFiles, AnUnreadableFileIsAnError) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "running as root, which reads a file whatever its permissions";
    }
    fs::path path = write("locked.conf", hash_line());
    fs::permissions(path, fs::perms::none);
    SettingsError error = load_error(path);
    EXPECT_EQ(error.line, 0);
    EXPECT_THAT(error.message, HasSubstr("Permission denied"));
}

TEST_F(SettingsFiles, PathBesideTheExecutableWinsOverSysconfdir) {
    fs::path executable = write("bin/kestrune", "");
    // Nothing beside the executable: the installation's sysconfdir.
    EXPECT_EQ(settings_path(executable.string(), "/opt/kestrune/etc"),
              "/opt/kestrune/etc/kestrune.conf");
    // Written only after the first expectation, since its presence alone changes the answer of the
    // same call.
    fs::path beside = write("etc/kestrune.conf", hash_line());
    EXPECT_EQ(settings_path(executable.string(), "/opt/kestrune/etc"), beside.string());
}

// A link beside the executable that leads nowhere, or round in a loop, is
// where the file was looked for: it is that path, refused when read, not the
// sysconfdir's file read in its stead.
TEST_F(SettingsFiles, ABrokenLinkBesideTheExecutableIsNoReasonToLookElsewhere) {
    fs::path executable = write("bin/kestrune", "");
    fs::create_directory(dir_ / "etc");
    fs::permissions(dir_ / "etc", fs::perms(0755));
    const fs::path beside = dir_ / "etc/kestrune.conf";
    struct Case {
        const char* name;
        const char* target;
        const char* fault;
    };
    // The targets are relative, so they resolve from the link's own directory, etc/; the second
    // therefore names the link itself.
    const Case cases[] = {
        {"leads nowhere", "missing.conf", "leads to missing.conf, but there is no "},
        {"leads to itself", "kestrune.conf", "lead round in a loop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the link, not its target, and does no harm on the first pass, when nothing is
        // there. Without it the second create_symlink would fail because the name is taken.
        fs::remove(beside);
        fs::create_symlink(c.target, beside);
        // The sysconfdir given is dir_ itself, so a fallback would yield dir_/kestrune.conf and
        // differ from the expected path.
        EXPECT_EQ(settings_path(executable.string(), dir_.string()), beside.string());
        SettingsError error = load_error(beside);
        EXPECT_EQ(error.file, beside.string());
        EXPECT_THAT(error.message, HasSubstr(c.fault));
    }
}

// An installation has one settings file, named without "." or "..": a
// program in /usr/bin reads /etc/kestrune.conf whatever lies in /usr/etc and
// whatever prefix it was built for; a build tree or any other prefix its own
// etc/ when it has one, else the sysconfdir it was built for.
TEST(SettingsPath, OneFilePerInstallationWrittenTidily) {
    struct Case {
        const char* executable;
        const char* sysconfdir;
        std::vector<std::string> existing;
        const char* read;
    };
    const Case cases[] = {
        {"/usr/bin/kestrune",
         "/etc",
         {"/usr/etc/kestrune.conf", "/etc/kestrune.conf"},
         "/etc/kestrune.conf"},
        {"/usr/bin/kestrune", "/etc", {"/usr/etc/kestrune.conf"}, "/etc/kestrune.conf"},
        {"/usr/bin/kestrune",
         "/usr/local/etc",
         {"/usr/local/etc/kestrune.conf"},
         "/etc/kestrune.conf"},
        {"/usr/local/bin/kestrune",
         "/usr/local/etc",
         {"/usr/local/etc/kestrune.conf"},
         "/usr/local/etc/kestrune.conf"},
        {"/usr/local/bin/kestrune", "/usr/local/etc", {}, "/usr/local/etc/kestrune.conf"},
        {"/home/u/kestrune/build/bin/kestrune",
         "/usr/local/etc",
         {"/home/u/kestrune/build/etc/kestrune.conf"},
         "/home/u/kestrune/build/etc/kestrune.conf"},
        {"/opt/k/bin/kestrune",
         "/etc/opt/k",
         {"/etc/opt/k/kestrune.conf"},
         "/etc/opt/k/kestrune.conf"},
        {"/opt/k/bin/kestrune", "/etc/opt/k/", {}, "/etc/opt/k/kestrune.conf"},
        {"/opt/k/bin/./kestrune",
         "/etc/opt/k",
         {"/opt/k/etc/kestrune.conf"},
         "/opt/k/etc/kestrune.conf"},
        {"/usr/lib/../bin/kestrune",
         "/usr/local/etc",
         {"/usr/etc/kestrune.conf"},
         "/etc/kestrune.conf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.executable) + " built for " + c.sysconfdir);
        std::vector<std::string> asked;
        // The callback stands in for the disk: it answers from the case's list and notes each path
        // asked about, so real files under /etc or /usr cannot sway the result.
        const std::string read =
            settings_path(c.executable, c.sysconfdir, [&](const std::string& file) {
                asked.push_back(file);
                return std::find(c.existing.begin(), c.existing.end(), file) != c.existing.end();
            });
        EXPECT_EQ(read, c.read);
        for (const std::string& file : asked) {
            // lexically_normal works on the text alone. A question about
            // /opt/k/bin/../etc/kestrune.conf would fail here, as it normalizes to
            // /opt/k/etc/kestrune.conf.
            EXPECT_EQ(file, fs::path(file).lexically_normal().string()) << "asked untidily";
        }
    }
}

}  // namespace
}  // namespace kestrune
