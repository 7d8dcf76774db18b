// What each failure the host reports means: those that can be made for
// real, and through the seam every report at every step.
#include "message_files_fixture.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "console/errors/run_error.h"

namespace kestrune::file_tests {
namespace {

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

// The bytes of a file whatever its mode: its owner may always give itself
// leave to read it, so this reads as a normal user too; the mode is put back.
std::string bytes_whatever_the_mode(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return "(no file)";
    const mode_t mode = status.st_mode & 07777;
    if ((mode & S_IRUSR) == 0 && ::chmod(path.c_str(), mode | S_IRUSR) != 0) return "(unreadable)";
    std::string bytes = file_bytes(path);
    ::chmod(path.c_str(), mode);
    return bytes;
}

// Read-only is the file's mode: a file that no one may write is not
// replaced, also when the caller is root and could write it anyway; it still
// reads. A file its owner may write is replaced by a new file of the same
// mode.
TEST_F(MessageFilesTest, ReadOnlyFilesAreNotReplacedWhoeverSaves) {
    struct Case {
        mode_t mode;
        int error;  // 0: replaced
    };
    const Case cases[] = {
        {0444, err_path_file_access_error},
        {0400, err_path_file_access_error},
        {0555, err_path_file_access_error},
        {0000, err_path_file_access_error},
        {0644, 0},
        {0600, 0},
        {0200, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode));
        put_file(at("MSG"), "OLD\r\n");
        ASSERT_EQ(::chmod(at("MSG").c_str(), c.mode), 0);
        struct stat before {};
        ASSERT_EQ(::stat(at("MSG").c_str(), &before), 0);
        EXPECT_EQ(error_writing("msg", "NEW"), c.error);
        struct stat after {};
        ASSERT_EQ(::stat(at("MSG").c_str(), &after), 0);
        EXPECT_EQ(after.st_ino != before.st_ino, c.error == 0) << "replaced by a new file";
        EXPECT_EQ(after.st_mode & 07777, c.mode);
        EXPECT_EQ(bytes_whatever_the_mode(at("MSG")), c.error == 0 ? "NEW\r\n" : "OLD\r\n");
        if ((c.mode & S_IRUSR) != 0) {
            EXPECT_EQ(read_message_file(files, "msg"), c.error == 0 ? "NEW" : "OLD");
        }
        EXPECT_EQ(entries_of(root), std::vector<std::string>{"MSG"});
        ::chmod(at("MSG").c_str(), 0644);
    }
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

// ---------------------------------------------------------------------------
// Failures through the seam

TEST_F(MessageFilesTest, FailedSavesLeaveTheOldFileAndNoTemporaryFile) {
    struct Case {
        Fault fault;
        int error;
    };
    const Case cases[] = {
        // The old file cannot be opened for writing.
        {{Call::openat, 0, EACCES}, err_path_file_access_error},
        {{Call::openat, 0, ETXTBSY}, err_permission_denied},
        {{Call::openat, 0, EWOULDBLOCK}, err_permission_denied},
        {{Call::openat, 0, EROFS}, err_permission_denied},
        {{Call::openat, 0, EMFILE}, err_too_many_files},
        // The new file cannot be made.
        {{Call::create_exclusive_at, 0, EACCES}, err_path_file_access_error},
        {{Call::create_exclusive_at, 0, EPERM}, err_path_file_access_error},
        {{Call::create_exclusive_at, 0, EROFS}, err_permission_denied},
        {{Call::create_exclusive_at, 0, ENOSPC}, err_too_many_files},
        {{Call::create_exclusive_at, 0, EDQUOT}, err_too_many_files},
        {{Call::create_exclusive_at, 0, ENFILE}, err_too_many_files},
        {{Call::create_exclusive_at, 0, ENXIO}, err_device_unavailable},
        {{Call::create_exclusive_at, 0, ENODEV}, err_device_unavailable},
        {{Call::create_exclusive_at, 0, ENOMEDIUM}, err_disk_not_ready},
        {{Call::create_exclusive_at, 0, EMEDIUMTYPE}, err_disk_media_error},
        {{Call::create_exclusive_at, 0, EIO}, err_device_io_error},
        {{Call::create_exclusive_at, 0, ELOOP}, err_too_many_files},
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
        {{Call::renameat, 0, EBUSY}, err_permission_denied},
        {{Call::renameat, 0, EACCES}, err_path_file_access_error},
        {{Call::renameat, 0, EISDIR}, err_path_file_access_error},
        {{Call::renameat, 0, EROFS}, err_permission_denied},
        {{Call::renameat, 0, ENOSPC}, err_too_many_files},
        {{Call::renameat, 0, EIO}, err_device_io_error},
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
        {{Call::openat, 0, EACCES}, err_path_file_access_error},
        {{Call::openat, 0, EPERM}, err_path_file_access_error},
        {{Call::openat, 0, EBUSY}, err_permission_denied},
        {{Call::openat, 0, ETXTBSY}, err_permission_denied},
        {{Call::openat, 0, EWOULDBLOCK}, err_permission_denied},
        {{Call::openat, 0, EMFILE}, err_file_not_found},
        {{Call::openat, 0, ENXIO}, err_device_unavailable},
        {{Call::openat, 0, ENOMEDIUM}, err_disk_not_ready},
        {{Call::openat, 0, EMEDIUMTYPE}, err_disk_media_error},
        {{Call::openat, 0, EIO}, err_device_io_error},
        {{Call::openat, 0, ELOOP}, err_file_not_found},  // any other reason
        {{Call::openat, 0, ENAMETOOLONG}, err_file_not_found},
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
        use_seam(Fault{Call::openat, 0, row.code});
        EXPECT_EQ(error_reading("msg"), row.opening_to_read);
        use_seam(Fault{Call::create_exclusive_at, 0, row.code});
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
// at the drive's directory (stat) and opens it (open): it holds the file.
// It looks at the file (lstatat); it opens the old file to see that it may
// be written, then the directory to sync it (openat); it syncs the new file,
// then the directory.
TEST_F(MessageFilesTest, WhatTheOtherCallsOfASaveReport) {
    struct Case {
        Fault fault;
        int error;
        std::string left;  // what MSG holds afterwards
    };
    const std::string old_message = "OLD\r\n";
    const Case cases[] = {
        {{Call::stat, 0, EIO}, err_device_unavailable, old_message},  // the drive
        {{Call::open, 0, EIO}, err_device_unavailable, old_message},
        {{Call::open, 0, ENOENT}, err_device_unavailable, old_message},
        {{Call::lstatat, 0, EACCES}, err_path_file_access_error, old_message},  // the file
        {{Call::lstatat, 0, EIO}, err_device_io_error, old_message},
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
        {{Call::openat, 1, EACCES}, 0, "NEW\r\n"},
        {{Call::fsync, 1, EINVAL}, 0, "NEW\r\n"},  // a directory that takes no sync
        {{Call::fsync, 1, EIO}, err_device_fault, "NEW\r\n"},
        // A taken temporary name is tried again, sixteen times in all.
        {{Call::create_exclusive_at, 0, EEXIST, 15}, 0, "NEW\r\n"},
        {{Call::create_exclusive_at, 0, EEXIST, 16}, err_too_many_files, old_message},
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

// The directories of a path are opened beneath the drive's root: one that
// is missing, is no directory or leads out of the drive is not found; any
// other report means what it means at an opening.
TEST_F(MessageFilesTest, WhatOpeningTheDirectoriesOfAPathReports) {
    struct Case {
        int code;
        int writing;
        int reading;
    };
    const Case cases[] = {
        {ENOENT, err_path_not_found, err_path_not_found},
        {ENOTDIR, err_path_not_found, err_path_not_found},
        {EXDEV, err_path_not_found, err_path_not_found},  // a link that leads out
        {ELOOP, err_path_not_found, err_path_not_found},  // too many links
        {EACCES, err_path_file_access_error, err_path_file_access_error},
        {EMFILE, err_too_many_files, err_file_not_found},
        {EIO, err_device_io_error, err_device_io_error},
    };
    fs::create_directory(at("DIR"));
    put_file(at("DIR/MSG"), "OLD\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "errno " << c.code);
        use_seam(Fault{Call::open_beneath, 0, c.code});
        EXPECT_EQ(error_writing("dir\\msg", "NEW"), c.writing);
        use_seam(Fault{Call::open_beneath, 0, c.code});
        EXPECT_EQ(error_reading("dir\\msg"), c.reading);
        EXPECT_EQ(file_bytes(at("DIR/MSG")), "OLD\r\n");
        EXPECT_EQ(entries_of(at("DIR")), std::vector<std::string>{"MSG"});
    }
}

TEST_F(MessageFilesTest, WhatTheOtherCallsOfAReadReport) {
    struct Case {
        Fault fault;
        int error;
    };
    const Case cases[] = {
        {{Call::stat, 0, EIO}, err_device_unavailable},  // the drive
        {{Call::open, 0, EIO}, err_device_unavailable},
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

}  // namespace
}  // namespace kestrune::file_tests
