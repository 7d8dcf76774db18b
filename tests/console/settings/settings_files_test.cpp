// Settings files on disk: reading them, and the faults of the files themselves.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "console/settings/settings.h"
#include "known_hashes.h"

namespace kestrune {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class SettingsFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::path(::testing::TempDir()) / "settings-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(dir_ / "locked.conf", fs::perms::owner_all, ignored);
        fs::remove_all(dir_, ignored);
    }
    // Modes that the settings check trusts, whatever the umask.
    fs::path write(const fs::path& relative, const std::string& content) {
        fs::path path = dir_ / relative;
        if (fs::create_directories(path.parent_path())) {
            fs::permissions(path.parent_path(), fs::perms(0755));
        }
        std::ofstream(path, std::ios::binary) << content;
        fs::permissions(path, fs::perms(0644));
        return path;
    }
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
    EXPECT_THAT(error.message, HasSubstr("cannot read"));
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
    fs::path beside = write("etc/kestrune.conf", hash_line());
    std::string chosen = settings_path(executable.string(), "/opt/kestrune/etc");
    EXPECT_TRUE(fs::equivalent(chosen, beside)) << chosen;
}

}  // namespace
}  // namespace kestrune
