#include "console/files/safe_save.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdint>
#include <random>
#include <string>

#include "console/errors/run_error.h"
#include "console/files/file_calls.h"
#include "console/files/file_channel.h"
#include "console/text/characters.h"

namespace kestrune {

namespace {

// A temporary file in the directory, removed unless it has been renamed
// into place.
struct TemporaryFile {
    const FileCalls& calls;
    int directory;
    std::string name;
    TemporaryFile(const FileCalls& calls, int directory, std::string name)
        : calls(calls), directory(directory), name(std::move(name)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!name.empty()) calls.unlinkat(directory, name);
    }
};

std::string temporary_name() {
    static std::mt19937_64 generator{std::random_device{}()};
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string name = ".KS";
    std::uint64_t value = generator();
    for (int i = 0; i < 12; ++i, value >>= 4) name += digits[value & 0xf];
    return name;
}

// A new temporary file in the directory, created as open would create a
// file (0666 narrowed by the umask). A name that is taken is tried again
// with another, up to a limit.
int create_temporary(const FileCalls& calls, int directory, std::string& name) {
    constexpr int attempts = 16;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        name = temporary_name();
        const int fd = calls.create_exclusive_at(directory, name, 0666);
        if (fd >= 0) return fd;
        if (fd != -EEXIST) raise_open_failure(Step::open_for_writing, -fd);
    }
    raise_error(err_too_many_files);
}

// Makes a rename in the directory durable. A directory that cannot be
// opened leaves nothing more to do: the new file is in place already. A
// failed sync is reported even so, since the new file may not outlive a
// crash of the host.
// The directory's own descriptor, opened with O_PATH, cannot be synced, so
// the directory is opened for reading through it, as ".".
void sync_directory(const FileCalls& calls, int directory) {
    const int fd = calls.openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return;
    FileChannel channel(calls, fd);
    const int synced = calls.fsync(fd);
    if (synced != 0 && synced != -EINVAL) raise_for(Step::write_data, -synced);
}

// The old file's permissions, and its owner where the host allows.
void keep_old_status(const FileCalls& calls, int fd, const struct stat& old_status) {
    if (calls.fchown(fd, old_status.st_uid, old_status.st_gid) != 0) {
        // Not the owner: the file becomes ours, as it would be had it been
        // removed and written anew.
    }
    const int changed = calls.fchmod(fd, old_status.st_mode & 07777);
    if (changed != 0) raise_for(Step::write_data, -changed);
}

}  // namespace

void replace_file(const FileCalls& calls, const HostFile& host, std::string_view text,
                  const struct stat* old_status) {
    const int directory = host.directory.fd();
    std::string created;
    const int fd = create_temporary(calls, directory, created);
    TemporaryFile temporary(calls, directory, created);
    FileChannel channel(calls, fd);

    BlockWriter writer(calls, fd);
    writer.put(text);
    writer.put(line_end);
    writer.flush();
    if (old_status != nullptr) keep_old_status(calls, fd, *old_status);
    const int synced = calls.fsync(fd);
    if (synced != 0) raise_for(Step::write_data, -synced);
    channel.close_reporting(Step::write_data);

    const int renamed = calls.renameat(directory, temporary.name, host.name);
    if (renamed != 0) raise_open_failure(Step::open_for_writing, -renamed);
    temporary.name.clear();
    sync_directory(calls, directory);
}

}  // namespace kestrune
