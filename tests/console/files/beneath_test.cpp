// Names are resolved beneath their drive's root: a link that stays inside
// the drive is followed, one that leads out (or is absolute) reaches no file,
// and a directory swapped for a link during a save cannot redirect it. Every
// case runs twice: with the kernel's resolution beneath a directory, and with
// the walk that stands in for it on a kernel that lacks the call.
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "console/errors/run_error.h"
#include "message_files_fixture.h"

namespace kestrune::file_tests {
namespace {

enum class Resolution { kernel, walk };

std::string resolution_name(const ::testing::TestParamInfo<Resolution>& info) {
    return info.param == Resolution::kernel ? "Kernel" : "Walk";
}

// Whether the kernel resolves names beneath a directory.
bool kernel_resolves_beneath() {
    const FileCalls& calls = system_file_calls();
    const int root = calls.open("/", O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    if (root < 0) return false;
    const int fd = calls.open_beneath(root, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    calls.close(root);
    if (fd >= 0) calls.close(fd);
    return fd != -ENOSYS;
}

// Drive C: is the fixture's directory; a second directory beside it holds
// what lies outside the drive, among it a file SECRET.
class BeneathTest : public MessageFilesTest, public ::testing::WithParamInterface<Resolution> {
  protected:
    void SetUp() override {
        MessageFilesTest::SetUp();
        if (GetParam() == Resolution::kernel && !kernel_resolves_beneath()) {
            GTEST_SKIP() << "this kernel cannot resolve names beneath a directory";
        }
        outside = make_temporary_directory();
        outside_from_root = "../" + fs::path(outside).filename().string();
        put_file(outside + "/SECRET", secret);
        fs::create_directory(at("SUB"));
        put_file(at("TOP"), "TOP\r\n");
        put_file(at("SUB/REAL"), "REAL\r\n");
        use_resolution();
    }
    void TearDown() override {
        if (!outside.empty()) fs::remove_all(outside);
        MessageFilesTest::TearDown();
    }

    // The walk is used when the kernel's call reports that it is missing.
    void use_resolution() {
        if (GetParam() == Resolution::walk) {
            files.calls.open_beneath = [](int, const std::string&, int) { return -ENOSYS; };
        }
    }
    void link(const std::string& target, const std::string& name) {
        fs::create_symlink(target, at(name));
    }
    // Reading the name finds the file `real`, and saving under the name
    // replaces that file.
    void expect_name_leads_to(const std::string& name, const std::string& real) {
        SCOPED_TRACE(name);
        put_file(at(real), "BEFORE\r\n");
        EXPECT_EQ(read_message_file(files, name), "BEFORE");
        write_message_file(files, name, "AFTER");
        EXPECT_EQ(file_bytes(at(real)), "AFTER\r\n");
    }
    void expect_outside_untouched() {
        EXPECT_EQ(file_bytes(outside + "/SECRET"), secret);
        EXPECT_EQ(entries_of(outside), std::vector<std::string>{"SECRET"});
    }

    const std::string secret = "SECRET\r\n";
    std::string outside;
    std::string outside_from_root;  // the outside directory, relative to the drive's root
};

INSTANTIATE_TEST_SUITE_P(Resolutions, BeneathTest,
                         ::testing::Values(Resolution::kernel, Resolution::walk), resolution_name);

// A link in the place of the file that leads to no file beneath the drive
// is a name with no file behind it: reading finds no file, and saving
// creates one in the link's place, as for any new name.
TEST_P(BeneathTest, FileLinksThatLeadOutReachNoFile) {
    struct Case {
        std::string name;  // where the link is, from the drive's root
        std::string target;
    };
    const Case cases[] = {
        {"SECRET", outside + "/SECRET"},
        {"UP", outside_from_root + "/SECRET"},
        {"SUB/UP", "../" + outside_from_root + "/SECRET"},
        {"SUB/DOTS", "../SUB/../../" + outside_from_root + "/SECRET"},
        // An absolute link is refused even when it names a file inside the
        // drive: a link's text is a host path, not a path on the drive.
        {"ABS", root + "/TOP"},
        {"SUB/ABS", root + "/SUB/REAL"},
        {"SUB/LOOP", "LOOP"},
        {"DANGLING", "SUB/NOTHING"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link(c.target, c.name);
        EXPECT_EQ(error_reading(c.name), err_file_not_found);
        write_message_file(files, c.name, "NEW");
        EXPECT_FALSE(fs::is_symlink(at(c.name)));
        EXPECT_EQ(file_bytes(at(c.name)), "NEW\r\n");
        EXPECT_EQ(read_message_file(files, c.name), "NEW");
        expect_outside_untouched();
        EXPECT_EQ(file_bytes(at("TOP")), "TOP\r\n");
        EXPECT_EQ(file_bytes(at("SUB/REAL")), "REAL\r\n");
    }
}

// A link in the place of a directory that leads out of the drive is a
// directory that does not exist.
TEST_P(BeneathTest, DirectoryLinksThatLeadOutAreMissingPaths) {
    const std::string links[][2] = {
        {"OUT", outside},
        {"UPOUT", outside_from_root},
        {"SUB/OUT", "../" + outside_from_root},
        {"UP", ".."},
        {"SUB/UPUP", "../.."},
        {"ABSSUB", root + "/SUB"},  // absolute, though inside the drive
        {"SUB/LOOP", "LOOP"},
    };
    for (const auto& [name, target] : links) {
        SCOPED_TRACE(name);
        link(target, name);
        EXPECT_EQ(error_reading(name + "\\secret"), err_path_not_found);
        EXPECT_EQ(error_writing(name + "\\secret", "NEW"), err_path_not_found);
        EXPECT_EQ(error_writing(name + "\\new", "NEW"), err_path_not_found);
        EXPECT_EQ(error_writing(name + "\\deeper\\new", "NEW"), err_path_not_found);
        expect_outside_untouched();
    }
    EXPECT_EQ(entries_of(at("SUB")), (std::vector<std::string>{"LOOP", "OUT", "REAL", "UPUP"}));
}

// Links that stay inside the drive are followed, to files and to
// directories, and a save replaces the file they lead to: the link stays,
// and no temporary file is left beside either.
TEST_P(BeneathTest, LinksThatStayInsideAreFollowed) {
    link("SUB/REAL", "LINK");
    link("LINK", "CHAIN");
    link("../TOP", "SUB/BACK");
    link("SUB", "DIRLINK");
    link("..", "SUB/ROOT");
    link(".", "SUB/HERE");
    link("SUB/../SUB/REAL", "DOTS");
    struct Case {
        std::string name;
        std::string real;  // the file it leads to
    };
    const Case cases[] = {
        {"link", "SUB/REAL"},
        {"chain", "SUB/REAL"},
        {"sub\\back", "TOP"},
        {"dirlink\\real", "SUB/REAL"},
        {"dirlink\\back", "TOP"},
        {"sub\\root\\top", "TOP"},
        {"sub\\here\\real", "SUB/REAL"},
        {"dots", "SUB/REAL"},
        {"sub\\root\\link", "SUB/REAL"},
    };
    for (const Case& c : cases) expect_name_leads_to(c.name, c.real);
    EXPECT_TRUE(fs::is_symlink(at("LINK")));
    EXPECT_TRUE(fs::is_symlink(at("SUB/BACK")));
    EXPECT_EQ(entries_of(root),
              (std::vector<std::string>{"CHAIN", "DIRLINK", "DOTS", "LINK", "SUB", "TOP"}));
    EXPECT_EQ(entries_of(at("SUB")), (std::vector<std::string>{"BACK", "HERE", "REAL", "ROOT"}));
    // A link to a directory stands for a directory of that name.
    EXPECT_EQ(error_writing("dirlink", "T"), err_path_file_access_error);
    EXPECT_EQ(error_reading("sub\\root"), err_path_file_access_error);
}

// A link's text is walked as the kernel walks it: a "." stays in the
// directory that holds the link, so a ".." after it rises from there.
TEST_P(BeneathTest, ADotBeforeTwoDotsInALinkIsWalkedAsTheKernelWalksIt) {
    link("./../TOP", "SUB/DOTUP");
    link("./..", "SUB/DOTROOT");
    link("././../SUB/./REAL", "SUB/DOTS");
    struct Case {
        std::string name;
        std::string real;  // the file it leads to
    };
    const Case cases[] = {
        {"sub\\dotup", "TOP"},
        {"sub\\dotroot\\top", "TOP"},
        {"sub\\dotroot\\sub\\real", "SUB/REAL"},
        {"sub\\dots", "SUB/REAL"},
    };
    for (const Case& c : cases) expect_name_leads_to(c.name, c.real);
}

// As many links are followed in one name as the kernel follows, and one
// more leads nowhere: a chain of directory links, each naming the next, the
// last the directory SUB.
TEST_P(BeneathTest, AsManyLinksAreFollowedAsTheKernelFollows) {
    constexpr int kernel_links = 40;
    auto named = [](int i) {
        std::string name = "L";
        name += std::to_string(i);
        return name;
    };
    for (int i = 0; i <= kernel_links; ++i)
        link(i == kernel_links ? "SUB" : named(i + 1), named(i));
    EXPECT_EQ(read_message_file(files, "l40\\real"), "REAL");
    EXPECT_EQ(read_message_file(files, "l1\\real"), "REAL");
    EXPECT_EQ(error_reading("l0\\real"), err_path_not_found);
    EXPECT_EQ(error_writing("l0\\new", "NEW"), err_path_not_found);
}

// The root of a drive may itself be a link, wherever it leads: that is the
// installation's choice. Drive C: taken from the working directory is a root
// like the others.
TEST_P(BeneathTest, TheRootItselfMayBeALinkAndDriveCIsARootLikeTheOthers) {
    const std::string root_link = outside + "/DRIVE";
    fs::create_symlink(root, root_link);
    settings.drives[3] = root_link;
    write_message_file(files, "d:sub\\real", "BY D");
    EXPECT_EQ(file_bytes(at("SUB/REAL")), "BY D\r\n");
    EXPECT_TRUE(fs::is_symlink(root_link));

    settings.drives[2].clear();
    FileCalls calls = files.calls;
    calls.getcwd = [this](std::string& directory) {
        directory = root;
        return 0;
    };
    files = make_message_files(settings, printers, console, calls);
    link(outside_from_root, "OUT");
    EXPECT_EQ(read_message_file(files, "sub\\real"), "BY D");
    EXPECT_EQ(error_reading("out\\secret"), err_path_not_found);
    EXPECT_EQ(error_writing("out\\secret", "T"), err_path_not_found);
    fs::remove(root_link);
    EXPECT_EQ(entries_of(outside), std::vector<std::string>{"SECRET"});
}

// The save happens in the directory that was reached beneath the root:
// when that directory is moved away and a link to the outside put in its
// place while the new file is being written, the new file still takes the
// old one's place where it was.
TEST_P(BeneathTest, ADirectorySwappedForALinkDuringASaveDoesNotRedirectIt) {
    put_file(at("SUB/MSG"), "OLD\r\n");
    FileCalls calls = files.calls;
    bool swapped = false;
    calls.fsync = [&](int fd) {
        if (!swapped) {
            swapped = true;
            fs::rename(at("SUB"), at("MOVED"));
            fs::create_symlink(outside, at("SUB"));
        }
        return system_file_calls().fsync(fd);
    };
    files.calls = calls;
    write_message_file(files, "sub\\msg", "NEW");
    EXPECT_TRUE(swapped);
    EXPECT_EQ(file_bytes(at("MOVED/MSG")), "NEW\r\n");
    EXPECT_EQ(entries_of(at("MOVED")), (std::vector<std::string>{"MSG", "REAL"}));
    expect_outside_untouched();
}

// ".." from the root of a file system mounted inside the drive leads back
// to the mount point's directory, and no further than the drive's root.
TEST_P(BeneathTest, MountPointsInsideTheDrive) {
    const std::string mount_point = at("MNT");
    fs::create_directory(mount_point);
    if (::geteuid() != 0 || ::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    }
    link("../TOP", "MNT/BACK");
    link("../../" + outside_from_root + "/SECRET", "MNT/OUT");
    link("../..", "MNT/UP");
    const std::string back = read_message_file(files, "mnt\\back");
    const int out = error_reading("mnt\\out");
    const int up = error_writing("mnt\\up\\new", "T");
    ::umount(mount_point.c_str());

    EXPECT_EQ(back, "TOP");
    EXPECT_EQ(out, err_file_not_found);
    EXPECT_EQ(up, err_path_not_found);
    expect_outside_untouched();
}

// The walk stands in whenever the kernel's resolution is missing, and also
// when the kernel keeps reporting that it could not rule out a race.
TEST_P(BeneathTest, TheWalkStandsInWhenTheKernelCannotResolve) {
    link("SUB", "DIRLINK");
    link(outside_from_root, "OUT");
    int asked = 0;
    files.calls.open_beneath = [&asked](int, const std::string&, int) {
        ++asked;
        return -EAGAIN;
    };
    write_message_file(files, "dirlink\\real", "WALKED");
    EXPECT_EQ(file_bytes(at("SUB/REAL")), "WALKED\r\n");
    EXPECT_EQ(error_writing("out\\new", "T"), err_path_not_found);
    EXPECT_GT(asked, 1);  // asked again before the walk took over
    expect_outside_untouched();
}

}  // namespace
}  // namespace kestrune::file_tests
